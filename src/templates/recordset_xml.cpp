/*
 * Reads and writes a recordset as XML in the rowset persistence format: a root <xml> element holds
 * an s:Schema, which declares each column as an s:AttributeType with a datatype child, and then an
 * rs:data element with one row element per record, whose unprefixed attributes carry the non-null
 * values. WriteRecordsetXml first gives each column an attribute name, then writes the schema and
 * the rows, and checks every name and value text against the XML character rules. ReadRecordsetXml
 * drives a RecordsetReader that must meet the schema before the data. The schema fills declared_
 * and byXmlName_, which readRow then uses to map row attributes to column positions and to turn
 * text into values through ParseValue. Every problem in either direction is thrown as
 * RecordsetFormatError.
 */
#include "templates/recordset_xml.h"

#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <optional>

namespace tovana::templates {

namespace {

// The namespace URIs of the schema, data type and rowset vocabularies; the writer binds them to
// the prefixes s, dt and rs, and the reader compares against them through SameNs.
const QString kNsSchema = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString kNsDataType = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString kNsRowset = QStringLiteral("urn:schemas-microsoft-com:rowset");
// The schema id used when writing, and when a schema being read has no id; row elements live in
// the namespace "#" plus this id.
const QString kDefaultSchemaId = QStringLiteral("RowsetSchema");

// Every format problem, in reading or writing, leaves through this single throw, so callers catch
// one exception type.
[[noreturn]] void Fail(const QString& detail) {
    throw RecordsetFormatError(detail);
}

// Namespace names are compared without regard to case: the two uuid: names are written in
// either case by different tools.
bool SameNs(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ---- Value types --------------------------------------------------------------------

struct IntRange {
    qint64 min, max;
};

// The inclusive value range of an integer type name, looked up without regard to case; a name not
// in the table yields nullopt, and ParseValue then goes on to the float, boolean and text cases.
// ui8 is capped at the qint64 maximum because values are held as qint64.
std::optional<IntRange> IntegerRange(const QString& type) {
    static const QHash<QString, IntRange> ranges = {
        {QStringLiteral("i1"), {-128, 127}},
        {QStringLiteral("i2"), {-32768, 32767}},
        {QStringLiteral("i4"), {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()}},
        {QStringLiteral("int"), {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()}},
        {QStringLiteral("i8"), {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}},
        {QStringLiteral("ui1"), {0, 255}},
        {QStringLiteral("ui2"), {0, 65535}},
        {QStringLiteral("ui4"), {0, 4294967295LL}},
        {QStringLiteral("ui8"), {0, std::numeric_limits<qint64>::max()}},
    };
    const auto it = ranges.constFind(type.toLower());
    if (it == ranges.constEnd())
        return std::nullopt;
    return *it;
}

bool IsFloatType(const QString& type) {
    static const QStringList types = {QStringLiteral("float"), QStringLiteral("r4"), QStringLiteral("r8"),
                                      QStringLiteral("number"), QStringLiteral("fixed.14.4")};
    return types.contains(type.toLower());
}

bool IsBooleanType(const QString& type) {
    return type.compare(QLatin1String("boolean"), Qt::CaseInsensitive) == 0;
}

// Turns an attribute's text into the QVariant stored in a row, chosen by the column's declared
// type. Integers become qint64 after the range check, so for i1 "200" fails because 200 > 127.
// Floats must parse and be finite, so "inf" is refused. Any other type, including "string" and
// unknown names, keeps the text unchanged.
QVariant ParseValue(const RecordsetField& field, const QString& text) {
    if (const auto range = IntegerRange(field.type)) {
        bool ok = false;
        // Base 10 is fixed, so "010" reads as ten and "0x10" is refused.
        const qint64 v = text.trimmed().toLongLong(&ok, 10);
        if (!ok || v < range->min || v > range->max)
            Fail(QStringLiteral("column %1 (%2): \"%3\" is not a whole number of its type")
                     .arg(field.name, field.type, text.left(40)));
        return v;
    }
    if (IsFloatType(field.type)) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            Fail(QStringLiteral("column %1 (%2): \"%3\" is not a number")
                     .arg(field.name, field.type, text.left(40)));
        return v;
    }
    if (IsBooleanType(field.type)) {
        const QString t = text.trimmed().toLower();
        // Matching happens after trimming and lower-casing, so " TRUE " and "-1" both read as
        // true.
        if (t == u"true" || t == u"1" || t == u"-1")
            return true;
        if (t == u"false" || t == u"0")
            return false;
        Fail(QStringLiteral("column %1: \"%2\" is not a truth value").arg(field.name, text.left(40)));
    }
    return text;
}

// ---- Writer -------------------------------------------------------------------------

bool IsXmlChar(char32_t c) {
    // The characters XML 1.0 allows: control characters other than tab, line feed and carriage
    // return are excluded, as are U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Throws on the first character of `text` that XML cannot hold, naming `where` and the code point
// in at least four hex digits, e.g. U+0001.
void CheckXmlText(const QString& text, const QString& where) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t code = c.unicode();
        // A proper surrogate pair is combined into one code point and both units are consumed; a
        // surrogate without its partner maps to 0xFFFF, which IsXmlChar refuses.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        } else if (c.isSurrogate()) {
            code = 0xFFFF;  // a lone surrogate
        }
        if (!IsXmlChar(code))
            Fail(QStringLiteral("%1 holds the character U+%2, which a file cannot carry")
                     .arg(where)
                     .arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')));
    }
}

// A name usable as an attribute name without a prefix (letters, digits, "_", "-", ".";
// not starting with a digit, "-" or "."). Other names are written as c0, c1, ... with rs:name.
bool IsPlainXmlName(const QString& name) {
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // QChar::isLetter accepts any Unicode letter, not only ASCII ones.
        const bool start = c.isLetter() || c == u'_';
        const bool rest = start || c.isDigit() || c == u'-' || c == u'.';
        if (!(i == 0 ? start : rest))
            return false;
    }
    // Names beginning with "xml" in any case are reserved in XML, so they too get c<n> names.
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

// The facets written for fixed-size types: the byte width as dt:maxLength and the digit count as
// rs:precision; a precision of 0 (boolean) means no rs:precision attribute.
struct TypeFacets {
    int maxLength;
    int precision;
};

// Types missing from this table (string, number, fixed.14.4, dates) get no fixed facets; the
// writer then uses the field's own maxLength, if that is zero or more.
std::optional<TypeFacets> FixedFacets(const QString& type) {
    static const QHash<QString, TypeFacets> facets = {
        {QStringLiteral("i1"), {1, 3}},      {QStringLiteral("ui1"), {1, 3}},
        {QStringLiteral("i2"), {2, 5}},      {QStringLiteral("ui2"), {2, 5}},
        {QStringLiteral("int"), {4, 10}},    {QStringLiteral("i4"), {4, 10}},
        {QStringLiteral("ui4"), {4, 10}},    {QStringLiteral("i8"), {8, 19}},
        {QStringLiteral("ui8"), {8, 20}},    {QStringLiteral("r4"), {4, 7}},
        {QStringLiteral("float"), {8, 15}},  {QStringLiteral("r8"), {8, 15}},
        {QStringLiteral("boolean"), {2, 0}},
    };
    const auto it = facets.constFind(type.toLower());
    if (it == facets.constEnd())
        return std::nullopt;
    return *it;
}

// Booleans become "True"/"False", which ParseValue reads back; doubles use the shortest text that
// reads back to the same value, e.g. 0.1 as "0.1", with '.' as the decimal point; everything else
// goes through QVariant::toString.
QString ValueText(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double:
        case QMetaType::Float:
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        default:
            return v.toString();
    }
}

}  // namespace

