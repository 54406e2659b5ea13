/*
 * Tests the recordset XML reader and writer. A recordset that is written and read back must equal
 * the original, and texts that XML cannot hold are refused on write. Files in other shapes and in
 * UTF-16 must be read, and bytes that are no recordset must throw RecordsetFormatError. Field
 * builds a column, Texts turns a row into strings that compare readably, and Detail turns a reader
 * error into a message for failed assertions.
 */
#include <gtest/gtest.h>

#include <QStringEncoder>

#include "templates/recordset_xml.h"

namespace tovana::templates {
namespace {

// maxLength defaults to -1. The round-trip test compares it only for string columns.
RecordsetField Field(const QString& name, const QString& type, int maxLength = -1) {
    RecordsetField f;
    f.name = name;
    f.type = type;
    f.maxLength = maxLength;
    return f;
}

// The values of a row as texts, "<null>" for NULL, for readable comparisons.
QStringList Texts(const QVariantList& row) {
    QStringList out;
    for (const QVariant& v : row)
        out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return out;
}

// Runs the reader only for its error detail, or a note that it read without error, to show in
// assertion messages.
std::string Detail(const QByteArray& bytes) {
    try {
        ReadRecordsetXml(bytes);
    } catch (const RecordsetFormatError& e) {
        return e.detail().toStdString();
    }
    return "read without error";
}

TEST(RecordsetXml, WhatTheWriterWritesReadsBackEqual) {
    Recordset rs;
    // The columns cover the int, i2, ui1, string, boolean and float types, and column 4's name
    // holds a blank and non-Latin letters.
    rs.fields = {Field("FCODE", "string", 50), Field("FLeft", "int"),         Field("FAlign", "i2"),
                 Field("FType", "ui1"),        Field("列 名", "string", 255), Field("ok", "boolean"),
                 Field("ratio", "float")};
    rs.fields[0].baseTable = QStringLiteral("ppvchfmt");
    rs.rows = {
        {QStringLiteral("express_sign_user_7"), qint64(-2147483647 - 1), qint64(-32768), qint64(255),
         QStringLiteral("it's \"quoted\" <b> & 'more'"), true, 0.1},
        // Empty text and NULL are different; line breaks, tabs and blanks at the ends survive.
        {QStringLiteral(""), QVariant(), qint64(0), QVariant(), QStringLiteral(" a\r\nb\tc\n "), false,
         -1e300},
        {QStringLiteral("顺丰速运😀"), qint64(2147483647), qint64(32767), qint64(0), QVariant(), QVariant(),
         QVariant()},
    };
    const QByteArray xml = WriteRecordsetXml(rs);
    // A column name that is no XML name is written as c<n> with its name in rs:name.
    EXPECT_TRUE(xml.contains("name=\"c4\" rs:name=\"列 名\"")) << xml.toStdString();
    // NULL is a missing attribute.
    EXPECT_EQ(xml.count("FLeft="), 2);

    const Recordset back = ReadRecordsetXml(xml);
    ASSERT_EQ(back.fields.size(), rs.fields.size());
    for (int i = 0; i < rs.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].name, rs.fields[i].name);
        EXPECT_EQ(back.fields[i].type, rs.fields[i].type);
        if (rs.fields[i].type == u"string") {
            EXPECT_EQ(back.fields[i].maxLength, rs.fields[i].maxLength) << i;
        }
    }
    // The base table travels with the field and is read back.
    EXPECT_EQ(back.fields[0].baseTable, QStringLiteral("ppvchfmt"));
    ASSERT_EQ(back.rows.size(), rs.rows.size());
    for (int r = 0; r < rs.rows.size(); ++r) {
        // Rows are compared whole. A failure prints the texts joined by '|'.
        EXPECT_EQ(back.rows[r], rs.rows[r]) << Texts(back.rows[r]).join('|').toStdString();
        // isNull is checked on its own, so a NULL and an empty text cannot pass for each other.
        for (int i = 0; i < rs.rows[r].size(); ++i)
            EXPECT_EQ(back.rows[r][i].isNull(), rs.rows[r][i].isNull()) << r << "," << i;
    }
}

