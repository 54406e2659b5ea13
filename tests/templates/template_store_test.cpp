#include <gtest/gtest.h>

#include <QImage>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"
#include "templates/template_store.h"

namespace tovana::templates {
namespace {

class TemplateStoreTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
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

TEST_F(TemplateStoreTest, ReadsEveryRowKindWithItsRules) {
    const QString code = QStringLiteral("EXPRESS_SIGN_USER_3");
    const QString png = dir_.file("logo.png");
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));

    Row(code, "0",
        {{"FLeft", 5250000},
         {"FTop", 2500000},
         {"FWidth", 1},
         {"FHeight", 0},
         {"FBodyRowCount", -3},
         {"FCaption", "  圆通 "},
         {"FTransParent", "T"}});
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
    Row(code, "200000",
        {{"FCtrlName", "GRID_ 101"},
         {"FClmFlag", 7},
         {"FAlign", -1},
         {"FCapAlign", 9},
         {"FWidth", 200},
         {"FAuxCap", "  上 "},
         {"FCaption", "金额"},
         {"FReqSum", "y"}});
    Row(code, "200001", {{"FCtrlName", "no_such_grid"}, {"FWidth", 50}});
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
    Row(code, "IMG01_", {{"FFml", dir_.file("missing.jpg")}, {"FWidth", 10}});
    Row(code, "IMG01_",
        {{"FFml", png}, {"FTransParent", "T"}, {"FLeft", 3}, {"FWidth", 30}, {"FHeight", 30}});
    Row(code, "9", {{"FFml", "ignored"}});

    const Template t = ReadTemplate(QStringLiteral("express_sign_user_3"));
    EXPECT_EQ(t.code, code);
    EXPECT_EQ(t.title, QStringLiteral("圆通"));
    EXPECT_DOUBLE_EQ(t.leftMargin, 5.25);
    EXPECT_DOUBLE_EQ(t.topMargin, 2.5);
    EXPECT_DOUBLE_EQ(t.rightMargin, 0.0);  // 1 / 1 000 000 mm rounds away at four decimals
    EXPECT_EQ(t.copiesPerPage, 1);
    EXPECT_FALSE(t.prePrinted);
    ASSERT_EQ(t.elements.size(), 4);  // grid, label, picture, barcode (flag order)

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

    const auto& p = std::get<Picture>(t.elements[2]);
    EXPECT_EQ(p.fileName, png);
    EXPECT_TRUE(p.transparent);
    EXPECT_EQ(p.image.size(), QSize(4, 4));

