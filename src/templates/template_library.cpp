#include "templates/template_library.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSqlQuery>

#include <cmath>
#include <optional>

#include "common/errors.h"
#include "common/gbk.h"
#include "common/text_utils.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/table_defs.h"
#include "templates/template_model.h"
#include "templates/template_store.h"
#include "templates/template_validation.h"

namespace tovana::templates {

namespace {

constexpr int kMaxNameLength = 50;         // qh_EPFList.FName
constexpr int kMaxFileNameBytes = 50;      // an imported file's name, in GBK bytes
constexpr qint64 kMaxFileSize = 16 << 20;  // far above any template file

// The columns of a template file that an import stores: all but FCODE (the exporting
// template's code) and FollowGrid.
QStringList ImportedColumns() {
    QStringList columns = TemplateFileColumns();
    columns.removeAll(QStringLiteral("FCODE"));
    columns.removeAll(QStringLiteral("FollowGrid"));
    return columns;
}

// The stored definitions of the ppvchfmt columns.
const storage::ColumnDef& PpvchfmtColumn(const QString& name) {
    static const QList<storage::ColumnDef> columns = [] {
        for (const storage::TableDef& t : storage::TableDefs())
            if (t.name.compare(QLatin1String("ppvchfmt"), Qt::CaseInsensitive) == 0)
                return storage::ParseTableDef(t.definition).columns;
        return QList<storage::ColumnDef>();
    }();
    for (const storage::ColumnDef& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    throw AppError(QStringLiteral("ppvchfmt has no column %1").arg(name));
}

struct IntegerColumn {
    const char* type;  // the file's type name
    qint64 min, max;
};

// Integer column types of the tables and their ranges.
std::optional<IntegerColumn> IntegerType(const storage::ColumnDef& column) {
    const QString word = column.typeWord.toLower();
    if (word == u"integer" || word == u"counter" || word == u"long")
        return IntegerColumn{"int", -2147483648LL, 2147483647LL};
    if (word == u"smallint")
        return IntegerColumn{"i2", -32768, 32767};
    if (word == u"byte")
        return IntegerColumn{"ui1", 0, 255};
    return std::nullopt;
}

[[noreturn]] void BadFile(const QString& detail) {
    throw RecordsetFormatError(detail);
}

// A file's value as the value of a ppvchfmt column: texts within their length, whole
// numbers within their type's range. NULL stays NULL.
QVariant ToColumnValue(const storage::ColumnDef& column, const QVariant& value) {
    if (value.isNull())
        return QVariant();
    if (const auto integer = IntegerType(column)) {
        qint64 n = 0;
        bool ok = false;
        switch (value.typeId()) {
            case QMetaType::LongLong:
                n = value.toLongLong();
                ok = true;
                break;
            case QMetaType::Double: {
                const double d = value.toDouble();
                ok = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15;
                n = ok ? static_cast<qint64>(d) : 0;
                break;
            }
            case QMetaType::QString:
                ok = ParseIntText(value.toString(), &n);
                break;
            default:
                break;
        }
        if (!ok || n < integer->min || n > integer->max)
            BadFile(QStringLiteral("%1: \"%2\" does not fit the column")
                        .arg(column.name, value.toString().left(40)));
        return n;
    }
    QString text;
    if (value.typeId() == QMetaType::Bool)
        text = BoolLetter(value.toBool());
    else if (value.typeId() == QMetaType::Double)
        text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    else
        text = value.toString();
    if (column.isVarChar() && column.size > 0 && text.size() > column.size)
        BadFile(QStringLiteral("%1: a text of %2 characters, over the column's %3")
                    .arg(column.name)
                    .arg(text.size())
                    .arg(column.size));
    return text;
}

void CheckName(const QString& name) {
    if (name.size() > kMaxNameLength)
        throw AppError(QStringLiteral("快递面单名称不能超过%1个字符！").arg(kMaxNameLength));
}

// A template the program creates places design (0, 0) at the paper's corner on every
// printer: automatic margins would shift its layout by the printer's unprintable edge
// scaled by 2.54, a rule kept only for stored templates whose fields were placed against it.
void StoreFixedMargins(const QString& code) {
    storage::PutPageSet(QStringLiteral("AUTOPAGEMGN"), PageSetKey(code), QStringLiteral("F"));
}

qint64 LastId() {
    return storage::LastIdentity().toLongLong();
}

// A template file carries the paper of its template as extra rows: FFLAG kPaperFlag, the
// setting's name in FCtrlName and its value in FFml. Readers of template rows skip a flag
// that is none of the row kinds (it does not start with "2" either), so older readers
// import the file as before.
const QString kPaperFlag = QStringLiteral("PAGESET");

// The settings a file carries, and the values an import accepts for them. The printer's
// name belongs to one machine and the margin mode to the importing program, so neither goes.
struct CarriedSetting {
    const char* name;
    qint64 min, max;
};
constexpr CarriedSetting kCarriedSettings[] = {
    {"PAPERWIDTH", 100, 32767}, {"PAPERLENGTH", 100, 32767}, {"PAPERSIZE", 0, 32767}, {"ORIENTATION", 0, 1}};

bool IsPaperRow(const QVariant& flag) {
    return flag.toString().trimmed().compare(kPaperFlag, Qt::CaseInsensitive) == 0;
}

// The paper settings a file carries, with values in their range; others are left out.
QList<QPair<QString, QString>> PaperSettings(const Recordset& rs) {
    QList<QPair<QString, QString>> settings;
    const int flag = rs.fieldIndex(QStringLiteral("FFLAG"));
    const int name = rs.fieldIndex(QStringLiteral("FCtrlName"));
    const int value = rs.fieldIndex(QStringLiteral("FFml"));
    if (flag < 0 || name < 0 || value < 0)
        return settings;
    for (const QVariantList& row : rs.rows) {
        if (!IsPaperRow(row.value(flag)))
            continue;
        const QString setting = row.value(name).toString().trimmed().toUpper();
        qint64 n = 0;
        for (const CarriedSetting& s : kCarriedSettings)
            if (setting == QLatin1String(s.name) && ParseIntText(row.value(value).toString(), &n) &&
                n >= s.min && n <= s.max)
                settings << qMakePair(setting, QString::number(n));
    }
    return settings;
}

// The rows of a file, converted to the imported columns (in ImportedColumns() order); the
// rows that carry the paper are not template rows.
QList<QVariantList> ImportRows(const Recordset& rs) {
    const QStringList columns = ImportedColumns();
    QList<int> source;
    for (const QString& c : columns)
        source << rs.fieldIndex(c);
    QList<QVariantList> rows;
    const int flag = rs.fieldIndex(QStringLiteral("FFLAG"));
    for (const QVariantList& fileRow : rs.rows) {
        if (flag >= 0 && IsPaperRow(fileRow.value(flag)))
            continue;
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i)
            row << ToColumnValue(PpvchfmtColumn(columns[i]),
                                 source[i] < 0 ? QVariant() : fileRow.value(source[i]));
        rows << row;
    }
    return rows;
}

}  // namespace

// ---- Library rows -----------------------------------------------------------------------

storage::DataSet TemplateLibraryDataSet() {
    // In the order the rows were added, on both engines.
    return storage::DataSet(QStringLiteral("select * from qh_EPFList order by ID"));
}

qint64 SaveLibraryEntry(const LibraryEntry& entry) {
    if (entry.expressComp <= 0)
        throw AppError(QStringLiteral("请为此快递面单设置所属快递公司！"));
    CheckName(entry.name);
    if (entry.id == 0) {
        storage::Transaction tx(storage::MainConnection());
        storage::RunParamSql(QStringLiteral("insert into qh_EPFList(FName,ExpressComp,FHide)values(?,?,?)"),
                             {entry.name, entry.expressComp, entry.hide ? 1 : 0});
        const qint64 id = LastId();
        StoreFixedMargins(ExpressTemplateCode(id));
        tx.commit();
        return id;
    }
    storage::RunParamSql(QStringLiteral("update qh_EPFList set FName=?,ExpressComp=?,FHide=? where ID=?"),
                         {entry.name, entry.expressComp, entry.hide ? 1 : 0, entry.id});
    return entry.id;
}

void SetDefaultTemplate(qint64 id) {
    storage::Transaction tx(storage::MainConnection());
    storage::RunSql(QStringLiteral("update qh_EPFList set isDefault=0 where isDefault<>0"));
    storage::RunParamSql(QStringLiteral("update qh_EPFList set isDefault=1 where ID=?"), {id});
    tx.commit();
}

qint64 CopyTemplate(qint64 sourceId, const QString& newName) {
    CheckName(newName);
    storage::Transaction tx(storage::MainConnection());
    QSqlQuery source =
        storage::OpenParamSql(QStringLiteral("select ExpressComp from qh_EPFList where ID=?"), {sourceId});
    if (!source.next())
        throw AppError(QStringLiteral("要复制的快递面单已经不存在！"));
    const QVariant company = source.value(0);
    source.finish();
    storage::RunParamSql(QStringLiteral("insert into qh_EPFList(FName,isDefault,ExpressComp)values(?,0,?)"),
                         {newName, company});
    const qint64 newId = LastId();
    const QString newCode = ExpressTemplateCode(newId);
    const QString sourceCode = ExpressTemplateCode(sourceId);
    // Suffix texts (FSuffix), vertical alignments (FLayout) and barcode options are not
    // copied; the rows keep their order.
    QStringList columns = TemplateFileColumns();
    columns.removeFirst();  // FCODE
    const QString list = columns.join(u',');
    storage::RunParamSql(QStringLiteral("insert into ppvchfmt(FCODE,%1) select ?,%1 from ppvchfmt "
                                        "where FCode=? order by id")
                             .arg(list),
                         {newCode, sourceCode});
    storage::RunParamSql(QStringLiteral("insert into pppgsets(FCode,FFlag,FValue) select FCode,?,FValue "
                                        "from pppgsets where FFlag=? order by id"),
                         {PageSetKey(newCode).toUpper(), PageSetKey(sourceCode)});
    tx.commit();
    return newId;
}

void DeleteTemplate(qint64 id) {
    const QString code = ExpressTemplateCode(id);
    storage::Transaction tx(storage::MainConnection());
    storage::RunParamSql(QStringLiteral("delete from ppvchfmt where FCode=?"), {code});
    storage::RunParamSql(QStringLiteral("delete from pppgsets where FFlag=?"), {PageSetKey(code)});
    storage::RunParamSql(QStringLiteral("delete from qh_EPFList where ID=?"), {id});
    tx.commit();
}

QString TemplateName(const QString& templateCode) {
    const QString code = templateCode.trimmed();
    if (code.compare(ShipBillTemplateCode(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("发货单");
    const QString prefix = ExpressTemplateCode(0).chopped(1);
    if (!code.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    qint64 id = 0;
    if (!ParseIntText(code.mid(prefix.size()), &id) || id <= 0)
        return {};
    QSqlQuery q = storage::OpenParamSql(QStringLiteral("select FName from qh_EPFList where ID=?"), {id});
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

// ---- Template files -------------------------------------------------------------------

const QStringList& TemplateFileColumns() {
    static const QStringList columns =
        QStringLiteral(
            "FCODE,FFLAG,FCtrlName,FCaption,FFml,FPic,FLeft,FTop,FWidth,FHeight,"
            "FAlign,FFntName,FFntColor,FFntHeight,FFntStyle,FTtlFntName,"
            "FTtlFntColor,FTtlFntHeight,FTtlFntStyle,FBodyRowCount,FClmFlag,"
            "FAuxCap,FCapAlign,FAutoSize,FTransParent,FLineTop,FLineLeft,FLineBot,"
            "FLineRht,FReqSum,FollowGrid")
            .split(u',');
    return columns;
}

Recordset TemplateFileRecordset(qint64 id) {
    Recordset rs;
    QList<std::optional<IntegerColumn>> integer;
    for (const QString& name : TemplateFileColumns()) {
        const storage::ColumnDef& c = PpvchfmtColumn(name);
        RecordsetField f;
        f.name = name;
        f.baseTable = QStringLiteral("ppvchfmt");
        integer << IntegerType(c);
        if (integer.last()) {
            f.type = QString::fromLatin1(integer.last()->type);
        } else {
            f.type = QStringLiteral("string");
            f.maxLength = c.size;
        }
        rs.fields << f;
    }
    const QString code = ExpressTemplateCode(id);
    QSqlQuery q = storage::OpenParamSql(QStringLiteral("select %1 from ppvchfmt where FCode=? order by id")
                                            .arg(TemplateFileColumns().join(u',')),
                                        {code});
    while (q.next()) {
        if (IsPaperRow(q.value(1)))
            continue;  // carried by the rows below
        QVariantList row;
        for (int i = 0; i < rs.fields.size(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                row << QVariant();
            else if (integer[i])
                row << v.toLongLong();
            else
                row << v.toString();
        }
        rs.rows << row;
    }
    // The paper, after the template's own rows.
    for (const CarriedSetting& s : kCarriedSettings) {
        const QString name = QString::fromLatin1(s.name);
        const QString value = storage::ReadPageSet(name, PageSetKey(code), QString()).trimmed();
        if (value.isEmpty())
            continue;
        QVariantList row(rs.fields.size());
        row[0] = code;
        row[1] = kPaperFlag;
        row[rs.fieldIndex(QStringLiteral("FCtrlName"))] = name;
        row[rs.fieldIndex(QStringLiteral("FFml"))] = value;
        rs.rows << row;
    }
    return rs;
}

QString LmfFileName(const QString& chosen) {
    if (chosen.toLower().contains(QLatin1String(".lmf")))
        return chosen;
    return chosen + QStringLiteral(".lmf");
}

void RequireTemplateRows(qint64 id) {
    if (storage::SqlIsEmpty(QStringLiteral("select id from ppvchfmt where FCode=? limit 1"),
                            {ExpressTemplateCode(id)}))
        throw AppError(QStringLiteral("该种单据还没有设置格式！"), QStringLiteral("无数据"),
                       AppError::Icon::Information);
}

QString ExportTemplate(qint64 id, const QString& chosenFile) {
    RequireTemplateRows(id);
    const Recordset rs = TemplateFileRecordset(id);
    QByteArray bytes;
    try {
        bytes = WriteRecordsetXml(rs);
    } catch (const RecordsetFormatError& e) {
        throw AppError(QStringLiteral("打印格式中有无法写入文件的字符，导出失败：") + e.detail());
    }
    const QString file = QFileInfo(LmfFileName(chosenFile)).absoluteFilePath();
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(file, out.errorString()));
    return file;
}

QString TemplateNameFromFile(const QString& path) {
    QString name = QFileInfo(path).fileName();
    name.remove(QStringLiteral(".lmf"), Qt::CaseInsensitive);
    return name;
}

QString BadTemplateFileMessage() {
    return QStringLiteral("文件格式不正确或已被破坏，无法导入！");
}

qint64 ImportTemplate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString()));
    if (file.size() > kMaxFileSize)
        throw AppError(BadTemplateFileMessage());
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    QList<QVariantList> rows;
    QList<QPair<QString, QString>> paper;
    try {
        const Recordset rs = ReadRecordsetXml(bytes);
        rows = ImportRows(rs);
        paper = PaperSettings(rs);
    } catch (const RecordsetFormatError&) {
        throw AppError(BadTemplateFileMessage());
    }

    const QString name = TemplateNameFromFile(path);
    if (GbkLength(name) > kMaxFileNameBytes)
        throw AppError(QStringLiteral("文件名不允许超过50个字节长度！"));
    if (rows.isEmpty())
        throw AppError(QStringLiteral("所选文件中没有打印格式数据！"), QStringLiteral("无数据"),
                       AppError::Icon::Information);

    storage::Transaction tx(storage::MainConnection());
    storage::RunParamSql(QStringLiteral("insert into qh_EPFList(FName,isDefault)values(?,0)"), {name});
    // The row this import inserted, also when another row bears the same name.
    const qint64 id = LastId();
    const QString code = ExpressTemplateCode(id);
    const QStringList columns = ImportedColumns();
    const QString insert = QStringLiteral("insert into ppvchfmt(FCODE,%1)values(?%2)")
                               .arg(columns.join(u','), QStringLiteral(",?").repeated(columns.size()));
    for (const QVariantList& row : rows)
        storage::RunParamSql(insert, QVariantList{code} + row);
    // The paper the file carries; a file without it gets 2315 x 1280 (0.1 mm).
    storage::PutPageSet(QStringLiteral("PAPERWIDTH"), PageSetKey(code), QStringLiteral("2315"));
    storage::PutPageSet(QStringLiteral("PAPERLENGTH"), PageSetKey(code), QStringLiteral("1280"));
    for (const auto& [setting, value] : paper)
        storage::PutPageSet(setting, PageSetKey(code), value);
    StoreFixedMargins(code);
    // The imported rows must read as a valid template; what reading or the checks of a
    // save refuse is not stored.
    try {
        ValidateTemplate(ReadTemplate(code));
    } catch (const AppError& e) {
        throw AppError(BadTemplateFileMessage() + u'\n' + e.message());
    }
    tx.commit();
    return id;
}

void RequireNewTemplateName(const QString& name) {
    QSqlQuery q =
        storage::OpenParamSql(QStringLiteral("select count(*) from qh_EPFList where FName=?"), {name});
    if (q.next() && q.value(0).toLongLong() > 0)
        throw AppError(QStringLiteral("已有名为“%1”的打印格式，请更名后再导入！").arg(name));
}

}  // namespace tovana::templates