TEST(RecordsetXml, RefusesTextsThatXmlCannotCarry) {
    Recordset rs;
    rs.fields = {Field("FCaption", "string", 255)};
    // BEL is a control character that XML text cannot hold, so writing throws.
    rs.rows = {{QStringLiteral("bell\x07")}};
    EXPECT_THROW(WriteRecordsetXml(rs), RecordsetFormatError);
    rs.rows = {{QString(QChar(0xD800))}};  // a lone surrogate
    EXPECT_THROW(WriteRecordsetXml(rs), RecordsetFormatError);
}

// Files as other programs write them, in shapes our writer never produces.
TEST(RecordsetXml, ReadsFilesWrittenElsewhere) {
    // Each case gives the file, the field names expected, and each row's values as Texts renders
    // them.
    struct Case {
        const char* what;
        QByteArray xml;
        QStringList fields;
        QList<QStringList> rows;
    } cases[] = {
        {"single quotes, other prefixes, attributes in another order, escapes, c0 names, NULL, "
         "rows in rs:insert, names in another case",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- saved by another tool -->
<xml xmlns:q='#RowsetSchema' xmlns:r='urn:schemas-microsoft-com:rowset'
     xmlns:d='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:x='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'>
<x:Schema id='RowsetSchema'>
  <x:ElementType content='eltOnly' name='row'>
    <x:AttributeType r:number='2' name='c0' r:name='fcaption'>
      <x:datatype d:maxLength='255' d:type='string'/>
    </x:AttributeType>
    <x:AttributeType name='FLEFT' r:nullable='true'><x:datatype d:type='i4'/></x:AttributeType>
    <x:AttributeType name='FPic'><x:datatype d:type='string'/></x:AttributeType>
    <x:extends type='r:rowbase'/>
  </x:ElementType>
</x:Schema>
<r:data>
  <q:row FLEFT = "  12 " c0='it&apos;s &#x27;a&#39; &lt;b&gt; &amp; &quot;c&quot;'/>
  <r:insert>
    <q:row c0="line&#xD;&#xA;two" FPic=''/>
  </r:insert>
</r:data>
</xml>)",
         {"fcaption", "FLEFT", "FPic"},
         {{"it's 'a' <b> & \"c\"", "12", "<null>"}, {"line\r\ntwo", "<null>", ""}}},
        {"an update with its original row and a column set to NULL; deleted rows left out",
         R"(<xml xmlns:s="uuid:bdc6e3f0-6da3-11d1-a2a3-00aa00c14882" xmlns:dt="uuid:c2f41010-65b3-11d1-a29f-00aa00c14882"
 xmlns:rs="urn:schemas-microsoft-com:rowset" xmlns:z="#RowsetSchema">
<s:Schema id="RowsetSchema"><s:ElementType name="row">
 <s:AttributeType name="FFml" dt:type="string"/>
 <s:AttributeType name="FTop"><s:datatype dt:type="int"/></s:AttributeType>
 <s:AttributeType name="FPic"><s:datatype dt:type="string"/></s:AttributeType>
</s:ElementType></s:Schema>
<rs:data>
 <rs:update><rs:original><z:row FFml="old" FTop="1" FPic="0.00"/></rs:original><z:row FFml="new" rs:forcenull="FPic"/></rs:update>
 <rs:delete><z:row FFml="gone" FTop="9"/></rs:delete>
 <z:row FTop="-3"/>
</rs:data></xml>)",
         {"FFml", "FTop", "FPic"},
         {{"new", "1", "<null>"}, {"<null>", "-3", "<null>"}}},
        {"columns declared at schema level and referenced from the row element",
         R"(<xml xmlns:s="uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882" xmlns:dt="uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"
 xmlns:rs="urn:schemas-microsoft-com:rowset" xmlns:z="#Mine">
<s:Schema id="Mine">
 <s:AttributeType name="FFlag"><s:datatype dt:type="string" dt:maxLength="50"/></s:AttributeType>
 <s:ElementType name="rec"><s:attribute type="FFlag"/></s:ElementType>
</s:Schema>
<rs:data><z:rec FFlag="3"/><z:rec FFlag="L01_2"/></rs:data></xml>)",
         {"FFlag"},
         {{"3"}, {"L01_2"}}},
    };
    // In the first case FLEFT's padded "  12 " reads as 12, a missing FPic as NULL and an empty
    // FPic as empty text. In the second case the update row takes FTop 1 from its original and
    // FPic is forced to NULL, while the deleted row is left out.
    for (const Case& c : cases) {
        // Adds the case's description to every failure inside the loop.
        SCOPED_TRACE(c.what);
        Recordset rs;
        // A throw fails the case and prints the reader's detail from Detail.
        ASSERT_NO_THROW(rs = ReadRecordsetXml(c.xml)) << Detail(c.xml);
        QStringList names;
        for (const RecordsetField& f : rs.fields)
            names << f.name;
        EXPECT_EQ(names, c.fields);
        ASSERT_EQ(rs.rows.size(), c.rows.size());
        for (int r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(Texts(rs.rows[r]), c.rows[r]) << r;
    }
}