// A linear search without regard to case; the first match wins, and -1 means no such field.
int Recordset::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Every name and value is checked before it is written, so a RecordsetFormatError is thrown before
// any bytes are returned.
QByteArray WriteRecordsetXml(const Recordset& recordset) {
    // The attribute name of each column: its own name when it is a plain XML name, else c<n>.
    QStringList xmlNames;
    for (int i = 0; i < recordset.fields.size(); ++i) {
        const QString& name = recordset.fields[i].name;
        CheckXmlText(name, QStringLiteral("the column name"));
        // A column named "2nd" at index 3 becomes "c3"; the real name then goes into rs:name.
        QString xmlName = IsPlainXmlName(name) ? name : QStringLiteral("c%1").arg(i);
        // The name gets "_" appended until it clashes with no earlier one in any case: columns
        // "Total" and "total" become "Total" and "total_", and a literal earlier column "c3"
        // pushes a later c3 to "c3_".
        while (xmlNames.contains(xmlName, Qt::CaseInsensitive))
            xmlName += u'_';
        xmlNames << xmlName;
    }

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartElement(QStringLiteral("xml"));
    w.writeNamespace(kNsSchema, QStringLiteral("s"));
    w.writeNamespace(kNsDataType, QStringLiteral("dt"));
    w.writeNamespace(kNsRowset, QStringLiteral("rs"));
    // The z prefix is bound to "#RowsetSchema", the namespace of the row elements, which matches
    // the reader's rowNs_ for this schema id.
    w.writeNamespace(u'#' + kDefaultSchemaId, QStringLiteral("z"));

    w.writeStartElement(kNsSchema, QStringLiteral("Schema"));
    w.writeAttribute(QStringLiteral("id"), kDefaultSchemaId);
    w.writeStartElement(kNsSchema, QStringLiteral("ElementType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    w.writeAttribute(kNsRowset, QStringLiteral("updatable"), QStringLiteral("true"));
    for (int i = 0; i < recordset.fields.size(); ++i) {
        const RecordsetField& f = recordset.fields[i];
        w.writeStartElement(kNsSchema, QStringLiteral("AttributeType"));
        w.writeAttribute(QStringLiteral("name"), xmlNames[i]);
        // rs:name is written only when the attribute name differs from the real name; the reader
        // falls back to the attribute name when rs:name is absent.
        if (xmlNames[i] != f.name)
            w.writeAttribute(kNsRowset, QStringLiteral("name"), f.name);
        w.writeAttribute(kNsRowset, QStringLiteral("number"), QString::number(i + 1));
        // rs:nullable appears only for nullable columns; the others are marked with
        // rs:maybenull="false" on the datatype element instead.
        if (f.nullable)
            w.writeAttribute(kNsRowset, QStringLiteral("nullable"), QStringLiteral("true"));
        w.writeAttribute(kNsRowset, QStringLiteral("maydefer"), QStringLiteral("true"));
        w.writeAttribute(kNsRowset, QStringLiteral("write"), QStringLiteral("true"));
        // basetable and basecolumn are written only for fields with a base table, and basecolumn
        // repeats the field's own name.
        if (!f.baseTable.isEmpty()) {
            CheckXmlText(f.baseTable, QStringLiteral("the table name"));
            w.writeAttribute(kNsRowset, QStringLiteral("basetable"), f.baseTable);
            w.writeAttribute(kNsRowset, QStringLiteral("basecolumn"), f.name);
        }
        w.writeStartElement(kNsSchema, QStringLiteral("datatype"));
        w.writeAttribute(kNsDataType, QStringLiteral("type"), f.type);
        // Fixed facets take precedence over the field's maxLength: i4 always writes maxLength 4,
        // precision 10 and fixedlength, whatever f.maxLength says.
        if (const auto facets = FixedFacets(f.type)) {
            w.writeAttribute(kNsDataType, QStringLiteral("maxLength"), QString::number(facets->maxLength));
            if (facets->precision > 0)
                w.writeAttribute(kNsRowset, QStringLiteral("precision"), QString::number(facets->precision));
            w.writeAttribute(kNsRowset, QStringLiteral("fixedlength"), QStringLiteral("true"));
        } else if (f.maxLength >= 0) {
            w.writeAttribute(kNsDataType, QStringLiteral("maxLength"), QString::number(f.maxLength));
        }
        if (!f.nullable)
            w.writeAttribute(kNsRowset, QStringLiteral("maybenull"), QStringLiteral("false"));
        w.writeEndElement();  // datatype
        w.writeEndElement();  // AttributeType
    }
    w.writeEmptyElement(kNsSchema, QStringLiteral("extends"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    w.writeEndElement();  // ElementType
    w.writeEndElement();  // Schema

    w.writeStartElement(kNsRowset, QStringLiteral("data"));
    for (int r = 0; r < recordset.rows.size(); ++r) {
        const QVariantList& row = recordset.rows[r];
        w.writeEmptyElement(u'#' + kDefaultSchemaId, QStringLiteral("row"));
        // A null value is left out, since a missing attribute is how the reader sees NULL. A row
        // shorter than the field list leaves its later columns out, and values beyond the field
        // count are ignored.
        for (int i = 0; i < recordset.fields.size() && i < row.size(); ++i) {
            if (row[i].isNull())
                continue;
            const QString text = ValueText(row[i]);
            // Row numbers in messages count from 1.
            CheckXmlText(text, QStringLiteral("row %1, column %2").arg(r + 1).arg(recordset.fields[i].name));
            w.writeAttribute(xmlNames[i], text);
        }
    }
    w.writeEndElement();  // data
    w.writeEndElement();  // xml
    w.writeEndDocument();
    // The writer starts its indented output with a line break; the file starts with <xml.
    while (out.startsWith('\n'))
        out.remove(0, 1);
    // The output ends with exactly one line break after the closing </xml>.
    out.append('\n');
    return out;
}

// ---- Reader -------------------------------------------------------------------------

namespace {

// A column as read, together with the attribute name its row values appear under.
struct DeclaredField {
    QString xmlName;  // the attribute name rows use
    RecordsetField field;
};

// A one-pass pull parser over one byte array, so read() is called once. schemaRead_ and dataRead_
// enforce a single schema followed by a single data element; readSchema fills declared_ and
// byXmlName_, and readRow relies on both.
class RecordsetReader {
  public:
    explicit RecordsetReader(const QByteArray& bytes) : xml_(bytes) {}

    // Only the first s:Schema is read and any later ones are skipped; rs:data must follow it and
    // appear once, and any other children of <xml> are ignored. The root is checked by local name
    // only.
    Recordset read() {
        if (!xml_.readNextStartElement())
            FailHere(QStringLiteral("no root element"));
        if (xml_.name() != u"xml")
            Fail(QStringLiteral("the root element is <%1>, not <xml>").arg(xml_.qualifiedName()));
        while (xml_.readNextStartElement()) {
            if (IsElement(kNsSchema, u"Schema")) {
                if (schemaRead_)
                    xml_.skipCurrentElement();
                else
                    readSchema();
            } else if (IsElement(kNsRowset, u"data")) {
                if (!schemaRead_)
                    Fail(QStringLiteral("rows come before the schema"));
                if (dataRead_)
                    Fail(QStringLiteral("a second rs:data element"));
                readData();
                dataRead_ = true;
            } else {
                xml_.skipCurrentElement();
            }
        }
        // readNextStartElement also returns false on a parse error, so the stream state must be
        // checked after the loop.
        CheckStream();
        // Nothing but comments and white space may follow the root element.
        while (!xml_.atEnd())
            xml_.readNext();
        CheckStream();
        if (!schemaRead_)
            Fail(QStringLiteral("no s:Schema element"));
        if (!dataRead_)
            Fail(QStringLiteral("no rs:data element"));
        Recordset rs;
        for (const DeclaredField& d : declared_)
            rs.fields << d.field;
        rs.rows = rows_;
        return rs;
    }

  private:
    // The local name must match exactly, while the namespace is compared without regard to case.
    bool IsElement(const QString& ns, QStringView name) const {
        return xml_.name() == name && SameNs(xml_.namespaceUri(), ns);
    }

    // The row element is matched by the ElementType's name together with the namespace "#" plus
    // the schema id.
    bool IsRowElement() const { return xml_.name() == rowName_ && SameNs(xml_.namespaceUri(), rowNs_); }

    // Returns the value of the first attribute whose local name and namespace match; unprefixed
    // attributes have an empty namespace, so they match an empty `ns`. An absent attribute and an
    // empty one both give an empty string.
    QString Attribute(const QString& ns, const QString& name) const {
        for (const QXmlStreamAttribute& a : xml_.attributes())
            if (a.name() == name && SameNs(a.namespaceUri(), ns))
                return a.value().toString();
        return {};
    }

    void CheckStream() {
        if (xml_.hasError())
            FailHere(xml_.errorString());
    }

    // Puts the reader's current line and column in front of the message.
    [[noreturn]] void FailHere(const QString& what) {
        Fail(QStringLiteral("line %1, column %2: %3")
                 .arg(xml_.lineNumber())
                 .arg(xml_.columnNumber())
                 .arg(what));
    }

    // An s:AttributeType element: the column's names, nullability and type.
    DeclaredField readAttributeType() {
        // The unprefixed name is the one rows use, and rs:name, when given, is the real column
        // name. Any rs:nullable value other than "false", in any case, including none at all,
        // makes the column nullable.
        DeclaredField d;
        d.xmlName = Attribute(QString(), QStringLiteral("name"));
        if (d.xmlName.isEmpty())
            Fail(QStringLiteral("a column without a name"));
        const QString realName = Attribute(kNsRowset, QStringLiteral("name"));
        d.field.name = realName.isEmpty() ? d.xmlName : realName;
        d.field.nullable = Attribute(kNsRowset, QStringLiteral("nullable"))
                               .compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        d.field.baseTable = Attribute(kNsRowset, QStringLiteral("basetable"));
        d.field.type = Attribute(kNsDataType, QStringLiteral("type"));
        QString maxLength = Attribute(kNsDataType, QStringLiteral("maxLength"));
        // Every child is skipped after it is looked at; only the datatype children's type and
        // maxLength count, and a later one overrides an earlier one.
        while (xml_.readNextStartElement()) {
            if (IsElement(kNsSchema, u"datatype")) {
                const QString type = Attribute(kNsDataType, QStringLiteral("type"));
                if (!type.isEmpty())
                    d.field.type = type;
                const QString length = Attribute(kNsDataType, QStringLiteral("maxLength"));
                if (!length.isEmpty())
                    maxLength = length;
            }
            xml_.skipCurrentElement();
        }
        CheckStream();
        // Without a declared type the column is "string", so ParseValue keeps its text as is.
        if (d.field.type.isEmpty())
            d.field.type = QStringLiteral("string");
        bool ok = false;
        const qint64 n = maxLength.trimmed().toLongLong(&ok);
        // maxLength becomes -1 when it is absent, not a number, negative or beyond the int range;
        // "300" gives 300, "abc" gives -1.
        d.field.maxLength = ok && n >= 0 && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : -1;
        return d;
    }

    // Rejects a repeated attribute name, compared exactly, and real names that differ only in
    // case: "Qty" and "qty" fail even under distinct attribute names.
    void declare(const DeclaredField& d) {
        for (const DeclaredField& other : declared_) {
            if (other.xmlName == d.xmlName)
                Fail(QStringLiteral("the column %1 is declared twice").arg(d.xmlName));
            if (other.field.name.compare(d.field.name, Qt::CaseInsensitive) == 0)
                Fail(QStringLiteral("the columns %1 and %2 differ only in case")
                         .arg(other.field.name, d.field.name));
        }
        declared_ << d;
    }

    // Schema-level AttributeTypes are collected in `global` by name, and only the first
    // ElementType becomes the row element; its own AttributeTypes and its s:attribute references
    // to globals declare the columns, in document order. A global that comes after the ElementType
    // is not yet known while the ElementType is read.
    void readSchema() {
        schemaId_ = Attribute(QString(), QStringLiteral("id"));
        if (schemaId_.isEmpty())
            schemaId_ = kDefaultSchemaId;
        rowNs_ = u'#' + schemaId_;
        QHash<QString, DeclaredField> global;  // AttributeTypes declared at schema level
        bool elementRead = false;
        while (xml_.readNextStartElement()) {
            if (IsElement(kNsSchema, u"AttributeType")) {
                const DeclaredField d = readAttributeType();
                // A later global with the same name replaces the earlier one.
                global.insert(d.xmlName, d);
            } else if (IsElement(kNsSchema, u"ElementType") && !elementRead) {
                elementRead = true;
                rowName_ = Attribute(QString(), QStringLiteral("name"));
                if (rowName_.isEmpty())
                    Fail(QStringLiteral("the row element has no name"));
                while (xml_.readNextStartElement()) {
                    if (IsElement(kNsSchema, u"AttributeType")) {
                        declare(readAttributeType());
                    } else if (IsElement(kNsSchema, u"attribute")) {
                        const QString type = Attribute(QString(), QStringLiteral("type"));
                        // The type attribute of s:attribute names a global AttributeType; an
                        // unknown name fails.
                        if (!global.contains(type))
                            Fail(QStringLiteral("the attribute %1 is not declared").arg(type));
                        declare(global.value(type));
                        xml_.skipCurrentElement();
                    } else {
                        xml_.skipCurrentElement();
                    }
                }
                CheckStream();
            } else {
                xml_.skipCurrentElement();
            }
        }
        CheckStream();
        if (!elementRead)
            Fail(QStringLiteral("the schema declares no row element"));
        if (declared_.isEmpty())
            Fail(QStringLiteral("the schema declares no column"));
        // This index is built only after all columns are declared; it maps an attribute name,
        // case-sensitively, to its column position.
        for (int i = 0; i < declared_.size(); ++i)
            byXmlName_.insert(declared_[i].xmlName, i);
        schemaRead_ = true;
    }

    // One row element: its values over `base` (the unchanged row of an update, or all NULL).
    QVariantList readRow(QVariantList base = {}) {
        // With no base, every column starts as a null QVariant. An update passes the original row,
        // so only the attributes of the change row replace its values.
        if (base.isEmpty())
            base = QVariantList(declared_.size());
        // Unprefixed attributes are values, rs:forcenull lists attribute names to set to NULL, and
        // other namespaced attributes are ignored. When a value and forcenull both name one
        // column, the later attribute wins.
        for (const QXmlStreamAttribute& a : xml_.attributes()) {
            if (a.namespaceUri().isEmpty()) {
                const auto it = byXmlName_.constFind(a.name().toString());
                if (it == byXmlName_.constEnd())
                    Fail(QStringLiteral("the row attribute %1 names no column").arg(a.name()));
                base[*it] = ParseValue(declared_[*it].field, a.value().toString());
            } else if (SameNs(a.namespaceUri(), kNsRowset) && a.name() == u"forcenull") {
                // Columns set to NULL by an update, by attribute name.
                for (const QString& name : a.value().toString().split(u' ', Qt::SkipEmptyParts)) {
                    const auto it = byXmlName_.constFind(name);
                    if (it == byXmlName_.constEnd())
                        Fail(QStringLiteral("rs:forcenull names no column: %1").arg(name));
                    base[*it] = QVariant();
                }
            }
        }
        // Any child content of the row element is skipped.
        xml_.skipCurrentElement();
        CheckStream();
        return base;
    }

    // rs:update: rs:original holds the row as it was, the row element after it the changes.
    void readUpdate() {
        // Only the first row inside any rs:original counts, and only the first row directly under
        // rs:update is applied over it: original a=1 b=2 with change b=5 gives a=1 b=5. Changes
        // without an original stand alone, an original without changes is kept, and an update with
        // neither adds no row.
        QVariantList original;
        bool changed = false;
        QVariantList result;
        while (xml_.readNextStartElement()) {
            if (IsElement(kNsRowset, u"original")) {
                while (xml_.readNextStartElement()) {
                    if (IsRowElement() && original.isEmpty())
                        original = readRow();
                    else
                        xml_.skipCurrentElement();
                }
                CheckStream();
            } else if (IsRowElement() && !changed) {
                result = readRow(original);
                changed = true;
            } else {
                xml_.skipCurrentElement();
            }
        }
        CheckStream();
        if (changed)
            rows_ << result;
        else if (!original.isEmpty())
            rows_ << original;
    }

    // Rows directly under rs:data and under rs:insert are appended in document order, and updates
    // at their position.
    void readData() {
        while (xml_.readNextStartElement()) {
            if (IsRowElement()) {
                rows_ << readRow();
            } else if (IsElement(kNsRowset, u"insert")) {
                while (xml_.readNextStartElement()) {
                    if (IsRowElement())
                        rows_ << readRow();
                    else
                        xml_.skipCurrentElement();
                }
                CheckStream();
            } else if (IsElement(kNsRowset, u"update")) {
                readUpdate();
            } else {
                // rs:delete holds rows that are gone; anything else is not data.
                xml_.skipCurrentElement();
            }
        }
        CheckStream();
    }

    QXmlStreamReader xml_;
    bool schemaRead_ = false;
    bool dataRead_ = false;
    QString schemaId_;
    QString rowName_;
    // "#" plus the schema id, the namespace row elements must be in.
    QString rowNs_;
    QList<DeclaredField> declared_;
    QHash<QString, int> byXmlName_;
    QList<QVariantList> rows_;
};

}  // namespace

// Returns the fields in declared order and rows holding one value per field; throws
// RecordsetFormatError on any malformed or inconsistent input.
Recordset ReadRecordsetXml(const QByteArray& bytes) {
    return RecordsetReader(bytes).read();
}

}  // namespace tovana::templates