    const auto& b = std::get<Barcode>(t.elements[3]);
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

TEST_F(TemplateStoreTest, EmptyTemplateAndGridSizes) {
    Template t = ReadTemplate(QStringLiteral("shipbill_sign_user_00"));
    EXPECT_TRUE(t.elements.isEmpty());
    EXPECT_EQ(t.copiesPerPage, 1);
    EXPECT_EQ(t.leftMargin, 0.0);
    EXPECT_TRUE(t.title.isEmpty());

    DataGrid g;
    EXPECT_EQ(g.Width(), 120);
    g.columns.append(Col(0, "", "", "", 200));
    EXPECT_EQ(g.Width(), 201);
    g.bodyRowCount = 0;
    EXPECT_EQ(g.Height(), 16);
    g.columns[0].auxCap = QStringLiteral("x");
    EXPECT_EQ(g.Height(), 32);
}

TEST_F(TemplateStoreTest, ReadRefusesBadGridNamesAndUndecodablePictures) {
    Row("A", "1", {{"FCtrlName", "1grid"}});
    EXPECT_THROW(ReadTemplate("a"), AppError);
    Row("B", "1", {{"FCtrlName", "g"}});
    Row("B", "1", {{"FCtrlName", "G"}});
    EXPECT_THROW(ReadTemplate("b"), AppError);
    const QString bad = dir_.file("bad.jpg");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    Row("C", "IMG01_", {{"FFml", bad}});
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
    b2.fml = QStringLiteral("'123");
    t.elements.append(b2);
    return t;
}

TEST_F(TemplateStoreTest, SaveInsertsThenUpdatesThePageRowAndRoundTrips) {
    const QString code = QStringLiteral("EXPRESS_SIGN_USER_7");
    SaveTemplate(SampleTemplate(code));
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7' AND FFlag='0'"), 1);
    const qint64 pageId = Count("SELECT id FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7' AND FFlag='0'");
    EXPECT_EQ(Count("SELECT FLeft FROM ppvchfmt WHERE FFlag='0'"), 2500000);
    EXPECT_EQ(Count("SELECT FTop FROM ppvchfmt WHERE FFlag='0'"), 1234500);
    EXPECT_EQ(Count("SELECT FCapAlign FROM ppvchfmt WHERE FFlag='1'"), 1);  // column sets 0 stored as 1
    // Barcodes are flagged by their position among all elements.
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt_BarCode WHERE FFlag IN ('L01_1','L01_3')"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FFlag IN ('200000','200001','200002')"), 3);
    storage::Exec(db(), "UPDATE ppvchfmt SET FCaption='标题' WHERE FFlag='0'");

    // Reading puts barcodes after labels (flag order), so the first save of a read
    // template renumbers them; from then on read -> save gives the same rows.
    Template t = ReadTemplate(code);
    EXPECT_EQ(t.backgroundImage, QStringLiteral("img0000001.jpg"));
    EXPECT_EQ(t.title, QStringLiteral("标题"));
    SaveTemplate(t);
    const QStringList first = Dump(code);
    t = ReadTemplate(code);
    SaveTemplate(t);
    EXPECT_EQ(Dump(code), first);
    EXPECT_EQ(Count("SELECT id FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7' AND FFlag='0'"), pageId);

    // Deleting every element leaves the page row and the background setting only.
    t.elements.clear();
    t.backgroundImage.clear();
    SaveTemplate(t);
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt_BarCode"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM pppgsets WHERE FCode='BACKGROUNDIMAGE' AND "
                    "FFlag='VCHEXPRESS_SIGN_USER_7' AND FValue=''"),
              1);
    EXPECT_EQ(Count("SELECT id FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_7' AND FFlag='0'"), pageId);
}

TEST_F(TemplateStoreTest, FailingSaveLeavesTheStoredTemplateAsBefore) {
    const QString code = QStringLiteral("SHIPBILL_SIGN_USER_00");
    SaveTemplate(SampleTemplate(code));
    const QStringList before = Dump(code);
    const QString bg = storage::ReadPageSet("BACKGROUNDIMAGE", "VCH" + code, "?");
    Template t = ReadTemplate(code);
    t.backgroundImage = QStringLiteral("other.jpg");
    t.leftMargin = 9;
    TextLabel tooLong;
    tooLong.prefix = QString(300, u'x');  // longer than FCaption's 255 characters
    t.elements.append(tooLong);
    EXPECT_THROW(SaveTemplate(t), AppError);
    EXPECT_EQ(Dump(code), before);
    EXPECT_EQ(storage::ReadPageSet("BACKGROUNDIMAGE", "VCH" + code, "?"), bg);
}

TEST_F(TemplateStoreTest, PictureWithMissingFileIsNotSavedAndBackgroundStaysInItsFolder) {
    Template t;
    t.code = QStringLiteral("X");
    Picture p;
    p.fileName = dir_.file("gone.png");
    t.elements.append(p);
    SaveTemplate(t);
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FCode='X'"), 1);

    EXPECT_EQ(BackgroundImagePath("/data/images", "img1.jpg"), QStringLiteral("/data/images/img1.jpg"));
    EXPECT_TRUE(BackgroundImagePath("/data/images", "../qh_Tovana.db").isEmpty());
    EXPECT_TRUE(BackgroundImagePath("/data/images", "/etc/passwd").isEmpty());
    EXPECT_TRUE(BackgroundImagePath("/data/images", "  ").isEmpty());
}

}  // namespace
}  // namespace tovana::templates