TEST(RecordsetXml, ReadsUtf16Files) {
    const QString xml = QStringLiteral(
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
        "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset' "
        "xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'><s:ElementType name='row'>"
        "<s:AttributeType name='FCaption'><s:datatype dt:type='string'/></s:AttributeType>"
        "</s:ElementType></s:Schema><rs:data><z:row FCaption='收件人'/></rs:data></xml>");
    // UTF-16 little endian with a byte order mark, which the reader must detect to read 收件人.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = utf16.encode(xml);
    const Recordset rs = ReadRecordsetXml(bytes);
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0].toString(), QStringLiteral("收件人"));
}

TEST(RecordsetXml, RefusesWhatIsNotARecordset) {
    // head declares FLeft as int, FAlign as i2 and FCaption as string, and stops after the schema,
    // so each case appends or edits what follows.
    const QByteArray head =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
        "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset' "
        "xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'><s:ElementType name='row'>"
        "<s:AttributeType name='FLeft'><s:datatype dt:type='int'/></s:AttributeType>"
        "<s:AttributeType name='FAlign'><s:datatype dt:type='i2'/></s:AttributeType>"
        "<s:AttributeType name='FCaption'><s:datatype dt:type='string'/></s:AttributeType>"
        "</s:ElementType></s:Schema>";
    Recordset good;
    good.fields = {Field("FCaption", "string", 255), Field("FLeft", "int")};
    good.rows = {{QStringLiteral("寄件人"), qint64(10)}, {QStringLiteral("收件人"), qint64(20)}};
    // A well-formed file from the writer, cut short in two of the cases below.
    const QByteArray ours = WriteRecordsetXml(good);

    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"not XML", "PK\x03\x04 this is a zip file"},
        {"an HTML page", "<html><body><p>hello</p></body></html>"},
        {"no schema", "<xml xmlns:rs='urn:schemas-microsoft-com:rowset'><rs:data/></xml>"},
        {"no data", head + "</xml>"},
        {"rows before the schema",
         QByteArray(head).replace("<s:Schema", "<rs:data><z:row/></rs:data><s:Schema") + "</xml>"},
        {"schema in the wrong namespace",
         QByteArray(head).replace("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882", "urn:other") +
             "<rs:data/></xml>"},
        {"truncated in the middle", ours.left(ours.size() / 2)},
        {"truncated before the end tag", ours.left(ours.lastIndexOf("</xml>"))},
        {"text where a number belongs", head + "<rs:data><z:row FLeft='12px'/></rs:data></xml>"},
        {"a number too big for i2", head + "<rs:data><z:row FAlign='32768'/></rs:data></xml>"},
        {"a fraction in an int column", head + "<rs:data><z:row FLeft='1.5'/></rs:data></xml>"},
        {"an attribute that names no column", head + "<rs:data><z:row FTop='1'/></rs:data></xml>"},
        {"an undeclared entity", head + "<rs:data><z:row FCaption='&nbsp;'/></rs:data></xml>"},
        {"two columns differing only in case",
         QByteArray(head).replace("name='FAlign'", "name='fleft'") + "<rs:data/></xml>"},
        {"garbage after the root", ours + "<xml/>"},
        {"a second rs:data", head + "<rs:data/><rs:data/></xml>"},
    };
    // Each case must throw RecordsetFormatError. For example, FAlign 32768 is one above the i2
    // maximum of 32767, and 1.5 is no whole number for an int column.
    for (const Case& c : cases)
        EXPECT_THROW(ReadRecordsetXml(c.bytes), RecordsetFormatError) << c.what;
    // The well-formed original of the truncated cases does read.
    EXPECT_EQ(ReadRecordsetXml(ours).rows.size(), 2);
}

}  // namespace
}  // namespace tovana::templates
