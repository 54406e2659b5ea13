/*
 * Tests exporting templates to .lmf files, importing them back, and copying, naming, defaulting
 * and deleting library entries. The fixture adds entries to qh_EPFList and gives them ppvchfmt
 * rows, barcode options and pppgsets page settings. Rows, Settings and Counts then reduce those
 * tables to strings and numbers. Most tests write a source template, run a library call, and
 * compare the new template's snapshot with the source's after resetting the values the call does
 * not carry. SetUp must create and upgrade the database before any helper runs.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"
#include "templates/template_library.h"
#include "templates/template_store.h"

namespace tovana::templates {
namespace {

class TemplateLibraryTest : public test::StorageTest {
  protected:
    // The schema upgrade runs right after CreateDb, so the tables exist before AddEntry or Row
    // insert into them.
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
    }

    // Returns the new entry's identity, read straight after the insert. ExpressTemplateCode turns
    // that id into the FCode under which the template's rows are stored.
    qint64 AddEntry(const QString& name, int company, int isDefault = 0) {
        // isDefault defaults to 0, so only tests that pass 1 start with a default entry.
        storage::Exec(db(), "insert into qh_EPFList(FName,ExpressComp,isDefault) values(?,?,?)",
                      {name, company, isDefault});
        return storage::LastIdentity().toLongLong();
    }

    // Builds the column list from FCode, FFlag and then the map's keys in QMap's sorted order,
    // with one placeholder per column. For example, {FLeft, FTop} becomes INSERT INTO
    // ppvchfmt(FCode,FFlag,FLeft,FTop) VALUES(?,?,?,?).
    void Row(const QString& code, const QString& flag, const QVariantMap& columns = {}) {
        QStringList names{QStringLiteral("FCode"), QStringLiteral("FFlag")};
        QVariantList values{code, flag};
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names << it.key();
            values << it.value();
        }
        storage::Exec(db(),
                      QStringLiteral("INSERT INTO ppvchfmt(%1) VALUES(%2)")
                          .arg(names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
                      values);
    }

    // A waybill template with a page row, a label with suffix, vertical alignment and
    // FollowGrid, a grid with a column, a barcode with its options and page settings.
    void SeedTemplate(qint64 id) {
        // The rows are stored under the upper-cased code, while Rows and Settings query with the
        // code exactly as ExpressTemplateCode returns it.
        const QString code = ExpressTemplateCode(id).toUpper();  // as the designer writes it
        // Page row (flag "0"). The store test reads FLeft 5250000 back as a margin of 5.25.
        Row(code, "0", {{"FLeft", 5250000}, {"FTop", 1000000}, {"FBodyRowCount", 1}, {"FTransParent", "T"}});
        // Grid row (flag "1") named grid_1. Its column below is tied to it through the same
        // FCtrlName.
        Row(code, "1",
            {{"FCtrlName", "grid_1"},
             {"FLeft", 10},
             {"FTop", 200},
             {"FWidth", 18},
             {"FHeight", 17},
             {"FBodyRowCount", 5},
             {"FTtlFntName", "黑体"},
             {"FTtlFntColor", -2147483640},
             {"FTtlFntHeight", -14},
             {"FTtlFntStyle", 1},
             {"FLineTop", "T"},
             {"FCapAlign", 1}});
        // Grid column row: the first column flag, tied to grid_1 by FCtrlName.
        Row(code, "200000",
            {{"FCtrlName", "grid_1"},
             {"FClmFlag", 1},
             {"FAuxCap", "商品"},
             {"FCaption", "名称"},
             {"FFml", "GoodsName"},
             {"FPic", "0.00"},
             {"FWidth", 120},
             {"FReqSum", "T"}});
        // Label row. FSuffix, FLayout and FollowGrid are the three values the export test expects
        // the file to lose.
        Row(code, "3",
            {{"FCaption", "收件人："},
             {"FFml", "收件人"},
             {"FSuffix", "先生"},
             {"FLayout", 2},
             {"FollowGrid", "T"},
             {"FAlign", 2},
             {"FFntName", "宋体"},
             {"FFntHeight", -12},
             {"FFntStyle", 6},
             {"FLeft", 30},
             {"FTop", 40},
             {"FWidth", 120},
             {"FHeight", 17},
             {"FAutoSize", "T"},
             {"FLineBot", "T"}});
        // Barcode row. Its options row in ppvchfmt_BarCode is matched by the same FCode and the
        // flag L01_4.
        Row(code, "L01_4",
            {{"FFml", "快递单号"}, {"FLeft", 300}, {"FTop", 20}, {"FWidth", 200}, {"FHeight", 60}});
        storage::Exec(db(),
                      "insert into ppvchfmt_BarCode(FCode,FFlag,FType,checkChar,showCode,tallGuardBars)"
                      "values(?,?,'3','T','F','T')",
                      {code, "L01_4"});
        // Page settings are keyed by "VCH" plus the code. Of these four, the export test expects
        // only paper width and length to survive.
        const QString key = QStringLiteral("VCH") + code;
        storage::PutPageSet("PAPERWIDTH", key, "2300");
        storage::PutPageSet("PAPERLENGTH", key, "1270");
        storage::PutPageSet("PRINTERNAME", key, "PDF");
        storage::PutPageSet("BACKGROUNDIMAGE", key, "sf.jpg");
    }

    // The template's ppvchfmt rows in stored order, every column but id and FCode.
    QStringList Rows(qint64 id) {
        QStringList rows;
        // Ordering by id keeps the stored order, so a test can check that an import writes rows in
        // the file's order.
        QSqlQuery q = storage::Select(db(), "SELECT * FROM ppvchfmt WHERE FCode=? ORDER BY id",
                                      {ExpressTemplateCode(id)});
        while (q.next()) {
            QStringList cells;
            // Starts at column 2, skipping id and FCode, so rows of two templates can be compared
            // directly. NULL prints as <null> so it stays distinct from an empty string.
            for (int i = 2; i < q.record().count(); ++i)
                cells << q.record().fieldName(i) + u'=' +
                             (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows << cells.join(u'|');
        }
        return rows;
    }

    // The template's page settings as NAME=value, sorted.
    QStringList Settings(qint64 id) {
        QStringList out;
        // Sorted by setting name so the comparison does not depend on insert order.
        QSqlQuery q = storage::Select(db(), "SELECT FCode,FValue FROM pppgsets WHERE FFlag=? ORDER BY FCode",
                                      {QStringLiteral("VCH") + ExpressTemplateCode(id)});
        while (q.next())
            out << q.value(0).toString() + u'=' + q.value(1).toString();
        return out;
    }

    // Row counts of the three tables an import or copy writes.
    QList<qint64> Counts() {
        // Four counts: entries, template rows, page settings and barcode options. Equal snapshots
        // before and after a call show it wrote nothing to those tables.
        return {Count("select count(*) from qh_EPFList"), Count("select count(*) from ppvchfmt"),
                Count("select count(*) from pppgsets"), Count("select count(*) from ppvchfmt_BarCode")};
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.file(name);
        QFile f(path);
        // A failed open is recorded as a test failure, but the path is still returned so the case
        // runs on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Turns the outcome into one string: the AppError message, or "imported" when no error was
    // thrown. This lets a case table compare a single value.
    QString ImportError(const QString& path) {
        try {
            ImportTemplate(path);
        } catch (const AppError& e) {
            return e.message();
        }
        return QStringLiteral("imported");
    }
};

// Replaces the value of a column in every row: "FCtrlName=grid_1" -> "FCtrlName=x".
QStringList WithColumn(QStringList rows, const QString& column, const QString& value) {
    for (QString& row : rows) {
        QStringList cells = row.split(u'|');
        for (QString& cell : cells)
            if (cell.startsWith(column + u'='))
                cell = column + u'=' + value;
        row = cells.join(u'|');
    }
    return rows;
}

TEST_F(TemplateLibraryTest, ExportThenImportKeepsTheRowsButWhatTheFileDoesNotCarry) {
    const qint64 source = AddEntry("顺丰", 3, 1);
    SeedTemplate(source);
    // The chosen name has no extension, so the export appends .lmf and returns the path it wrote.
    const QString written = ExportTemplate(source, dir_.file("顺丰"));
    EXPECT_EQ(written, dir_.file("顺丰.lmf"));

    // The import always creates a new entry and never reuses the source id.
    const qint64 id = ImportTemplate(written);
    EXPECT_NE(id, source);
    QSqlQuery entry =
        storage::Select(db(), "select FName,ExpressComp,isDefault,FHide from qh_EPFList where ID=?", {id});
    ASSERT_TRUE(entry.next());
    EXPECT_EQ(entry.value(0).toString(), QStringLiteral("顺丰"));
    EXPECT_EQ(entry.value(1).toInt(), 0);  // no express company
    EXPECT_EQ(entry.value(2).toInt(), 0);
    EXPECT_EQ(entry.value(3).toInt(), 0);

    // The same rows in the same order, without suffix texts, vertical alignment and FollowGrid.
    QStringList expected = Rows(source);
    // Builds the expected rows from the source, with the three values the file drops reset to what
    // the import stores: empty suffix, layout 0 and empty FollowGrid.
    expected = WithColumn(expected, "FSuffix", "");
    expected = WithColumn(expected, "FLayout", "0");
    expected = WithColumn(expected, "FollowGrid", "");
    EXPECT_EQ(Rows(id), expected);
    // The paper the file carries and fixed margins, no other setting (not the printer, not
    // the background); no barcode options.
    EXPECT_EQ(Settings(id), (QStringList{"AUTOPAGEMGN=F", "PAPERLENGTH=1270", "PAPERWIDTH=2300"}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ppvchfmt_BarCode where FCode='%1'")
                        .arg(ExpressTemplateCode(id))),
              0);

    // Read as a template: the barcode has the default symbology, the label top alignment,
    // no suffix and does not follow the grid.
    const Template tpl = ReadTemplate(ExpressTemplateCode(id));
    const Barcode* barcode = nullptr;
    const TextLabel* label = nullptr;
    // Keeps the last barcode and the last label found. The seed has exactly one of each.
    for (const Element& e : tpl.elements) {
        if (const auto* b = std::get_if<Barcode>(&e))
            barcode = b;
        if (const auto* l = std::get_if<TextLabel>(&e))
            label = l;
    }
    ASSERT_TRUE(barcode && label);
    EXPECT_EQ(barcode->barCodeType, Barcode().barCodeType);
    EXPECT_EQ(barcode->showCode, Barcode().showCode);
    EXPECT_EQ(label->layout, 0);
    EXPECT_TRUE(label->suffix.isEmpty());
    EXPECT_FALSE(label->followGrid);
    // Alignment 2 survives even though layout (vertical alignment) is reset to 0.
    EXPECT_EQ(label->alignment, 2);
    EXPECT_EQ(label->prefix, QStringLiteral("收件人："));
    ASSERT_NE(tpl.FirstGrid(), nullptr);
    EXPECT_EQ(tpl.FirstGrid()->columns.size(), 1);
}

TEST_F(TemplateLibraryTest, TheFileCarriesThePaperInRowsThatReadersOfTemplateRowsSkip) {
    const qint64 source = AddEntry("中通", 3);
    SeedTemplate(source);
    // Adds orientation and paper size to the two paper sides already seeded, so the file carries
    // four page values.
    const QString key = PageSetKey(ExpressTemplateCode(source).toUpper());
    storage::PutPageSet("ORIENTATION", key, "1");
    storage::PutPageSet("PAPERSIZE", key, "256");
    // The recordset the export writes. FFLAG is looked up by name because the tests address
    // columns by name, not by position.
    const Recordset rs = TemplateFileRecordset(source);
    const int flag = rs.fieldIndex(QStringLiteral("FFLAG"));
    QStringList carried;
    for (const QVariantList& row : rs.rows)
        if (row[flag].toString() == u"PAGESET")
            carried << row[rs.fieldIndex(QStringLiteral("FCtrlName"))].toString() + u'=' +
                           row[rs.fieldIndex(QStringLiteral("FFml"))].toString();
    // The carried PAGESET rows come in this fixed order: width, length, size, orientation.
    EXPECT_EQ(carried,
              (QStringList{"PAPERWIDTH=2300", "PAPERLENGTH=1270", "PAPERSIZE=256", "ORIENTATION=1"}));

    // A reader that stores every row of the file, as readers of the format always have, reads
    // the same template: the extra rows are no row kind.
    const qint64 older = AddEntry("older", 3);
    const QString code = ExpressTemplateCode(older);
    for (const QVariantList& row : rs.rows) {
        QVariantMap columns;
        // Starts at 2 because Row supplies FCode and FFlag itself. Stops one short of the end
        // because FollowGrid is the last field, as the type test checks.
        for (int i = 2; i < rs.fields.size() - 1; ++i)  // without FCODE, FFLAG and FollowGrid
            columns.insert(rs.fields[i].name, row[i]);
        Row(code, row[flag].toString(), columns);
    }
    const qint64 id = ImportTemplate(ExportTemplate(source, dir_.file("中通")));
    Template expected = ReadTemplate(ExpressTemplateCode(id));
    Template olderRead = ReadTemplate(code);
    // Code and page setup are expected to differ, so they are copied across. The equality then
    // shows the PAGESET rows produced no element.
    expected.code = olderRead.code;
    olderRead.pageSetup = expected.pageSetup;
    EXPECT_EQ(olderRead, expected);
    // This import stores no such rows and takes the paper back.
    EXPECT_FALSE(Rows(id).join(u'\n').contains(QStringLiteral("PAGESET")));
    EXPECT_EQ(Settings(id), (QStringList{"AUTOPAGEMGN=F", "ORIENTATION=1", "PAPERLENGTH=1270",
                                         "PAPERSIZE=256", "PAPERWIDTH=2300"}));
    // Rows of that kind stored by such a reader are not exported as template rows again.
    EXPECT_EQ(TemplateFileRecordset(older).rows.size(), rs.rows.size() - carried.size());

    // Values out of their range are left out; a file without the rows gets 2315 x 1280.
    storage::PutPageSet("PAPERWIDTH", key, "99999");
    storage::PutPageSet("ORIENTATION", key, "7");
    const qint64 bad = ImportTemplate(ExportTemplate(source, dir_.file("bad")));
    EXPECT_EQ(Settings(bad),
              (QStringList{"AUTOPAGEMGN=F", "PAPERLENGTH=1270", "PAPERSIZE=256", "PAPERWIDTH=2315"}));
    // With no settings left, the file has no PAGESET rows and the import uses 2315 by 1280.
    storage::Exec(db(), "delete from pppgsets where FFlag=?", {key});
    const qint64 none = ImportTemplate(ExportTemplate(source, dir_.file("none")));
    EXPECT_EQ(Settings(none), (QStringList{"AUTOPAGEMGN=F", "PAPERLENGTH=1280", "PAPERWIDTH=2315"}));
}

TEST_F(TemplateLibraryTest, TheFileHoldsTheColumnsWithTheirTypesAndNullsAsMissingAttributes) {
    const qint64 id = AddEntry("a", 1);
    // A row with an apostrophe in FCaption and a NULL FPic, to check both escaping and null
    // handling.
    Row(ExpressTemplateCode(id), "3", {{"FCaption", "it's"}, {"FPic", QVariant()}});
    const Recordset rs = TemplateFileRecordset(id);
    // The file always has 31 fields, whatever the row holds.
    ASSERT_EQ(rs.fields.size(), 31);
    const QByteArray xml = WriteRecordsetXml(rs);
    const Recordset back = ReadRecordsetXml(xml);
    // Formats a field as type/maxLength; for example, FLeft gives "int/4".
    auto type = [&](const char* name) {
        const RecordsetField& f = back.fields[back.fieldIndex(name)];
        return f.type + u'/' + QString::number(f.maxLength);
    };
    EXPECT_EQ(type("FCODE"), "string/50");
    EXPECT_EQ(type("FCaption"), "string/255");
    EXPECT_EQ(type("FAuxCap"), "string/200");
    EXPECT_EQ(type("FollowGrid"), "string/1");
    EXPECT_EQ(type("FLeft"), "int/4");
    EXPECT_EQ(type("FFntHeight"), "i2/2");
    EXPECT_EQ(back.fields.last().name, QStringLiteral("FollowGrid"));
    // A NULL value is written by leaving its attribute out, and that reads back as NULL rather
    // than as empty text.
    EXPECT_FALSE(xml.contains("FPic=")) << xml.toStdString();
    EXPECT_TRUE(back.rows[0][back.fieldIndex("FPic")].isNull());
    EXPECT_EQ(back.rows[0][back.fieldIndex("FCaption")].toString(), QStringLiteral("it's"));
}

TEST_F(TemplateLibraryTest, FileNameRules) {
    struct Case {
        QString chosen;
        QString written;
    } exports[] = {
        {"/t/a", "/t/a.lmf"},         {"/t/a.lmf", "/t/a.lmf"},
        {"/t/A.LMF", "/t/A.LMF"},     {"/t/x.lmf.bak", "/t/x.lmf.bak"},
        {"/t/a.txt", "/t/a.txt.lmf"},
    };
    for (const Case& c : exports)
        EXPECT_EQ(LmfFileName(c.chosen), c.written) << c.chosen.toStdString();

    struct NameCase {
        QString path;
        QString name;
    } imports[] = {
        {"/t/顺丰.LMF", "顺丰"}, {"/t/x.lmf.bak", "x.bak"},     {"/t/a.Lmf.lmf", "a"},
        {"/t.lmf/b", "b"},       {"/t/O'Brien.lmf", "O'Brien"},
    };
    for (const NameCase& c : imports)
        EXPECT_EQ(TemplateNameFromFile(c.path), c.name) << c.path.toStdString();
}

TEST_F(TemplateLibraryTest, TemplatesAreNamedAsTheSellerKnowsThem) {
    const qint64 id = AddEntry(QStringLiteral("中通快递单"), 1);
    const struct {
        QString code;
        QString name;
    } cases[] = {
        {ExpressTemplateCode(id), QStringLiteral("中通快递单")},
        {ExpressTemplateCode(id).toUpper(), QStringLiteral("中通快递单")},
        {ExpressTemplateCode(id + 1), QString()},  // the row is gone
        {QStringLiteral("SHIPBILL_SIGN_USER_00"), QStringLiteral("发货单")},
        {QStringLiteral("express_sign_user_x"), QString()},
        {QStringLiteral("T1"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemplateName(c.code), c.name) << c.code.toStdString();
}

TEST_F(TemplateLibraryTest, ImportOfACapitalisedNameWithAnApostropheNeedsACompanyBeforeAnEdit) {
    const qint64 source = AddEntry("x", 2);
    SeedTemplate(source);
    // The copy's name has an apostrophe and an upper-case extension. The import takes the entry
    // name from this file name.
    QFile::copy(ExportTemplate(source, dir_.file("x")), dir_.file("it's 顺丰.LMF"));
    const qint64 id = ImportTemplate(dir_.file("it's 顺丰.LMF"));
    QSqlQuery q = storage::Select(db(), "select FName, ExpressComp from qh_EPFList where ID=?", {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("it's 顺丰"));
    // The file carries no express company, so the new entry has company 0.
    EXPECT_EQ(q.value(1).toInt(), 0);

    // Posting an edit of that row without a company is refused and changes nothing.
    try {
        // The third value is the company. With 0 the save throws, and the later read shows the
        // name was not changed.
        SaveLibraryEntry({id, QStringLiteral("改名"), 0, false});
        FAIL() << "saved without a company";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("请为此快递面单设置所属快递公司！"));
    }
    // The fourth value is stored as FHide. The save returns the id of the entry it updated.
    EXPECT_EQ(SaveLibraryEntry({id, QStringLiteral("O'Brien"), 2, true}), id);
    q = storage::Select(db(), "select FName, ExpressComp, FHide from qh_EPFList where ID=?", {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(q.value(1).toInt(), 2);
    EXPECT_EQ(q.value(2).toInt(), 1);
}

TEST_F(TemplateLibraryTest, ImportStoresTheRowsOfTheNewEntryWhenTheNameIsTaken) {
    const qint64 source = AddEntry("dup", 2);
    SeedTemplate(source);
    const QString file = ExportTemplate(source, dir_.file("dup"));
    // The same file imported twice gives two entries. Each gets its own full set of rows, not a
    // share of one.
    const qint64 first = ImportTemplate(file);
    const qint64 second = ImportTemplate(file);
    EXPECT_NE(first, second);
    EXPECT_EQ(Rows(first), Rows(second));
    EXPECT_EQ(Rows(first).size(), Rows(source).size());
}

TEST_F(TemplateLibraryTest, BadFilesStoreNothing) {
    const qint64 source = AddEntry("a", 1);
    SeedTemplate(source);
    const QByteArray good = WriteRecordsetXml(TemplateFileRecordset(source));
    const QString bad = BadTemplateFileMessage();

    Recordset emptyRs = TemplateFileRecordset(source);
    emptyRs.rows.clear();
    Recordset longFont = TemplateFileRecordset(source);
    // 51 characters is over the length FFntName is declared with.
    longFont.rows[0][longFont.fieldIndex("FFntName")] = QString(51, u'x');
    Recordset bigHeight = TemplateFileRecordset(source);
    // The field is re-declared as int so the writer emits 40000. That is above the 16-bit i2 range
    // FFntHeight has.
    bigHeight.fields[bigHeight.fieldIndex("FFntHeight")].type = QStringLiteral("int");
    bigHeight.rows[0][bigHeight.fieldIndex("FFntHeight")] = qint64(40000);
    Recordset textLeft = TemplateFileRecordset(source);  // declared as text, not a number
    textLeft.fields[textLeft.fieldIndex("FLeft")].type = QStringLiteral("string");
    textLeft.rows[0][textLeft.fieldIndex("FLeft")] = QStringLiteral("12px");
    Recordset badGrid = TemplateFileRecordset(source);  // a grid name reading refuses
    // rs.rows follows the stored order, so row 1 is the grid row. A name starting with a digit or
    // holding a space is refused when read.
    badGrid.rows[1][badGrid.fieldIndex("FCtrlName")] = QStringLiteral("1 grid");

    struct Case {
        const char* what;
        QString file;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"not XML", "a.lmf", "\x89PNG\r\n\x1a\n", bad},
        {"XML of another shape", "a.lmf", "<?xml version='1.0'?><template><row FFlag='3'/></template>", bad},
        {"truncated", "a.lmf", good.left(good.size() * 2 / 3), bad},
        {"text where a number belongs", "a.lmf",
         QByteArray(good).replace("FLeft=\"5250000\"", "FLeft=\"5.25mm\""), bad},
        {"a number declared as text that is none", "a.lmf", WriteRecordsetXml(textLeft), bad},
        {"a text over its column's length", "a.lmf", WriteRecordsetXml(longFont), bad},
        {"a number over its column's range", "a.lmf", WriteRecordsetXml(bigHeight), bad},
        {"a grid that reading refuses", "a.lmf", WriteRecordsetXml(badGrid),
         bad + QStringLiteral("\n“1 grid”不是有效的组件名称。")},
        {"a name over 50 bytes", QString(26, QChar(0x987A)) + ".lmf", good,
         QStringLiteral("文件名不允许超过50个字节长度！")},
        {"no rows", "a.lmf", WriteRecordsetXml(emptyRs), QStringLiteral("所选文件中没有打印格式数据！")},
    };
    // Snapshot taken once. Every failing case must leave the tables at these counts.
    const QList<qint64> before = Counts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImportError(WriteFile(c.file, c.bytes)), c.message);
        EXPECT_EQ(Counts(), before);
    }
    // A name of exactly 50 bytes is taken.
    EXPECT_NO_THROW(ImportTemplate(WriteFile(QString(25, QChar(0x987A)) + ".lmf", good)));
    // The empty file's message is an information with its own caption.
    try {
        // An empty recordset fails with an information icon and the caption 无数据, not an error.
        ImportTemplate(WriteFile("a.lmf", WriteRecordsetXml(emptyRs)));
    } catch (const AppError& e) {
        EXPECT_EQ(e.caption(), QStringLiteral("无数据"));
        EXPECT_EQ(e.icon(), AppError::Icon::Information);
    }
}

TEST_F(TemplateLibraryTest, ImportsAFileWrittenElsewhere) {
    // Columns in another order and case, FCODE and most columns missing (NULL), a c0-style
    // name, escapes, rows inside rs:insert.
    const QByteArray xml = R"(<xml xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
  xmlns:b='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:c='urn:schemas-microsoft-com:rowset' xmlns:d='#RowsetSchema'>
<a:Schema id='RowsetSchema'><a:ElementType name='row' content='eltOnly'>
 <a:AttributeType name='ftop'><a:datatype b:type='i2'/></a:AttributeType>
 <a:AttributeType name='c1' c:name='FCAPTION'><a:datatype b:type='string' b:maxLength='255'/></a:AttributeType>
 <a:AttributeType name='fflag'><a:datatype b:type='string' b:maxLength='50'/></a:AttributeType>
 <a:AttributeType name='FLeft'><a:datatype b:type='string' b:maxLength='50'/></a:AttributeType>
</a:ElementType></a:Schema>
<c:data>
 <d:row fflag='0'/>
 <c:insert><d:row c1='寄件人&apos;s &#x27;名&#x27; &lt;1&gt;' ftop='40' fflag='3' FLeft=' 12 '/></c:insert>
</c:data></xml>)";
    // The schema maps attribute c1 to FCAPTION and gives other names in other cases. The import
    // matches columns by name, not by position, and takes rows from inside the insert block as
    // well.
    const qint64 id = ImportTemplate(WriteFile("外来.lmf", xml));
    const QStringList rows = Rows(id);
    ASSERT_EQ(rows.size(), 2);
    // Columns the file lacks are stored as NULL, and FCODE comes from the new entry, not from the
    // file.
    EXPECT_TRUE(rows[0].startsWith("FFlag=0|FCtrlName=<null>|FCaption=<null>")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains("|FCaption=寄件人's '名' <1>|")) << rows[1].toStdString();
    // FLeft is declared as text with spaces. " 12 " is stored as the number 12, and the entities
    // in the caption are decoded.
    EXPECT_TRUE(rows[1].contains("|FLeft=12|FTop=40|")) << rows[1].toStdString();
    // FSuffix and FLayout are not in the file: the columns keep their defaults.
    EXPECT_TRUE(rows[1].contains("|FSuffix=|")) << rows[1].toStdString();
    const Template tpl = ReadTemplate(ExpressTemplateCode(id));
    // Only the label becomes an element; the page row "0" is not one.
    ASSERT_EQ(tpl.elements.size(), 1);
    EXPECT_EQ(std::get<TextLabel>(tpl.elements[0]).prefix, QStringLiteral("寄件人's '名' <1>"));
    EXPECT_EQ(std::get<TextLabel>(tpl.elements[0]).left, 12);
}

TEST_F(TemplateLibraryTest, CopyKeepsSettingsAndCompanyButNotWhatTheRowsDoNotCarry) {
    const qint64 source = AddEntry("顺丰", 3, 1);
    SeedTemplate(source);
    const QStringList sourceRows = Rows(source);
    // The copy reads the source's stored rows, not a file, so it keeps the company, FollowGrid and
    // all four settings.
    const qint64 copy = CopyTemplate(source, QStringLiteral("顺丰's copy"));

    QSqlQuery q =
        storage::Select(db(), "select FName, ExpressComp, isDefault from qh_EPFList where ID=?", {copy});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("顺丰's copy"));
    EXPECT_EQ(q.value(1).toInt(), 3);
    // The source is the default entry, but the copy is not made a default.
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(Settings(copy), Settings(source));
    EXPECT_EQ(Settings(copy).size(), 4);
    QStringList expected = WithColumn(sourceRows, "FSuffix", "");
    expected = WithColumn(expected, "FLayout", "0");
    // Suffix and vertical alignment are still reset, and barcode options are not copied, even in a
    // copy.
    EXPECT_EQ(Rows(copy), expected);
    EXPECT_TRUE(Rows(copy).join(u'\n').contains("FollowGrid=T"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ppvchfmt_BarCode where FCode='%1'")
                        .arg(ExpressTemplateCode(copy))),
              0);
    // The source's own rows are left untouched.
    EXPECT_EQ(Rows(source), sourceRows);

    // An empty name is accepted; a missing source changes nothing.
    EXPECT_NO_THROW(CopyTemplate(source, QString()));
    const QList<qint64> before = Counts();
    // An unknown id throws, and the counts show nothing was written first.
    EXPECT_THROW(CopyTemplate(9999, QStringLiteral("x")), AppError);
    EXPECT_EQ(Counts(), before);
}

TEST_F(TemplateLibraryTest, SetDefaultLeavesExactlyOneDefault) {
    const qint64 a = AddEntry("a", 1, 1);
    // Starts with two defaults, so SetDefaultTemplate must clear every other default, not just
    // one.
    const qint64 b = AddEntry("b", 1, 1);  // two defaults from an old mistake
    const qint64 c = AddEntry("c", 1, 0);
    // c is set twice, once after a, to show that re-setting and switching both leave exactly one
    // default.
    for (qint64 id : {c, a, c}) {
        SetDefaultTemplate(id);
        EXPECT_EQ(Count("select count(*) from qh_EPFList where isDefault<>0"), 1);
        // Count here returns the isDefault value of that single row.
        EXPECT_EQ(Count(QStringLiteral("select isDefault from qh_EPFList where ID=%1").arg(id)), 1);
    }
    // The old second default b stays cleared after the loop.
    EXPECT_EQ(Count(QStringLiteral("select isDefault from qh_EPFList where ID=%1").arg(b)), 0);
}

TEST_F(TemplateLibraryTest, DeleteRemovesTheEntryItsRowsAndSettingsOnly) {
    const qint64 gone = AddEntry("gone", 1);
    const qint64 kept = AddEntry("kept", 1);
    SeedTemplate(gone);
    SeedTemplate(kept);
    // Both templates share the same seed, so the check can show the delete touched only the gone
    // code's rows and settings.
    const QStringList keptRows = Rows(kept);
    DeleteTemplate(gone);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from qh_EPFList where ID=%1").arg(gone)), 0);
    EXPECT_TRUE(Rows(gone).isEmpty());
    EXPECT_TRUE(Settings(gone).isEmpty());
    EXPECT_EQ(Rows(kept), keptRows);
    EXPECT_EQ(Settings(kept).size(), 4);
}

TEST_F(TemplateLibraryTest, ExportOfATemplateWithoutRowsWritesNothing) {
    const qint64 id = AddEntry("new", 1);
    try {
        // A template without rows throws before writing, so no .lmf file appears.
        ExportTemplate(id, dir_.file("new"));
        FAIL() << "exported an empty template";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("该种单据还没有设置格式！"));
        EXPECT_EQ(e.caption(), QStringLiteral("无数据"));
    }
    EXPECT_FALSE(QFile::exists(dir_.file("new.lmf")));
}

}  // namespace
}  // namespace tovana::templates
