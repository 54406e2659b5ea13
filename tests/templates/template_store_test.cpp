/*
 * Tests reading and saving templates against each storage engine. Reading trims, clamps and drops
 * stored values; saving is refused when validation finds a problem, and a refused save changes no
 * stored row. Dump reduces a template's ppvchfmt and ppvchfmt_BarCode rows to strings, so the
 * tests can compare the stored state before and after a call. Saving runs in element order, which
 * fixes the row flags, and a read, save, read cycle must give identical rows. Page setup is
 * written and read apart from the layout.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QImage>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"
#include "templates/template_store.h"
#include "templates/template_validation.h"

namespace tovana::templates {
namespace {

// SetUp returns early for a skipped engine, so CreateDb and the upgrade run only when the engine
// is available.
class TemplateStoreTest : public test::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        CreateDb();
        storage::UpgradeSchema(db());
    }
    // Inserts a ppvchfmt row from column/value pairs.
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
    // Every stored row of a template, without ids, in a fixed order.
    QStringList Dump(const QString& code) {
        QStringList rows;
        QSqlQuery q =
            storage::Select(db(), "SELECT * FROM ppvchfmt WHERE FCode=? ORDER BY FFlag, id", {code});
        while (q.next()) {
            QStringList cells;
            for (int i = 1; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(u'|');
        }
        QSqlQuery b =
            storage::Select(db(), "SELECT * FROM ppvchfmt_BarCode WHERE FCode=? ORDER BY FFlag", {code});
        while (b.next()) {
            QStringList cells;
            for (int i = 0; i < b.record().count(); ++i)
                cells << b.value(i).toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
};

TEST_P(TemplateStoreTest, ReadsEveryRowKindWithItsRules) {
    const QString code = QStringLiteral("EXPRESS_SIGN_USER_3");
    const QString png = dir_.file("logo.png");
    // A real 4x4 image, so the picture row decodes and its size can be checked.
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));

    // Page row values the reader must correct. FBodyRowCount -3 reads as one copy per page, the
    // caption is trimmed into the title, and FWidth 1 is the right margin in millionths.
    Row(code, "0",
        {{"FLeft", 5250000},
         {"FTop", 2500000},
         {"FWidth", 1},
         {"FHeight", 0},
         {"FBodyRowCount", -3},
         {"FCaption", "  圆通 "},
         {"FTransParent", "T"}});
    // The name is trimmed and the left of -5 is clamped to 0. "t" is not the exact "T" grid lines
    // need. FFntStyle 31 keeps only its low four bits, giving 15.
    Row(code, "1",
        {{"FCtrlName", " grid_101 "},
         {"FLeft", -5},
         {"FTop", 40},
         {"FWidth", 20},
         {"FHeight", 18},
         {"FBodyRowCount", 0},
         {"FLineTop", "t"},
         {"FCapAlign", 2},
         {"FFntStyle", 31}});
    // This column still attaches to grid_101. Kind 7 clamps to 3, align -1 to 0 and caption align
    // 9 to 2, the upper caption is trimmed, and "y" counts as a required sum.
    Row(code, "200000",
        {{"FCtrlName", "GRID_ 101"},
         {"FClmFlag", 7},
         {"FAlign", -1},
         {"FCapAlign", 9},
         {"FWidth", 200},
         {"FAuxCap", "  上 "},
         {"FCaption", "金额"},
         {"FReqSum", "y"}});
    // A column whose grid does not exist is dropped, so the grid keeps one column.
    Row(code, "200001", {{"FCtrlName", "no_such_grid"}, {"FWidth", 50}});
    // Alignment 5 clamps to 2, layout -2 and the negative position to 0, and FollowGrid "Y" reads
    // as true. The label still reads as transparent.
    Row(code, "3",
        {{"FCaption", "运费："},
         {"FFml", "运费"},
         {"FSuffix", "元"},
         {"FLineTop", "t"},
         {"FTransParent", "F"},
         {"FAlign", 5},
         {"FLayout", -2},
         {"FLeft", -10},
         {"FTop", -20},
         {"FWidth", 80},
         {"FHeight", 20},
         {"FFntName", " 黑体 "},
         {"FFntStyle", 31},
         {"FollowGrid", "Y"}});
    Row(code, "L01_7", {{"FFml", "快递单号"}, {"FLeft", 10}, {"FTop", 10}, {"FWidth", 200}, {"FHeight", 60}});
    // A picture row whose file is missing is dropped, and so is the unknown flag "9". That leaves
    // four elements.
    Row(code, "IMG01_", {{"FFml", dir_.file("missing.jpg")}, {"FWidth", 10}});
    Row(code, "IMG01_",
        {{"FFml", png}, {"FTransParent", "T"}, {"FLeft", 3}, {"FWidth", 30}, {"FHeight", 30}});
    Row(code, "9", {{"FFml", "ignored"}});

    // Read with the code in lower case; the template reports the code as stored.
    const Template t = ReadTemplate(QStringLiteral("express_sign_user_3"));
    EXPECT_EQ(t.code, code);
    EXPECT_EQ(t.title, QStringLiteral("圆通"));
    EXPECT_DOUBLE_EQ(t.leftMargin, 5.25);
    EXPECT_DOUBLE_EQ(t.topMargin, 2.5);
    EXPECT_DOUBLE_EQ(t.rightMargin, 0.0);  // 1 / 1 000 000 mm rounds away at four decimals
    EXPECT_EQ(t.copiesPerPage, 1);
    EXPECT_FALSE(t.prePrinted);
    ASSERT_EQ(t.elements.size(), 4);  // in the order of their rows: grid, label, barcode, picture

    const auto& g = std::get<DataGrid>(t.elements[0]);
    EXPECT_EQ(g.name, QStringLiteral("grid_101"));
    EXPECT_EQ(g.left, 0);
    EXPECT_FALSE(g.printGridLine);  // only an exact "T" switches grid lines on
    EXPECT_EQ(g.columnsCount, 2);
    EXPECT_EQ(g.font.style, 15);
    ASSERT_EQ(g.columns.size(), 1);
    EXPECT_EQ(g.columns[0].clmFlag, 3);
    EXPECT_EQ(g.columns[0].align, 0);
    EXPECT_EQ(g.columns[0].capAlign, 2);
    EXPECT_EQ(g.columns[0].auxCap, QStringLiteral("上"));
    EXPECT_TRUE(g.columns[0].reqSum);
    // Width is the column's 200 plus 1, the same rule the empty-grid test shows.
    EXPECT_EQ(g.Width(), 201);
    EXPECT_EQ(g.Height(), 40);  // two header rows of 20, no body rows

    const auto& l = std::get<TextLabel>(t.elements[1]);
    EXPECT_TRUE(l.drawTop);  // a label's flag reads "t" as true
    EXPECT_TRUE(l.transparent);
    EXPECT_TRUE(l.followGrid);
    EXPECT_EQ(l.alignment, 2);
    EXPECT_EQ(l.layout, 0);
    EXPECT_EQ(l.left, 0);
    EXPECT_EQ(l.top, 0);
    EXPECT_EQ(l.font.name, QStringLiteral("黑体"));
    EXPECT_EQ(l.font.style, 15);
    EXPECT_EQ(l.prefix + l.fml + l.suffix, QStringLiteral("运费：运费元"));

    const auto& p = std::get<Picture>(t.elements[3]);
    EXPECT_EQ(p.fileName, png);
    EXPECT_TRUE(p.transparent);
    EXPECT_EQ(p.image.size(), QSize(4, 4));

    const auto& b = std::get<Barcode>(t.elements[2]);
    EXPECT_EQ(b.fml, QStringLiteral("快递单号"));
    EXPECT_EQ(b.barCodeType, Barcode{}.barCodeType);  // no options row: the defaults
    EXPECT_EQ(b.showCode, Barcode{}.showCode);
}

GridColumn Col(int kind, const QString& aux, const QString& caption, const QString& fml, int width) {
    GridColumn c;
    c.clmFlag = kind;
    c.auxCap = aux;
    c.caption = caption;
    c.fml = fml;
    c.width = width;
    return c;
}

TEST_P(TemplateStoreTest, EmptyTemplateAndGridSizes) {
    // A code with no rows reads as an empty template with default margins and one copy per page.
    Template t = ReadTemplate(QStringLiteral("shipbill_sign_user_00"));
    EXPECT_TRUE(t.elements.isEmpty());
    EXPECT_EQ(t.copiesPerPage, 1);
    EXPECT_EQ(t.leftMargin, 0.0);
    EXPECT_TRUE(t.title.isEmpty());

    DataGrid g;
    // A grid without columns is 120 wide, and one column of 200 makes it 201.
    EXPECT_EQ(g.Width(), 120);
    g.columns.append(Col(0, "", "", "", 200));
    EXPECT_EQ(g.Width(), 201);
    g.bodyRowCount = 0;
    // With no body rows only the header counts, 16. An upper caption adds a second header row,
    // giving 32.
    EXPECT_EQ(g.Height(), 16);
    g.columns[0].auxCap = QStringLiteral("x");
    EXPECT_EQ(g.Height(), 32);
}

TEST_P(TemplateStoreTest, ReadRefusesBadGridNamesAndUndecodablePictures) {
    Row("A", "1", {{"FCtrlName", "1grid"}});
    // A grid name starting with a digit fails the whole read.
    EXPECT_THROW(ReadTemplate("a"), AppError);
    Row("B", "1", {{"FCtrlName", "g"}});
    // Two grids whose names differ only in case also fail the read.
    Row("B", "1", {{"FCtrlName", "G"}});
    EXPECT_THROW(ReadTemplate("b"), AppError);
    const QString bad = dir_.file("bad.jpg");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    Row("C", "IMG01_", {{"FFml", bad}});
    // A file that exists but does not decode throws, unlike a missing file, which is only skipped.
    EXPECT_THROW(ReadTemplate("c"), AppError);
}

Template SampleTemplate(const QString& code) {
    Template t;
    t.code = code;
    t.leftMargin = 2.5;
    t.topMargin = 1.2345;
    t.copiesPerPage = 2;
    t.backgroundImage = QStringLiteral("img0000001.jpg");
    TextLabel l;
    l.prefix = QStringLiteral("收件人：");
    l.fml = QStringLiteral("收件人姓名");
    l.drawBottom = true;
    l.alignment = 1;
    l.layout = 2;
    l.followGrid = true;
    t.elements.append(l);
    Barcode b1;
    b1.fml = QStringLiteral("快递单号");
    b1.barCodeType = kEan13;
    b1.addCheckChar = true;
    t.elements.append(b1);
    DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.columnsCount = 0;
    g.printGridLine = true;
    g.columns.append(Col(2, "商品", "名称", "商品名称", 120));
    g.columns.append(Col(3, "", "规格", "规格", 60));
    g.columns.append(Col(0, "", "金额", "金额", 60));
    g.columns.back().pic = QStringLiteral("0.00");
    g.columns.back().align = 1;
    g.columns.back().reqSum = true;
    t.elements.append(g);
    Barcode b2;
    // A formula that starts with an apostrophe, kept as a second barcode so it sits at element
    // index 3.
    b2.fml = QStringLiteral("'123");
    t.elements.append(b2);
    return t;
}

TEST_P(TemplateStoreTest, SaveInsertsThenUpdatesThePageRowAndRoundTrips) {
    const QString code = QStringLiteral("EXPRESS_SIGN_USER_7");
    SaveTemplate(SampleTemplate(code));
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7' AND FFlag='0'"), 1);
    const qint64 pageId = Count("SELECT id FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7' AND FFlag='0'");
    // Margins are stored in millionths: 2.5 becomes 2500000 and 1.2345 becomes 1234500.
    EXPECT_EQ(Count("SELECT FLeft FROM ppvchfmt WHERE FFlag='0'"), 2500000);
    EXPECT_EQ(Count("SELECT FTop FROM ppvchfmt WHERE FFlag='0'"), 1234500);
    EXPECT_EQ(Count("SELECT FCapAlign FROM ppvchfmt WHERE FFlag='1'"), 1);  // column sets 0 stored as 1
    // Barcodes are flagged by their position among all elements.
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt_BarCode WHERE FFlag IN ('L01_1','L01_3')"), 2);
    // Columns are flagged 200000 plus their position within the grid.
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FFlag IN ('200000','200001','200002')"), 3);
    // The title is changed directly in the table, so the read picks it up and the next save must
    // keep it.
    storage::Exec(db(), "UPDATE ppvchfmt SET FCaption='标题' WHERE FFlag='0'");

    // read -> save gives the same rows.
    Template t = ReadTemplate(code);
    EXPECT_EQ(t.backgroundImage, QStringLiteral("img0000001.jpg"));
    EXPECT_EQ(t.title, QStringLiteral("标题"));
    SaveTemplate(t);
    const QStringList first = Dump(code);
    t = ReadTemplate(code);
    SaveTemplate(t);
    // A second read and save gives the same dump, so saving read data is stable.
    EXPECT_EQ(Dump(code), first);
    // The page row keeps its id, so it is updated in place and not reinserted.
    EXPECT_EQ(Count("SELECT id FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7' AND FFlag='0'"), pageId);

    // Deleting every element leaves the page row and the background setting only.
    t.elements.clear();
    t.backgroundImage.clear();
    SaveTemplate(t);
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt_BarCode"), 0);
    // An empty background is stored as an empty value, not by deleting the setting.
    EXPECT_EQ(Count("SELECT count(*) FROM pppgsets WHERE FCode='BACKGROUNDIMAGE' AND "
                    "FFlag='VCHEXPRESS_SIGN_USER_7' AND FValue=''"),
              1);
    EXPECT_EQ(Count("SELECT id FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7' AND FFlag='0'"), pageId);
}

TEST_P(TemplateStoreTest, FailingSaveLeavesTheStoredTemplateAsBefore) {
    const QString code = QStringLiteral("SHIPBILL_SIGN_USER_00");
    SaveTemplate(SampleTemplate(code));
    const QStringList before = Dump(code);
    const QString bg = storage::ReadPageSet("BACKGROUNDIMAGE", "VCH" + code, "?");
    Template t = ReadTemplate(code);
    t.backgroundImage = QStringLiteral("other.jpg");
    t.leftMargin = 9;
    TextLabel tooLong;
    // Only this label is invalid, yet the margin and background changes made above must not be
    // written either.
    tooLong.prefix = QString(300, u'x');  // longer than FCaption's 255 characters
    t.elements.append(tooLong);
    EXPECT_THROW(SaveTemplate(t), AppError);
    EXPECT_EQ(Dump(code), before);
    EXPECT_EQ(storage::ReadPageSet("BACKGROUNDIMAGE", "VCH" + code, "?"), bg);
}

TEST_P(TemplateStoreTest, PictureWithMissingFileIsNotSavedAndBackgroundStaysInItsFolder) {
    Template t;
    t.code = QStringLiteral("X");
    Picture p;
    p.fileName = dir_.file("gone.png");
    t.elements.append(p);
    SaveTemplate(t);
    // Only the page row is stored, because the picture with no file is not saved.
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FCode='X'"), 1);

    EXPECT_EQ(BackgroundImagePath("/data/images", "img1.jpg"), QStringLiteral("/data/images/img1.jpg"));
    // A name that climbs out of the folder, an absolute path or a blank name gives an empty path
    // instead of a joined one.
    EXPECT_TRUE(BackgroundImagePath("/data/images", "../qh_Tovana.db").isEmpty());
    EXPECT_TRUE(BackgroundImagePath("/data/images", "/etc/passwd").isEmpty());
    EXPECT_TRUE(BackgroundImagePath("/data/images", "  ").isEmpty());
}

// A template with every element kind and every option set away from its default, the kinds
// interleaved so that their stacking order shows. Only values that reading keeps: labels
// transparent, not pre-printed, no title.
Template EveryOptionTemplate(const QString& code, const QString& pictureFile) {
    Template t;
    t.code = code;
    t.leftMargin = 2.5;
    t.topMargin = 1.2345;
    t.rightMargin = 0.0001;
    t.bottomMargin = 12.75;
    t.copiesPerPage = 3;
    t.backgroundImage = QStringLiteral("img0000001.jpg");

    TextLabel l;
    l.left = 12, l.top = 34, l.width = 150, l.height = 20;
    l.prefix = QStringLiteral("收件人：");
    l.fml = QStringLiteral("收件人姓名");
    l.suffix = QStringLiteral("（先生）");
    l.pic = QStringLiteral("0.00");
    l.font = {QStringLiteral("黑体"), 0x00FF0000, -15, 15};
    l.autoSize = l.drawTop = l.drawLeft = l.drawBottom = l.drawRight = true;
    l.transparent = true;
    l.alignment = 2;
    l.layout = 1;
    l.followGrid = true;
    t.elements.append(l);

    Barcode b1;
    b1.left = 300, b1.top = 10, b1.width = 210, b1.height = 70;
    b1.fml = QStringLiteral("快递单号");
    b1.font = {QStringLiteral("Arial"), 255, -11, 1};
    b1.barCodeType = kEan13;
    b1.addCheckChar = true;
    b1.showCode = false;
    b1.tallGuardBars = true;
    t.elements.append(b1);

    DataGrid g;
    g.name = QStringLiteral("grid_101500123");
    g.left = 20, g.top = 200;
    g.titleRowHeight = 22, g.bodyRowHeight = 19, g.bodyRowCount = 0, g.columnsCount = 2;
    g.printGridLine = true;
    g.font = {QStringLiteral("宋体"), 0x000000FF, -13, 2};
    g.titleFont = {QStringLiteral("楷体"), 0x0000FF00, -16, 5};
    g.columns.append(Col(kGroupStart, "商品", "名称", "商品名称", 120));
    g.columns.append(Col(kGroupMember, "", "规格", "规格", 60));
    g.columns.append(Col(kDoubleTitle, "数量", "件", "数量", 40));
    GridColumn sum = Col(kSingleTitle, "", "金额", "金额", 60);
    sum.capAlign = 2, sum.pic = QStringLiteral("0.00"), sum.align = 1, sum.reqSum = true;
    g.columns.append(sum);
    t.elements.append(g);

    Picture p;
    p.left = 5, p.top = 6, p.width = 70, p.height = 80;
    p.fileName = pictureFile;
    p.transparent = p.autoSize = true;
    p.image = QImage(pictureFile);
    t.elements.append(p);

    TextLabel plain;
    plain.transparent = true;
    t.elements.append(plain);

    Barcode b2;
    b2.fml = QStringLiteral("'123");
    b2.barCodeType = kCode39;
    t.elements.append(b2);

    Barcode qr;
    qr.fml = QStringLiteral("快递单号");
    qr.barCodeType = kQrCode;
    qr.qrLevel = kQrLevelH;
    qr.left = 400, qr.top = 20, qr.width = qr.height = 120;
    t.elements.append(qr);

    // Ids run from 1 in element order, so the full comparison after reading also covers element
    // ids.
    for (qsizetype i = 0; i < t.elements.size(); ++i)
        SetElementId(t.elements[i], int(i) + 1);
    return t;
}

TEST_P(TemplateStoreTest, EveryKindAndOptionReadsBackAsSaved) {
    const QString png = dir_.file("stamp.png");
    QImage img(6, 3, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(png));
    const Template t = EveryOptionTemplate(QStringLiteral("EXPRESS_SIGN_USER_9"), png);
    // A valid template first, so any difference after the save comes from storage, not from a
    // refusal.
    EXPECT_TRUE(TemplateProblems(t).isEmpty()) << TemplateProblems(t).join(u'\n').toStdString();
    ASSERT_FALSE(t.elements.isEmpty());
    SaveTemplate(t);
    const Template back = ReadTemplate(t.code);
    EXPECT_EQ(back, t);
    // Spot checks that show which part differs when the comparison above fails.
    ASSERT_EQ(back.elements.size(), t.elements.size());
    for (qsizetype i = 0; i < t.elements.size(); ++i)
        EXPECT_EQ(back.elements[i].index(), t.elements[i].index()) << "stacking order at " << i;
    EXPECT_TRUE(std::get<Picture>(back.elements[3]).autoSize);
    // The QR code has a row kind of its own with its level in FPic and no options row, so a
    // reader that knows only the linear barcodes passes it by.
    QSqlQuery qr = storage::Select(
        db(), "select FFlag,FPic from ppvchfmt where FCode=? and FFlag like 'QR01_%'", {t.code});
    ASSERT_TRUE(qr.next());
    EXPECT_EQ(qr.value(1).toString(), "H");
    // No options row exists under the QR row's flag.
    EXPECT_TRUE(storage::Select(db(), "select 1 from ppvchfmt_BarCode where FFlag=?", {qr.value(0)}).next() ==
                false);
}

TEST_P(TemplateStoreTest, SaveRefusesWhatReadingWouldRefuseOrChange) {
    const QString code = QStringLiteral("EXPRESS_SIGN_USER_9");
    const QString png = dir_.file("stamp.png");
    ASSERT_TRUE(QImage(2, 2, QImage::Format_RGB32).save(png));
    SaveTemplate(EveryOptionTemplate(code, png));
    const QStringList before = Dump(code);

    // Element 2 is the grid and element 0 the label, following EveryOptionTemplate's order.
    auto grid = [](Template& t) -> DataGrid& { return std::get<DataGrid>(t.elements[2]); };
    auto label = [](Template& t) -> TextLabel& { return std::get<TextLabel>(t.elements[0]); };
    const struct {
        const char* what;
        std::function<void(Template&)> spoil;
    } cases[] = {
        {"grid name starting with a digit", [&](Template& t) { grid(t).name = QStringLiteral("1grid"); }},
        {"grid name with a space", [&](Template& t) { grid(t).name = QStringLiteral("grid 1"); }},
        {"two grids of one name in another case",
         [&](Template& t) {
             DataGrid other = grid(t);
             other.name = other.name.toUpper();
             t.elements.append(other);
         }},
        {"label alignment out of range", [&](Template& t) { label(t).alignment = 3; }},
        {"column kind out of range", [&](Template& t) { grid(t).columns[0].clmFlag = 4; }},
        {"upper caption with spaces", [&](Template& t) { grid(t).columns[1].auxCap = QStringLiteral(" x"); }},
        {"font style beyond the four bits", [&](Template& t) { label(t).font.style = 16; }},
        {"font name with spaces", [&](Template& t) { grid(t).titleFont.name = QStringLiteral("宋体 "); }},
        {"label left of the paper", [&](Template& t) { label(t).left = -1; }},
        {"prefix longer than its column", [&](Template& t) { label(t).prefix = QString(256, u'x'); }},
        {"barcode type unknown", [&](Template& t) { std::get<Barcode>(t.elements[1]).barCodeType = 11; }},
        {"QR level unknown", [&](Template& t) { std::get<Barcode>(t.elements.last()).qrLevel = 5; }},
        {"no copies per page", [&](Template& t) { t.copiesPerPage = 0; }},
    };
    // Each case spoils a fresh copy. Validation must report a problem, the save must throw, and
    // the dump must stay as saved.
    for (const auto& c : cases) {
        Template t = EveryOptionTemplate(code, png);
        c.spoil(t);
        EXPECT_FALSE(TemplateProblems(t).isEmpty()) << c.what;
        EXPECT_THROW(SaveTemplate(t), AppError) << c.what;
        EXPECT_EQ(Dump(code), before) << c.what;
    }
}

TEST_P(TemplateStoreTest, PageSetupIsWrittenApartFromTheLayoutAndReadsBack) {
    struct Case {
        PageSetup setup;
        int storedPaperCode;  // PAPERSIZE is written only for a side above 100
    };
    PageSetup custom;
    custom.printerName = QStringLiteral("Office");
    custom.paperWidth = 2300;
    custom.paperLength = 1270;
    custom.landscape = true;
    custom.autoPageMargin = false;
    PageSetup tiny;
    tiny.paperCode = 9;
    tiny.paperWidth = tiny.paperLength = 100;
    for (const Case& c : {Case{custom, 256}, Case{tiny, 9}}) {
        SCOPED_TRACE(c.setup.paperWidth);
        // PAPERSIZE is reset to 9 before each write, so the tiny case shows that 100-sided paper
        // leaves the stored code unchanged.
        storage::WritePageSet(QStringLiteral("PAPERSIZE"), QStringLiteral("VCHT1"), QStringLiteral("9"));
        WritePageSetup(QStringLiteral("t1"), c.setup);
        PageSetup expected = c.setup;
        expected.paperCode = c.storedPaperCode;
        // Custom 2300 by 1270 paper stores code 256, while the tiny case keeps the earlier 9.
        EXPECT_EQ(ReadPageSetup(QStringLiteral("T1")), expected);
    }
    // Saving the layout leaves the printer and paper alone.
    Template t;
    t.code = QStringLiteral("T1");
    SaveTemplate(t);
    // Width 100 from the last page-setup case survives, so saving the layout does not touch the
    // paper.
    EXPECT_EQ(ReadTemplate(QStringLiteral("t1")).pageSetup.paperWidth, 100);
}

// Runs every TEST_P above once for each engine this macro instantiates.
TOVANA_INSTANTIATE_ENGINES(TemplateStoreTest);

}  // namespace
}  // namespace tovana::templates
