// The bill window driven as a user would, against a fresh data folder with the seed database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <cmath>

#include "addressbook/address_book.h"
#include "addressbook/ui/recipient_window.h"
#include "app/engine_shell_fixture.h"
#include "app/ui/frozen_columns.h"
#include "app/ui/grid.h"
#include "app/ui/grid_footer.h"
#include "app/ui/window_ops.h"
#include "bills/ui/bill_window.h"
#include "common/app_paths.h"
#include "common/datetime_format.h"
#include "common/ini_file.h"
#include "print/preview_probe.h"
#include "print/print_job.h"
#include "print/ui/print_preview.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "templates/ui/library_window.h"

using namespace tovana;
using tovana::bills::ui::GoodsLineModel;
using tovana::bills::ui::TfrmBillList;

namespace {

class BillWindowTest : public test::EngineShellTest {
  protected:
    // The window's services over the test's data folder.
    bills::ui::BillWindowServices Services() const {
        bills::ui::BillWindowServices services;
        services.paths = paths_;
        return services;
    }

    void SetUp() override {
        EngineShellTest::SetUp();
        if (IsSkipped())
            return;
        Exec(
            "INSERT INTO qh_fromInfo(ID,fromName,fromAdd,fromMPhone,fromCity,isDefault) "
            "VALUES(1,'李四','杭州文一西路','13800001111','杭州',1)");
        // Printing goes into PDF files chosen through the file dialog helper.
        storage::WriteComSys("PrintToPdf", "1", "0");
    }
    static void Exec(const QString& sql, const QVariantList& values = {}) {
        storage::RunParamSql(sql, values);
        // Rows inserted with their own ids: what the window adds is numbered after them.
        if (sql.trimmed().startsWith(QLatin1String("insert"), Qt::CaseInsensitive))
            test::ContinueIdentities();
    }
    static qint64 Count(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = storage::OpenParamSql(sql, values);
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    static QVariant Value(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = storage::OpenParamSql(sql, values);
        return q.next() ? q.value(0) : QVariant();
    }
    // The rows as "a|b;c|d", whatever reads as a number without trailing zeros, NULL as an
    // empty text (alike on both engines).
    static QString Rows(const QString& sql, const QVariantList& values = {}) {
        QStringList rows;
        QSqlQuery q = storage::OpenParamSql(sql, values);
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c) {
                const QVariant v = q.value(c);
                bool number = false;
                const double d = v.toString().toDouble(&number);
                cells << (v.isNull() ? QString() : number ? QString::number(d) : v.toString());
            }
            rows << cells.join(u'|');
        }
        return rows.join(u';');
    }
    template <typename T = QLineEdit>
    static T* Child(TfrmBillList& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void Set(TfrmBillList& w, const char* name, const QString& text) { Child(w, name)->setText(text); }
    static void Click(TfrmBillList& w, const char* name) { Child<QPushButton>(w, name)->click(); }
    // Types a goods line into the grid model as the cell editors would.
    static void TypeLine(TfrmBillList& w, const QStringList& cells) {
        GoodsLineModel* m = w.goodsLines();
        const int row = m->appendLine();
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isNull())
                m->setData(m->index(row, c + 1), cells[c]);
    }
    void DuplicateSettings(const QString& enabled, const QString& days) const {
        WriteIni(paths_.formIniFile("TfrmMain"), "sysPar", {"NearDayRepeat", "NearDayRepeatDays"},
                 {enabled, days});
    }
    static void Screenshot(QWidget* w, const QString& name, QSize size = QSize(1280, 860)) {
        w->resize(size);
        w->show();
        QApplication::processEvents();
        QDir().mkpath(TOVANA_BINARY_DIR "/screenshots");
        w->grab().save(TOVANA_BINARY_DIR "/screenshots/" + name + ".png");
    }
    QString PdfPath(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    // The text of a PDF file as pdftotext reads it.
    static QString PdfText(const QString& file) {
        QProcess p;
        p.start("pdftotext", {"-layout", file, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TOVANA_INSTANTIATE_ENGINES(BillWindowTest);

// ---- entry tab -----------------------------------------------------------------------------

TEST_P(BillWindowTest, NewWindowStartsANewBillWithTheDefaultsAndCannotBeClosed) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    EXPECT_EQ(w.objectName(), "TfrmBillList");
    EXPECT_EQ(w.windowTitle(), "单据管理打印");
    EXPECT_EQ(w.tabs()->tabText(0), "浏览");
    EXPECT_EQ(w.tabs()->tabText(1), "录入");
    EXPECT_EQ(w.tabs()->currentIndex(), 1);
    EXPECT_EQ(w.currentBillId(), "0");
    EXPECT_TRUE(ParseDateTime(Child(w, "dtEhSaleDate")->text()).has_value());
    EXPECT_EQ(Child(w, "NumEhPostage")->text(), "0");
    EXPECT_EQ(Child(w, "LEExpressNo")->maxLength(), 20);
    EXPECT_EQ(Child(w, "LEBuyerComment")->maxLength(), 500);
    EXPECT_EQ(Child(w, "LECopies")->text(), "1");
    // The seed's default template (中通, company 3) and the default sender are selected.
    EXPECT_EQ(ui::ComboValue(Child<QComboBox>(w, "cbxEhPrintFormat"), "k"), "3");
    EXPECT_EQ(ui::ComboValue(Child<QComboBox>(w, "cbxEhFromInfo"), "k"), "1");
    EXPECT_EQ(w.expressCompanyId(), 3);
    // Without a name or address the waybill cannot be printed; without lines no delivery note.
    EXPECT_FALSE(Child<QPushButton>(w, "btnPrint")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "btnPrintShipBill")->isEnabled());
    Set(w, "LEAdd", "  深圳  ");
    EXPECT_TRUE(Child<QPushButton>(w, "btnPrint")->isEnabled());
    // The flag pictures are installed; an empty memo shows picture 0 and hides the copy button.
    EXPECT_TRUE(QFile::exists(paths_.imagesPath + "op_memo_0.jpg"));
    EXPECT_TRUE(QFile::exists(paths_.imagesPath + "op_memo_1.jpg"));
    EXPECT_FALSE(Child<QLabel>(w, "imgFlagMemo")->pixmap().isNull());
    EXPECT_TRUE(Child<QPushButton>(w, "btnCopyFlagMemo")->isHidden());
    w.showFlagMemo("红旗：送小礼品");
    EXPECT_EQ(Child<QLabel>(w, "imgFlagMemo")->toolTip(), "红旗：送小礼品");
    EXPECT_FALSE(Child<QPushButton>(w, "btnCopyFlagMemo")->isHidden());

    QCloseEvent close;
    QApplication::sendEvent(&w, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, SaveRefusesInOrderAndFocusesTheField) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    w.show();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString message;
        const char* focus;
    };
    const std::vector<Case> cases = {
        {"neither nickname nor name", [&] { Set(w, "LEName", "  "); }, "“客户网名”和“姓名”至少要填入一项！",
         "LEName"},
        {"no sender",
         [&] {
             Set(w, "LEClientID", "buyer1");
             Child<QComboBox>(w, "cbxEhFromInfo")->setCurrentIndex(-1);
         },
         "请选择一个发件地址！", nullptr},
        {"no template",
         [&] {
             Child<QComboBox>(w, "cbxEhFromInfo")->setCurrentIndex(0);
             Child<QComboBox>(w, "cbxEhPrintFormat")->setCurrentIndex(-1);
         },
         "请选择一种快递面单！", nullptr},
        {"blank deal time",
         [&] {
             Child<QComboBox>(w, "cbxEhPrintFormat")->setCurrentIndex(0);
             Set(w, "dtEhSaleDate", "");
         },
         "请输入成交时间!", nullptr},
        {"bad deal time", [&] { Set(w, "dtEhSaleDate", "2026-13-40"); }, "您输入的成交时间不正确!", nullptr},
    };
    for (const Case& c : cases) {
        c.prepare();
        const int before = boxes.count();
        Click(w, "btnSave");
        ASSERT_EQ(boxes.count(), before + 1) << c.what;
        EXPECT_EQ(boxes.last().text, c.message) << c.what;
        EXPECT_EQ(Count("select count(*) from qh_expressList"), 0) << c.what;
        if (c.focus) {
            EXPECT_EQ(w.focusWidget(), Child(w, c.focus)) << c.what;
        }
    }
    // A nickname alone is enough.
    Set(w, "dtEhSaleDate", "2026-12-1 9:30");
    Click(w, "btnSave");
    EXPECT_EQ(boxes.count(), 5);
    EXPECT_EQ(Count("select count(*) from qh_expressList where clientID='buyer1' and toName=''"), 1);
    EXPECT_EQ(Value("select FDate from qh_expressList").toString(), "2026-12-01 09:30:00");
}

TEST_P(BillWindowTest, SavingInsertsOnceLinksLinesAndComputesTotals) {
    test::BoxRecorder boxes;
    DuplicateSettings("0", "");
    TfrmBillList w(nullptr, {}, Services());
    Set(w, "LEName", "  王五  ");
    Set(w, "LEAdd", "深圳市南山区");
    Set(w, "LEExpressNo", " ZT100 ");
    // 2 × 10.5 − 1 = 20; texts pasted with line breaks are stored without them.
    TypeLine(w, {"T-1", "A01", "牛仔\r\n裤", "蓝\n色", "10.5", "2", "1"});
    TypeLine(w, {QString(), QString(), "T恤", QString(), "30", "1", "0"});
    EXPECT_EQ(w.goodsLines()->lines().at(0).money, 20);
    EXPECT_EQ(w.goodsFooterText(GoodsLineModel::SeqNum), "2");
    EXPECT_EQ(w.goodsFooterText(GoodsLineModel::Amount), "3");
    EXPECT_EQ(w.goodsFooterText(GoodsLineModel::Money), "50");
    EXPECT_TRUE(Child<QPushButton>(w, "btnPrintShipBill")->isEnabled());
    // A bad number is refused by the cell.
    EXPECT_FALSE(w.goodsLines()->setData(w.goodsLines()->index(0, GoodsLineModel::Price), "abc"));

    Click(w, "btnSave");
    ASSERT_EQ(boxes.count(), 0) << boxes.last().text.toStdString();
    const qint64 id = w.currentBillId().toLongLong();
    ASSERT_GT(id, 0);
    EXPECT_TRUE(w.listNeedsRefresh());
    EXPECT_EQ(Rows("select toName,FNo,TotalAmount,TotalMoney,Printed,shipType from qh_expressList where ID=?",
                   {id}),
              "王五|ZT100|3|50|0|3");
    EXPECT_EQ(Rows("select GoodsName,SPEC,FMoney,SeqNum from qh_expressDetail where ListID=? order by SeqNum",
                   {id}),
              "牛仔裤|蓝色|20|1;T恤||30|2");

    // Saving again updates: one bill, two lines; a typed 0 is stored as 0.
    Set(w, "numEhTotalMoney", "0");
    Click(w, "btnSave");
    Click(w, "btnSave");
    EXPECT_EQ(Count("select count(*) from qh_expressList"), 1);
    EXPECT_EQ(Count("select count(*) from qh_expressDetail"), 2);
    EXPECT_EQ(Value("select TotalMoney from qh_expressList").toDouble(), 0);
    // Deleting a line and emptying 实收金额 stores the remaining line sum.
    w.goodsLines()->removeLine(0);
    Set(w, "numEhTotalMoney", "");
    Click(w, "btnSave");
    EXPECT_EQ(Count("select count(*) from qh_expressDetail"), 1);
    EXPECT_EQ(Value("select TotalMoney from qh_expressList").toDouble(), 30);
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, DuplicateRecipientQuestion) {
    Exec(
        "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,clientID,toName) VALUES "
        "(1,3,3,'X1',?,1,'old_buyer','张三')",
        {ToDbDateTime(QDateTime::currentDateTime().addDays(-8))});
    struct Case {
        QString enabled, days, name;
        QMessageBox::StandardButton answer;
        bool asked;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"1", "0", "张三", QMessageBox::No, true, false},    // days 0: any earlier bill counts
        {"1", "0", "张三", QMessageBox::Yes, true, true},    // Yes saves
        {"1", "7", "张三", QMessageBox::No, false, true},    // eight days ago is outside 7 days
        {"1", "abc", "张三", QMessageBox::No, true, false},  // not a number counts as 0
        {"0", "0", "张三", QMessageBox::No, false, true},    // the check is off
        {"1", "0", "李雷", QMessageBox::No, false, true},    // another recipient
    };
    for (const Case& c : cases) {
        DuplicateSettings(c.enabled, c.days);
        Exec("delete from qh_expressList where ID<>1");
        test::BoxRecorder boxes;
        boxes.answer(c.answer);
        TfrmBillList w(nullptr, {}, Services());
        Set(w, "LEName", c.name);
        Click(w, "btnSave");
        const QString tag = c.enabled + "/" + c.days + "/" + c.name;
        EXPECT_EQ(boxes.count() == 1, c.asked) << tag.toStdString();
        if (c.asked) {
            EXPECT_EQ(boxes.last().caption, "询问");
            EXPECT_TRUE(
                boxes.last().text.startsWith(c.days == "7" ? "在最近的7天时间里，" : "在以前的单据中，"));
            EXPECT_TRUE(boxes.last().text.contains("姓名为[张三]"));
        }
        EXPECT_EQ(Count("select count(*) from qh_expressList"), c.saved ? 2 : 1) << tag.toStdString();
        // Saving the stored bill again never asks about the bill itself.
        if (c.saved && c.name == "李雷") {
            Click(w, "btnSave");
            EXPECT_EQ(boxes.count(), 0);
        }
    }
}

TEST_P(BillWindowTest, LoadPriorNextAndNewBill) {
    test::BoxRecorder boxes;
    Exec(
        "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,clientID,toName,toAdd,Postage,"
        "TotalMoney,FlagMemo) VALUES (5,1,1,'SF9','2026-11-30 08:00:00',1,'b5','甲','北京',12,99.5,'旗'),"
        "(9,2,2,'YT1','2026-12-01 10:00:00',7,'b9','乙','上海',0,0,'')");
    Exec(
        "INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName,Amount,Price,FMoney) VALUES "
        "(5,1,'帽子',1,99.5,99.5)");
    Exec("INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName) VALUES (0,1,'孤儿')");
    TfrmBillList w(nullptr, {}, Services());
    // The new bill removed the lines of an abandoned new bill.
    EXPECT_EQ(Count("select count(*) from qh_expressDetail where ListID=0"), 0);

    Click(w, "btnNext");  // from a new bill: the first bill
    EXPECT_EQ(w.currentBillId(), "5");
    EXPECT_EQ(Child(w, "LEExpressNo")->text(), "SF9");  // the stored number, not a proposal
    EXPECT_EQ(Child(w, "LEName")->text(), "甲");
    EXPECT_EQ(Child(w, "NumEhPostage")->text(), "12");
    EXPECT_EQ(Child(w, "numEhTotalMoney")->text(), "99.5");
    EXPECT_EQ(ui::ComboValue(Child<QComboBox>(w, "cbxEhPrintFormat"), "k"), "1");
    EXPECT_EQ(w.expressCompanyId(), 1);
    EXPECT_EQ(w.flagMemo(), "旗");
    EXPECT_EQ(w.goodsLines()->rowCount(), 1);
    Click(w, "btnNext");
    EXPECT_EQ(w.currentBillId(), "9");
    // Sender 7 does not exist: no selection.
    EXPECT_EQ(Child<QComboBox>(w, "cbxEhFromInfo")->currentIndex(), -1);
    EXPECT_EQ(w.goodsLines()->rowCount(), 0);
    Click(w, "btnNext");  // nothing after 9
    EXPECT_EQ(w.currentBillId(), "9");
    EXPECT_FALSE(Child<QPushButton>(w, "btnNext")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "btnPrior")->isEnabled());
    Click(w, "btnPrior");
    EXPECT_EQ(w.currentBillId(), "5");
    EXPECT_TRUE(Child<QPushButton>(w, "btnNext")->isEnabled());

    // A new bill keeps the template of the previous one and proposes its company's next number.
    Click(w, "btnNew");
    EXPECT_EQ(w.currentBillId(), "0");
    EXPECT_EQ(ui::ComboValue(Child<QComboBox>(w, "cbxEhPrintFormat"), "k"), "1");
    EXPECT_EQ(Child(w, "LEExpressNo")->text(), "SF10");
    EXPECT_TRUE(Child(w, "LEName")->text().isEmpty());
    EXPECT_FALSE(Child<QPushButton>(w, "btnPrior")->isEnabled());
    EXPECT_EQ(w.goodsLines()->rowCount(), 0);
    // Another template proposes the number of its own company (none stored for company 3).
    Child<QComboBox>(w, "cbxEhPrintFormat")->setCurrentIndex(1);  // 圆通, company 2
    EXPECT_EQ(w.expressCompanyId(), 2);
    EXPECT_EQ(Child(w, "LEExpressNo")->text(), "YT2");
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, NumberingModesThroughTheTemplateSelector) {
    test::BoxRecorder boxes;
    Exec(
        "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,toName) VALUES "
        "(1,1,1,'10','2026-11-30 08:00:00',1,'a'),(2,1,1,'9','2026-11-30 08:00:00',1,'b'),"
        "(3,1,1,'0099','2026-11-30 08:00:00',1,'c')");
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    struct Case {
        QString mode;
        QString expected;
    };
    for (const Case& c : std::vector<Case>{{"0", "10"}, {"1", "0100"}, {"2", ""}, {"3", today + "0001"}}) {
        storage::WriteComSys("BILLNONEWTYPE", c.mode, "0");
        TfrmBillList w(nullptr, {}, Services());
        Set(w, "LEExpressNo", "");
        Child<QComboBox>(w, "cbxEhPrintFormat")->setCurrentIndex(0);  // 顺丰, company 1
        EXPECT_EQ(Child(w, "LEExpressNo")->text(), c.expected) << c.mode.toStdString();
    }
    EXPECT_EQ(boxes.count(), 0);
}

// Choosing another template proposes a number only in place of a blank one or of the
// program's own proposal nobody touched; a number the seller typed stays and is saved.
TEST_P(BillWindowTest, ChoosingAnotherTemplateKeepsATypedNumber) {
    test::BoxRecorder boxes;
    DuplicateSettings("0", "");
    Exec(
        "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,toName) VALUES "
        "(5,1,1,'SF9','2026-11-30 08:00:00',1,'甲'),(6,3,3,'731234567891','2026-11-30 09:00:00',1,'乙'),"
        "(7,1,1,'SF20','2026-11-30 10:00:00',1,'丙')");
    TfrmBillList w(nullptr, {}, Services());
    auto* templates = Child<QComboBox>(w, "cbxEhPrintFormat");
    const int thermal = templates->findText("热敏面单76×130", Qt::MatchContains);
    ASSERT_GE(thermal, 0);
    w.loadBill("5");
    Set(w, "LEExpressNo", "790000000001");
    templates->setCurrentIndex(thermal);
    EXPECT_EQ(w.expressCompanyId(), 3);
    EXPECT_EQ(Child(w, "LEExpressNo")->text(), "790000000001");
    Click(w, "btnSave");
    EXPECT_EQ(Value("select FNo from qh_expressList where ID=5").toString(), "790000000001");
    EXPECT_EQ(Value("select EPF from qh_expressList where ID=5").toInt(), 5);

    // A blank number takes the proposal, and that proposal, untouched, gives way to the next
    // template's.
    Set(w, "LEExpressNo", "");
    templates->setCurrentIndex(templates->findText("中通", Qt::MatchContains));
    EXPECT_EQ(Child(w, "LEExpressNo")->text(), "790000000002");
    templates->setCurrentIndex(templates->findText("顺丰", Qt::MatchContains));
    EXPECT_EQ(Child(w, "LEExpressNo")->text(), "SF21");
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, KeysOfTheGoodsGrid) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    w.show();
    QTableView* grid = w.goodsGrid();
    // Insert starts a line on "订单编号".
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(w.goodsLines()->rowCount(), 1);
    EXPECT_EQ(grid->currentIndex().column(), GoodsLineModel::OrderId);
    // Enter moves to the next column; from the last column of the last line it starts a line.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().column(), GoodsLineModel::ArtNo);
    grid->setCurrentIndex(w.goodsLines()->index(0, GoodsLineModel::Money));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(w.goodsLines()->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    // Down on a blank last line adds nothing.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(w.goodsLines()->rowCount(), 2);
    // Copy and new copies the current line as a new unsaved line.
    w.goodsLines()->setData(w.goodsLines()->index(0, GoodsLineModel::GoodsName), "帽子");
    grid->setCurrentIndex(w.goodsLines()->index(0, GoodsLineModel::GoodsName));
    w.findChild<QAction*>("nCopyAndNew")->trigger();
    ASSERT_EQ(w.goodsLines()->rowCount(), 3);
    EXPECT_EQ(w.goodsLines()->lines().at(2).goodsName, "帽子");
    EXPECT_EQ(w.goodsLines()->lines().at(2).id, 0);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    grid->setCurrentIndex(w.goodsLines()->index(2, GoodsLineModel::GoodsName));
    w.findChild<QAction*>("nCopyText")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "帽子");
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, GoodsGridLayoutIsKeptInTheWindowSettings) {
    {
        TfrmBillList w(nullptr, {}, Services());
        w.goodsGrid()->setColumnWidth(GoodsLineModel::GoodsName, 333);
    }
    EXPECT_TRUE(QFile::exists(paths_.formIniFile("TfrmBillList")));
    TfrmBillList again(nullptr, {}, Services());
    EXPECT_EQ(again.goodsGrid()->columnWidth(GoodsLineModel::GoodsName), 333);
}

// ---- printing from the entry tab ------------------------------------------------------------

TEST_P(BillWindowTest, PrintingANewBillSavesItSetsPrintedAndAsksBeforeASecondPrint) {
    test::BoxRecorder boxes;
    test::FileChooser files;
    DuplicateSettings("0", "");
    TfrmBillList w(nullptr, {}, Services());
    Set(w, "LEName", "王五");
    Set(w, "LEAdd", "深圳市南山区科技园");
    Set(w, "LEExpressNo", "ZT100");
    TypeLine(w, {"T-1", "A01", "牛仔裤", "蓝色", "10.5", "2", "1"});
    const QString first = PdfPath("waybill.pdf");
    files.choose(first);
    Click(w, "btnPrint");
    ASSERT_EQ(boxes.count(), 0) << boxes.last().text.toStdString();
    const qint64 id = w.currentBillId().toLongLong();
    ASSERT_GT(id, 0);
    ASSERT_TRUE(QFile::exists(first));
    QFile pdf(first);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // The seed waybill template printed the values of the controls.
    const QString text = PdfText(first);
    for (const char* expected : {"王五", "深圳市南山区科技园", "李四", "中通快递", "ZT100"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_EQ(Value("select Printed from qh_expressList where ID=?", {id}).toInt(), 1);
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_TRUE(files.requests()[0].filter.contains("*.pdf"));

    // Printed already: No stops before the file dialog; Yes prints, the flag stays.
    boxes.answer(QMessageBox::No);
    Click(w, "btnPrint");
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, "该快递单已打印过，确认要再次打印吗？");
    EXPECT_EQ(files.requests().size(), 1);
    boxes.answer(QMessageBox::Yes);
    files.choose(PdfPath("again.pdf"));
    Click(w, "btnPrint");
    EXPECT_EQ(boxes.count(), 2);
    EXPECT_TRUE(QFile::exists(PdfPath("again.pdf")));
    EXPECT_EQ(Count("select count(*) from qh_expressList"), 1);

    // Cancelling the file dialog prints nothing and says nothing.
    Exec("update qh_expressList set Printed=0");
    files.choose(QString());
    Click(w, "btnPrint");
    EXPECT_EQ(boxes.count(), 2);
    EXPECT_EQ(Value("select Printed from qh_expressList").toInt(), 0);
}

// The seller takes a while to answer the file dialog, longer than the half second after
// which drawn pages show progress and than the four seconds after which a progress dialog
// made in advance shows itself: nothing covers the dialog, and the answer prints the file.
TEST_P(BillWindowTest, ASlowAnswerToTheFileDialogIsNotCoveredByTheProgressWindow) {
    test::BoxRecorder boxes;
    test::FileChooser files;
    files.answerAfter(4500);
    DuplicateSettings("0", "");
    TfrmBillList w(nullptr, {}, Services());
    w.show();
    Set(w, "LEName", "王五");
    Set(w, "LEExpressNo", "ZT101");
    const QString file = PdfPath("slow.pdf");
    files.choose(file);
    Click(w, "btnPrint");
    ASSERT_EQ(boxes.count(), 0) << boxes.last().text.toStdString();
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_TRUE(files.requests()[0].inFront);
    EXPECT_FALSE(files.requests()[0].otherVisibleWindows.contains("dlgPrintProgress"))
        << files.requests()[0].otherVisibleWindows.join(", ").toStdString();
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains("ZT101")) << text.toStdString();
    // The job is over: no progress window stays behind.
    QApplication::processEvents();
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top->objectName() == "dlgPrintProgress");
}

TEST_P(BillWindowTest, DeliveryNoteCopiesAndBoundPrinting) {
    test::BoxRecorder boxes;
    test::FileChooser files;
    DuplicateSettings("0", "");
    TfrmBillList w(nullptr, {}, Services());
    Set(w, "LEName", "王五");
    Set(w, "LEExpressNo", "ZT1234567890");
    TypeLine(w, {"T-1", "A01", "牛仔裤", "蓝色", "10.5", "2", "1"});
    for (const char* bad : {"0", "-1", "abc", ""}) {
        Set(w, "LECopies", bad);
        Click(w, "btnPrintShipBill");
        ASSERT_GE(boxes.count(), 1);
        EXPECT_EQ(boxes.last().text, "份数输入不正确！") << bad;
    }
    const int refused = boxes.count();
    EXPECT_EQ(files.requests().size(), 0);
    // The delivery note prints without saving the bill.
    Set(w, "LECopies", "3");
    files.choose(PdfPath("note.pdf"));
    Click(w, "btnPrintShipBill");
    EXPECT_EQ(boxes.count(), refused);
    EXPECT_TRUE(PdfText(PdfPath("note.pdf")).contains("牛仔裤"));
    EXPECT_EQ(PdfText(PdfPath("note.pdf")).count("牛仔裤"), 3);  // three copies
    // 实收金额 is still empty: its capitals print nothing rather than an error.
    EXPECT_FALSE(PdfText(PdfPath("note.pdf")).contains("#"));
    EXPECT_EQ(Count("select count(*) from qh_expressList"), 0);

    // With "ExpressShipBillBindPrint" one click prints the waybill and then the delivery note.
    storage::WriteComSys("ExpressShipBillBindPrint", "1", "0");
    Set(w, "LECopies", "1");
    files.choose(PdfPath("bound-waybill.pdf"));
    files.choose(PdfPath("bound-note.pdf"));
    Click(w, "btnPrint");
    EXPECT_EQ(boxes.count(), refused);
    EXPECT_TRUE(QFile::exists(PdfPath("bound-waybill.pdf")));
    EXPECT_TRUE(QFile::exists(PdfPath("bound-note.pdf")));
    // The proposed file names say what the files hold.
    EXPECT_EQ(files.requests().at(0).proposedName, "发货单_ZT1234567890.pdf");
    EXPECT_EQ(files.requests().at(1).proposedName, "快递单_ZT1234567890.pdf");
    EXPECT_EQ(files.requests().at(2).proposedName, "发货单_ZT1234567890.pdf");
}

TEST_P(BillWindowTest, PreviewInPdfModeNeedsNoPrinter) {
    // "打印时输出为PDF文件（不使用打印机）" is ticked (fixture); this machine may have no printer.
    test::BoxRecorder boxes;
    test::FileChooser files;
    bills::ui::BillWindowServices services = Services();
    services.printWindows.preview = &print::ui::ShowJobPreview;
    TfrmBillList w(nullptr, {}, services);
    Set(w, "LEName", "王五");
    Set(w, "LEExpressNo", "ZT1234567890");
    TypeLine(w, {"T-1", "A01", "牛仔裤", "蓝色", "10.5", "2", "1"});
    for (const char* button : {"btnPreview", "BitBtn1"}) {
        SCOPED_TRACE(button);
        test::PreviewProbe probe;
        probe.arm([button](print::ui::PrintPreview* preview) {
            Screenshot(preview, QStringLiteral("preview_pdf_mode_") + QString::fromLatin1(button),
                       QSize(900, 700));
            // Its print button (the last of the tool bar) saves the PDF file.
            preview->findChild<QToolBar*>()->actions().last()->trigger();
        });
        // The waybill's file dialog is cancelled (nothing is written), the note's is answered.
        const bool note = QByteArray(button) == "BitBtn1";
        files.choose(note ? PdfPath("note.pdf") : QString());
        Click(w, button);
        EXPECT_EQ(boxes.count(), 0) << (boxes.count() ? boxes.last().text.toStdString() : std::string());
        EXPECT_EQ(probe.pages, 1);
        EXPECT_TRUE(probe.pdf);
    }
    ASSERT_EQ(files.requests().size(), 2);
    EXPECT_EQ(files.requests().at(0).proposedName, "快递单_ZT1234567890.pdf");
    EXPECT_EQ(files.requests().at(1).proposedName, "发货单_ZT1234567890.pdf");
    EXPECT_EQ(QDir(dir_.path()).entryList({"*.pdf"}), QStringList{"note.pdf"});
    EXPECT_TRUE(PdfText(PdfPath("note.pdf")).contains("牛仔裤"));
    // Previewing does not save the bill.
    EXPECT_EQ(Count("select count(*) from qh_expressList"), 0);
}

TEST_P(BillWindowTest, PrintsTheBillOnScreenWithMoreThan500GoodsLines) {
    test::BoxRecorder boxes;
    test::FileChooser files;
    DuplicateSettings("0", "");
    TfrmBillList w(nullptr, {}, Services());
    Set(w, "LEName", "王五");
    for (int i = 1; i <= 600; ++i)
        TypeLine(w, {QString(), QString(), QStringLiteral("商品%1").arg(i), QString(), "2.5", "2"});
    files.choose(PdfPath("long-note.pdf"));
    Click(w, "btnPrintShipBill");
    EXPECT_EQ(boxes.count(), 0) << (boxes.count() ? boxes.last().text.toStdString() : std::string());
    const QString text = PdfText(PdfPath("long-note.pdf"));
    for (const char* name : {"商品1", "商品300", "商品600"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
    EXPECT_EQ(Count("select count(*) from qh_expressList"), 0);  // printed without saving
}

TEST_P(BillWindowTest, ManagerOpensTheTemplateLibraryAndTheChoicesFollowItsChanges) {
    test::BoxRecorder boxes;
    // In the library: design template 3, copy template 1, hide template 2, close.
    QStringList designed;
    bills::ui::BillWindowServices services = Services();
    services.printWindows.design = [&](const print::DesignRequest& r) { designed << r.templateCode; };
    TfrmBillList w(nullptr, {}, services);
    auto* combo = Child<tovana::ui::KeyedComboBox>(w, "cbxEhPrintFormat");
    combo->setCurrentIndex(combo->keyItems().indexOf("1"));
    bool opened = false;
    QTimer::singleShot(0, [&] {
        using tovana::templates::ui::LibraryModel;
        auto* lib = qobject_cast<tovana::templates::ui::TfrmEPFList*>(QApplication::activeModalWidget());
        opened = lib != nullptr;
        if (!lib)
            return;
        lib->grid()->setCurrentIndex(lib->model()->index(lib->model()->rowOf(3), 0));
        lib->btnDesign()->click();
        lib->setAskName([](QWidget*) { return std::optional<QString>(QStringLiteral("顺丰副本")); });
        lib->grid()->setCurrentIndex(lib->model()->index(lib->model()->rowOf(1), 0));
        lib->actCopy()->trigger();
        lib->model()->setData(lib->model()->index(lib->model()->rowOf(2), LibraryModel::Hide), Qt::Checked,
                              Qt::CheckStateRole);
        lib->post();
        lib->reject();
    });
    Click(w, "btnManager");
    EXPECT_TRUE(opened);
    EXPECT_EQ(designed, QStringList{"express_sign_user_3"});
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(combo->displayItems(), (QStringList{"顺丰速运快递单", "中通快递快递单", "热敏面单100×150",
                                                  "热敏面单76×130", "顺丰副本"}));
    EXPECT_EQ(tovana::ui::ComboValue(combo, "k"), "1");  // the chosen template stays chosen
}

TEST_P(BillWindowTest, ReplacingAnEditedBillAsksToSaveIt) {
    DuplicateSettings("0", "");
    Exec(
        "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,toName) VALUES "
        "(5,3,3,'ZT5','2026-11-30 08:00:00',1,'甲'),(9,3,3,'ZT9','2026-12-01 10:00:00',1,'乙')");
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    // An untouched new bill is replaced without a word.
    Click(w, "btnNew");
    w.stepToBill(true);
    EXPECT_EQ(w.currentBillId(), "5");
    EXPECT_EQ(boxes.count(), 0);

    struct Case {
        const char* action;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"新增", [&] { Click(w, "btnNew"); }},
        {"上一张", [&] { w.stepToBill(false); }},
        {"关闭", [&] { EXPECT_FALSE(w.queryClose()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        w.loadBill("9");
        Set(w, "LEAdd", "改过的地址");
        // Cancel: the edited bill stays as it is.
        boxes.answer(QMessageBox::Cancel);
        c.run();
        ASSERT_GE(boxes.count(), 1);
        EXPECT_EQ(boxes.last().text, "当前单据已修改，是否保存？");
        EXPECT_EQ(boxes.last().caption, "询问");
        EXPECT_EQ(boxes.last().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(w.currentBillId(), "9");
        EXPECT_EQ(Child(w, "LEAdd")->text(), "改过的地址");
        EXPECT_TRUE(Value("select toAdd from qh_expressList where ID=9").toString().isEmpty());
    }
    // No drops the input; Yes stores it first.
    boxes.answer(QMessageBox::No);
    w.stepToBill(false);
    EXPECT_EQ(w.currentBillId(), "5");
    EXPECT_TRUE(Value("select toAdd from qh_expressList where ID=9").toString().isEmpty());
    Set(w, "LEAdd", "北京");
    boxes.answer(QMessageBox::Yes);
    Click(w, "btnNew");
    EXPECT_EQ(w.currentBillId(), "0");
    EXPECT_EQ(Value("select toAdd from qh_expressList where ID=5").toString(), "北京");
    // An edited goods line counts as unsaved input too.
    w.loadBill("5");
    TypeLine(w, {"", "", "帽子"});
    boxes.answer(QMessageBox::Yes);
    EXPECT_TRUE(w.queryClose());
    EXPECT_EQ(Count("select count(*) from qh_expressDetail where ListID=5"), 1);
    EXPECT_FALSE(w.isModified());
    EXPECT_TRUE(w.queryClose());
}

TEST_P(BillWindowTest, ReprintingAnUnchangedBillNeitherSavesNorAsksAboutDuplicates) {
    DuplicateSettings("1", "0");
    Exec(
        "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,toName) VALUES "
        "(5,3,3,'ZT5','2026-11-30 08:00:00',1,'甲'),(9,3,3,'ZT9','2026-12-01 10:00:00',1,'甲')");
    test::BoxRecorder boxes;
    test::FileChooser files;
    TfrmBillList w(nullptr, {}, Services());
    w.loadBill("9");
    files.choose(PdfPath("first.pdf"));
    Click(w, "btnPrint");
    EXPECT_EQ(boxes.count(), 0);  // no "在以前的单据中…" about bill 5
    EXPECT_TRUE(QFile::exists(PdfPath("first.pdf")));
    EXPECT_EQ(Value("select Printed from qh_expressList where ID=9").toInt(), 1);
    // A changed bill is saved before it prints, with the question.
    Set(w, "LEAdd", "深圳");
    boxes.answer(QMessageBox::Yes);  // the duplicate question
    boxes.answer(QMessageBox::Yes);  // printed before: print again
    files.choose(PdfPath("second.pdf"));
    Click(w, "btnPrint");
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("在以前的单据中，"));
    EXPECT_EQ(Value("select toAdd from qh_expressList where ID=9").toString(), "深圳");
}

TEST_P(BillWindowTest, TheListFitsItsColumnsWhenFirstFilledAndShowsPrintedBills) {
    DuplicateSettings("0", "");
    test::BoxRecorder boxes;
    test::FileChooser files;
    TfrmBillList w(nullptr, {}, Services());
    auto* m = w.listModel();
    ASSERT_EQ(m->rowCount(), 0);
    const int fnoColumn = m->fieldIndex("FNo");
    Set(w, "LEName", "王五");
    Set(w, "LEExpressNo", "SF1234567890123456");
    files.choose(PdfPath("w.pdf"));
    Click(w, "btnPrint");  // saves and prints
    ASSERT_EQ(boxes.count(), 0);
    w.tabs()->setCurrentIndex(0);
    ASSERT_EQ(m->rowCount(), 1);
    const QFontMetrics fm(w.listGrid()->font());
    EXPECT_GE(w.listGrid()->columnWidth(fnoColumn), fm.horizontalAdvance("SF1234567890123456"));
    EXPECT_EQ(m->index(0, m->fieldIndex("Printed")).data().toString(), "√");
    // Printed again from the entry tab after the list was shown: the mark follows.
    Exec("update qh_expressList set Printed=0");
    w.refreshList();
    EXPECT_EQ(m->index(0, m->fieldIndex("Printed")).data().toString(), "");
    w.tabs()->setCurrentIndex(1);
    files.choose(PdfPath("w2.pdf"));
    Click(w, "btnPrint");
    w.tabs()->setCurrentIndex(0);
    EXPECT_EQ(m->index(0, m->fieldIndex("Printed")).data().toString(), "√");
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, EnterWalksTheEntryFieldsInReadingOrderPassingOverButtons) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    w.resize(1280, 860);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const auto focusedName = [] {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName() : QString();
    };
    struct Case {
        const char* from;
        QStringList then;  // where each further Enter goes
    };
    const Case cases[] = {
        {"LEExpressNo", {"dtEhSaleDate"}},            // not onto "复制"
        {"cbxEhFromInfo", {"LEClientID", "LEName"}},  // not onto "…"
        {"LEToCity", {"NumEhPostage", "numEhTotalMoney", "LEInnerGoods", "LEBuyerComment", "LEMemoM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        w.findChild<QWidget*>(c.from)->setFocus();
        for (const QString& next : c.then) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ASSERT_EQ(focusedName(), next);
        }
    }
    // What is typed after Enter lands in the next field.
    Child(w, "LEName")->setFocus();
    QTest::keyClick(Child(w, "LEName"), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "0571");
    EXPECT_EQ(Child(w, "LEUnMPhone")->text(), "0571");
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, TheWaybillNumberShowsTwelveDigitsOnA1024x768Screen) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, QSize(1024, 768), Services());
    // The main window leaves the bill window 1024 - 104 (buttons) - 150 (tips) pixels.
    const QSize size(1024 - 104 - 150 - 4, 680);
    w.resize(size);
    w.show();
    QApplication::processEvents();
    auto* no = Child(w, "LEExpressNo");
    no->setText("123456789012");
    const int frame = no->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, no);
    EXPECT_GE(no->width(), no->fontMetrics().horizontalAdvance(no->text()) + 2 * frame + 4);
    Screenshot(&w, "bill_entry_1024", size);
}

TEST_P(BillWindowTest, EveryBoxTakesAtMostItsColumnsLength) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    const QList<QPair<const char*, int>> lengths = {
        {"LEExpressNo", 20}, {"LEClientID", 50},    {"LEName", 50},      {"LEUnMPhone", 50},
        {"LEMPhone", 50},    {"LEAdd", 255},        {"LEUnitName", 255}, {"LEZip", 20},
        {"LEToCity", 50},    {"LEInnerGoods", 255}, {"LEMemoM", 255},    {"LEBuyerComment", 500}};
    for (const auto& [name, length] : lengths)
        EXPECT_EQ(Child(w, name)->maxLength(), length) << name;
    // A 320-character address is cut at 255 as it is typed or pasted; the bill saves.
    Set(w, "LEName", "王五");
    Child(w, "LEAdd")->insert(QString(320, u'路'));
    EXPECT_EQ(Child(w, "LEAdd")->text().size(), 255);
    w.saveBill();
    EXPECT_EQ(Count("select length(toAdd) from qh_expressList where ID=?", {w.currentBillId().toLongLong()}),
              255);
    // A goods-line cell takes at most its column's length too.
    TypeLine(w, {"", "", "帽子"});
    w.show();
    const QModelIndex name = w.goodsLines()->index(0, GoodsLineModel::GoodsName);
    w.goodsGrid()->setCurrentIndex(name);
    w.goodsGrid()->edit(name);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor)
        editor = w.goodsGrid()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 255);
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, TheSenderListAndCompanyNamesFollowTheBooksAtOnce) {
    test::BoxRecorder boxes;
    Exec("DELETE FROM qh_fromInfo");
    TfrmBillList w(nullptr, {}, Services());
    auto* from = Child<QComboBox>(w, "cbxEhFromInfo");
    EXPECT_EQ(from->count(), 0);
    // The first sender (name only) shows at once and, being the only one, is selected: the
    // first save works.
    addressbook::Sender sender;
    sender.fromName = "王";
    const QString first = QString::number(addressbook::SaveSender(sender));
    ASSERT_EQ(from->count(), 1);
    EXPECT_EQ(ui::ComboValue(from, "k"), first);
    // Taking it leaves the new bill untouched: 新增 asks nothing and a capture need not wait.
    EXPECT_FALSE(w.isModified());
    Click(w, "btnNew");
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(ui::ComboValue(from, "k"), first);
    Set(w, "LEName", "张三");
    w.saveBill();
    EXPECT_EQ(Value("select fromInfo from qh_expressList where ID=?", {w.currentBillId()}).toString(), first);
    // A second sender made the default is listed; the bill keeps its sender.
    sender.fromName = "李";
    sender.fromAdd = "杭州";
    const qint64 second = addressbook::SaveSender(sender);
    addressbook::SetDefaultSender(second);
    EXPECT_EQ(from->count(), 2);
    EXPECT_EQ(ui::ComboValue(from, "k"), first);
    // The selected sender deleted: the default takes its place.
    addressbook::DeleteSender(first.toLongLong());
    EXPECT_EQ(from->count(), 1);
    EXPECT_EQ(ui::ComboValue(from, "k"), QString::number(second));

    // A company renamed shows in the list at once.
    w.tabs()->setCurrentIndex(0);
    auto* m = w.listModel();
    const int company = m->fieldIndex("shipType");
    ASSERT_EQ(m->rowCount(), 1);
    const int id = m->index(0, company).data(Qt::EditRole).toInt();
    addressbook::UpdateExpressCompany(id, "新名字快递", QString());
    EXPECT_EQ(m->index(0, company).data().toString(), "新名字快递");
    EXPECT_EQ(boxes.count(), 0);
}

// Another station adds a sender, a template and a bill: the drop-downs offer them when
// they open and the list shows the bill when the window is activated, while the bill on
// screen keeps its sender, template and number and stays unmodified.
TEST_P(BillWindowTest, TheChoicesAndTheListShowWhatAnotherStationAdded) {
    test::BoxRecorder boxes;
    Exec(
        "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,toName) VALUES "
        "(50,3,3,'ZT0999',?,1,'张三')",
        {ToDbDateTime(QDateTime::currentDateTime())});
    TfrmBillList w(nullptr, {}, Services());
    w.show();
    w.loadBill("50");
    ASSERT_FALSE(w.isModified());
    auto* senders = Child<ui::KeyedComboBox>(w, "cbxEhFromInfo");
    auto* templates = Child<ui::KeyedComboBox>(w, "cbxEhPrintFormat");
    ASSERT_EQ(ui::ComboValue(templates, "k"), "3");

    QSqlDatabase other = storage::OpenOwnConnection(database(), "other station");
    storage::Exec(other, "INSERT INTO qh_fromInfo(fromName,fromAdd,isDefault) VALUES('王五','上海南京路',0)");
    storage::Exec(other, "INSERT INTO qh_EPFList(FName,ExpressComp,isDefault,FHide) VALUES('新面单',3,0,0)");
    storage::Exec(
        other,
        "INSERT INTO qh_expressList(shipType,EPF,FNo,FDate,fromInfo,toName) VALUES(3,3,'ZT1000',?,1,'赵六')",
        {ToDbDateTime(QDateTime::currentDateTime())});
    storage::CloseOwnConnection(other);

    senders->showPopup();
    EXPECT_TRUE(senders->displayItems().contains("王五 上海南京路"))
        << senders->displayItems().join(", ").toStdString();
    senders->hidePopup();
    templates->showPopup();
    EXPECT_TRUE(templates->displayItems().contains("新面单"))
        << templates->displayItems().join(", ").toStdString();
    templates->hidePopup();
    EXPECT_EQ(ui::ComboValue(senders, "k"), "1");
    EXPECT_EQ(ui::ComboValue(templates, "k"), "3");
    EXPECT_EQ(Child(w, "LEExpressNo")->text(), "ZT0999");
    EXPECT_FALSE(w.isModified());

    w.tabs()->setCurrentIndex(0);
    auto listed = [&w] {
        QStringList numbers;
        for (int r = 0; r < w.listModel()->rowCount(); ++r)
            numbers << w.listModel()->index(r, w.listModel()->fieldIndex("FNo")).data().toString();
        return numbers;
    };
    const QStringList before = listed();
    EXPECT_FALSE(before.contains("ZT1000"));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activate);
    QApplication::processEvents();
    EXPECT_TRUE(listed().contains("ZT1000")) << listed().join(", ").toStdString();
    EXPECT_FALSE(w.isModified());
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillWindowTest, NamedValuesComeFromTheControls) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    Set(w, "LEName", "王五");
    Set(w, "LEExpressNo", "ZT1|x");
    Set(w, "LEBuyerComment", "a|b@c");
    Set(w, "numEhTotalMoney", "12.5");
    const formula::HeaderValues values = w.entryNamedValues();
    QStringList names;
    for (const auto& [name, value] : values.entries())
        names << name;
    EXPECT_EQ(names.first(), "寄件人姓名");
    EXPECT_EQ(names.last(), "实收金额");
    EXPECT_EQ(names.size(), 25);
    EXPECT_EQ(*values.Find(u"寄件人姓名"), "李四");
    EXPECT_EQ(*values.Find(u"快递公司"), "中通快递");
    EXPECT_EQ(*values.Find(u"收件人姓名"), "王五");
    EXPECT_EQ(*values.Find(u"实收金额"), "12.5");
    // "|" and "@" inside a value neither cut it short nor make up items.
    EXPECT_EQ(*values.Find(u"快递单号"), "ZT1|x");
    EXPECT_EQ(*values.Find(u"买家留言"), "a|b@c");
    EXPECT_EQ(values.Find(u"b"), nullptr);
    EXPECT_EQ(values.Find(u"x"), nullptr);
}

// The recipient book's two buttons: a recipient picked from the book fills the recipient of
// the bill (shown in the boxes, unsaved), and the bill's recipient is stored in the book.
TEST_P(BillWindowTest, TheRecipientBookFillsAndTakesTheBillsRecipient) {
    test::BoxRecorder boxes;
    addressbook::RecipientFields picked;
    picked.clientID = "buyer_1";
    picked.toName = "赵六";
    picked.toAdd = "上海市浦东新区1号";
    picked.toMphone = "13900000000";
    picked.toCity = "上海";
    addressbook::SaveRecipient(0, addressbook::kDefaultCategory, picked);
    TfrmBillList w(nullptr, {}, Services());
    w.show();
    bool opened = false;
    QTimer::singleShot(0, &w, [&opened] {
        auto* book = qobject_cast<addressbook::ui::TfrmtoInfo*>(QApplication::activeModalWidget());
        opened = book != nullptr;
        if (!book)
            return;
        book->grid()->setCurrentIndex(book->grid()->model()->index(0, 1));
        book->accept();
    });
    Click(w, "btntoInfo");
    ASSERT_TRUE(opened);
    EXPECT_EQ(w.currentEntry().clientID, "buyer_1");
    EXPECT_EQ(w.currentEntry().toName, "赵六");
    EXPECT_EQ(w.currentEntry().toAdd, "上海市浦东新区1号");
    EXPECT_EQ(w.currentEntry().toCity, "上海");
    EXPECT_EQ(Child(w, "LEName")->text(), "赵六");
    EXPECT_EQ(Child(w, "LEMPhone")->text(), "13900000000");
    EXPECT_TRUE(w.isModified());
    EXPECT_TRUE(Child<QPushButton>(w, "btnPrint")->isEnabled());

    Set(w, "LEName", "孙七");
    QTimer::singleShot(0, &w, [] {
        if (auto* dialog =
                qobject_cast<addressbook::ui::TfrmAddTotoInfo*>(QApplication::activeModalWidget())) {
            dialog->categoryBox()->setCurrentText(addressbook::kDefaultCategory);
            dialog->accept();
        }
    });
    Click(w, "btnAddtoInfo");
    EXPECT_EQ(boxes.last().text, "添加常用收件人成功！");
    EXPECT_EQ(Value("select toAdd from toInfo where toName=?", {"孙七"}).toString(), "上海市浦东新区1号");
}

// ---- list tab ------------------------------------------------------------------------------

class BillListTest : public BillWindowTest {
  protected:
    void SetUp() override {
        BillWindowTest::SetUp();
        if (IsSkipped())
            return;
        const QDateTime now = QDateTime::currentDateTime();
        auto at = [&](int daysAgo) { return ToDbDateTime(now.addDays(-daysAgo)); };
        Exec(
            "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,clientID,toName,toAdd,Postage,"
            "TotalAmount,TotalMoney,Printed) VALUES "
            "(1,1,1,'SF1',?,1,'b1','王五','深圳',10,1,1000,0),"
            "(2,2,2,'YT1',?,1,'b2','O''Brien','上海',5,2,2000.5,1),"
            "(3,3,3,'ZT1',?,1,'b3','王小二','北京',8,3,30,0),"
            "(4,1,1,'SF2',?,1,'b4','赵六','广州',20,1,40,0)",
            {at(0), at(1), at(3), at(20)});
        Exec(
            "INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName,Amount,Price,FMoney) VALUES "
            "(1,1,'帽子',1,1000,1000)");
    }
    static QList<qint64> Ids(TfrmBillList& w) {
        QList<qint64> ids;
        for (int r = 0; r < w.listModel()->rowCount(); ++r)
            ids << w.listModel()->index(r, w.listModel()->fieldIndex("ID")).data().toLongLong();
        return ids;
    }
    static void SelectItem(TfrmBillList& w, const QString& name) {
        auto* combo = w.findChild<QComboBox*>("comBoxFilter");
        combo->setCurrentIndex(combo->findText(name));
    }
    static QStringList FilterRows(TfrmBillList& w) {
        auto* t = w.findChild<QTableWidget*>("valListFilter");
        QStringList rows;
        for (int r = 0; r < t->rowCount(); ++r)
            rows << t->item(r, 0)->text() + "=" + t->item(r, 1)->text();
        return rows;
    }
    static void SelectRows(TfrmBillList& w, const QList<int>& rows) {
        w.listGrid()->clearSelection();
        for (int r : rows)
            w.listGrid()->selectionModel()->select(w.listModel()->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TOVANA_INSTANTIATE_ENGINES(BillListTest);

TEST_P(BillListTest, DefaultFilterColumnsAndFooters) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    // The last seven days, newest first.
    EXPECT_EQ(Ids(w), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(FilterRows(w),
              QStringList{"成交时间=>=" + QDate::currentDate().addDays(-7).toString("yyyy-MM-dd")});
    EXPECT_FALSE(w.findChild<QPushButton*>("btnReFilter")->isEnabled());
    EXPECT_TRUE(w.findChild<QPushButton*>("btnClearFilter")->isEnabled());
    // Titles and hidden columns.
    auto* m = w.listModel();
    auto column = [&](const char* field) { return m->fieldIndex(field); };
    EXPECT_EQ(m->headerData(column("Printed"), Qt::Horizontal).toString(), "已打");
    EXPECT_EQ(m->headerData(column("toName"), Qt::Horizontal).toString(), "收件人姓名");
    for (const char* hidden : {"ID", "EPF", "fromInfo"})
        EXPECT_TRUE(w.listGrid()->isColumnHidden(column(hidden))) << hidden;
    // Footers: the row count under "已打", sums over the filtered rows.
    EXPECT_EQ(w.listFooterText("Printed"), "3");
    EXPECT_EQ(w.listFooterText("Postage"), "23.00");
    EXPECT_EQ(w.listFooterText("TotalMoney"), "3,030.50");
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillListTest, ALongListsCountShowsWholeAndABillWithoutCompanyAnEmptyCell) {
    // Ten thousand bills of today more, without a company (shipType 0).
    storage::RunParamSql(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<10598) "
        "insert into qh_expressList(shipType,FNo,FDate,toName) "
        "select 0,'',?,'无快递公司' from n",
        {ToDbDateTime(QDateTime::currentDateTime())});
    TfrmBillList w(nullptr, {}, Services());
    w.show();
    const QString count = w.listFooterText("Printed");
    EXPECT_EQ(count, "10601");
    auto* footer = w.findChild<tovana::ui::GridFooter*>("gridEhListFooter");
    ASSERT_NE(footer, nullptr);
    const int column = w.listModel()->fieldIndex("Printed");
    EXPECT_GE(w.listGrid()->columnWidth(column), footer->fontMetrics().horizontalAdvance(count) + 4);
    const int company = w.listModel()->fieldIndex("shipType");
    int empty = 0;
    for (int r = 0; r < w.listModel()->rowCount(); ++r) {
        const QModelIndex index = w.listModel()->index(r, company);
        if (w.listModel()->value(r, "shipType").toInt() == 0) {
            EXPECT_EQ(index.data().toString(), QString()) << r;
            if (++empty == 3)
                break;
        }
    }
    EXPECT_EQ(empty, 3);
}

TEST_P(BillListTest, ExportsWriteWhatTheListShows) {
    test::BoxRecorder boxes;
    test::FileChooser files;
    TfrmBillList w(nullptr, {}, Services());
    // The shown rows: 王五 by 顺丰速运 (not printed), O'Brien by 圆通速递 (printed), 王小二 by 中通快递.
    const QString shipName1 = Value("select shipName from shipType where ID=1").toString();
    const QString shipName2 = Value("select shipName from shipType where ID=2").toString();
    ASSERT_FALSE(shipName1.isEmpty());
    const QString dealTime =
        FormatDateTime(*FromDbDateTime(Value("select FDate from qh_expressList where ID=2").toString()));
    // RTF carries CJK text as \uN? escapes of UTF-16 units.
    auto rtf = [](const QString& text) {
        QString out;
        for (const QChar c : text)
            out += c.unicode() < 128 ? QString(c)
                                     : QStringLiteral("\\u%1?").arg(static_cast<short>(c.unicode()));
        return out;
    };
    struct Case {
        int tag;  // the menu entry: 1 text, 2 spreadsheet, 3 word processor, 4 web page, 5 CSV
        QString file;
    };
    const Case cases[] = {
        {1, "list.txt"}, {2, "list.xlsx"}, {3, "list.rtf"}, {4, "list.htm"}, {5, "list.csv"}};
    QMenu* exportMenu = w.findChild<QAction*>("nExp")->menu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = PdfPath(c.file);
        files.choose(path);
        for (QAction* a : exportMenu->actions())
            if (a->property("tag").toInt() == c.tag)
                a->trigger();
        ASSERT_TRUE(QFile::exists(path));
        QString text;
        if (c.tag == 2) {
            const auto unzip = [&](const char* part) {
                QProcess p;
                p.start("unzip", {"-p", path, part});
                p.waitForFinished(10000);
                return QString::fromUtf8(p.readAllStandardOutput());
            };
            text = unzip("xl/sharedStrings.xml");
            // The deal time is a date cell (days since 1899-12-30), not a text.
            const QDateTime stored =
                *FromDbDateTime(Value("select FDate from qh_expressList where ID=2").toString());
            const double serial =
                QDate(1899, 12, 30).daysTo(stored.date()) + stored.time().msecsSinceStartOfDay() / 86400000.0;
            bool dateCell = false;
            const QString sheet = unzip("xl/worksheets/sheet1.xml");
            for (const QRegularExpressionMatch& m :
                 QRegularExpression(QStringLiteral("<c r=\"[A-Z]+[0-9]+\" s=\"[0-9]+\"><v>([0-9.]+)</v>"))
                     .globalMatch(sheet))
                dateCell = dateCell || std::abs(m.captured(1).toDouble() - serial) < 1e-6;
            EXPECT_TRUE(dateCell) << serial << "\n" << sheet.toStdString();
            EXPECT_FALSE(text.contains(dealTime)) << text.toStdString();
            text += dealTime;  // found as a date above
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            text = QString::fromUtf8(f.readAll());
        }
        const auto shown = [&](const QString& t) { return c.tag == 3 ? rtf(t) : t.toHtmlEscaped(); };
        for (const QString& expected : {shipName1, shipName2, QStringLiteral("√"), dealTime})
            EXPECT_TRUE(text.contains(c.tag == 1 || c.tag == 5 ? expected : shown(expected)))
                << expected.toStdString() << "\n"
                << text.toStdString();
        // No carrier id or stored 0/1 where the grid shows a name or a mark.
        if (c.tag == 5) {
            EXPECT_TRUE(text.contains("\r\n," + shipName1 + ",SF1,")) << text.toStdString();
            EXPECT_TRUE(text.contains("\r\n√," + shipName2 + ",YT1,")) << text.toStdString();
        }
    }
    EXPECT_EQ(boxes.count(), 5);
}

TEST_P(BillListTest, FilterEditorsAddReplaceClearReset) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    w.tabs()->setCurrentIndex(0);
    auto* keyword = w.findChild<QLineEdit*>("editFilterVal");
    auto* add = w.findChild<QPushButton*>("btnAddFilter");

    // Keyword: a second keyword of the same item replaces the first; an apostrophe works.
    SelectItem(w, "收件人姓名");
    EXPECT_TRUE(keyword->isVisibleTo(&w));
    EXPECT_FALSE(add->isEnabled());
    keyword->setText("王");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(Ids(w), (QList<qint64>{1, 3}));
    EXPECT_TRUE(keyword->text().isEmpty());
    keyword->setText("o'b");
    add->click();
    EXPECT_EQ(Ids(w), (QList<qint64>{2}));
    EXPECT_EQ(FilterRows(w).size(), 2);
    EXPECT_EQ(FilterRows(w).last(), "收件人姓名=o'b");
    EXPECT_EQ(w.listFooterText("Postage"), "5.00");

    // Range typed from 10 to 5 is swapped.
    w.findChild<QPushButton*>("btnClearFilter")->click();
    EXPECT_EQ(Ids(w), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_FALSE(w.findChild<QPushButton*>("btnClearFilter")->isEnabled());
    SelectItem(w, "运费");
    w.findChild<QDoubleSpinBox*>("calcStart")->setValue(10);
    w.findChild<QDoubleSpinBox*>("calcEnd")->setValue(5);
    add->click();
    EXPECT_EQ(FilterRows(w), QStringList{"运费=>=5 并且 <=10"});
    EXPECT_EQ(Ids(w), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(w.findChild<QDoubleSpinBox*>("calcStart")->value(), 0);

    // Yes/no.
    SelectItem(w, "打印状态");
    for (QRadioButton* rb : w.findChildren<QRadioButton*>())
        if (rb->text() == "已打印" && rb->parentWidget()->objectName() == "rGrpRadioGroupFilter")
            rb->setChecked(true);
    add->click();
    EXPECT_EQ(Ids(w), (QList<qint64>{2}));
    EXPECT_EQ(FilterRows(w).last(), "打印状态=已打印");

    // Date period typed backwards is swapped.
    w.findChild<QPushButton*>("btnClearFilter")->click();
    SelectItem(w, "成交时间");
    const QDate today = QDate::currentDate();
    w.findChild<QDateEdit*>("dpStart")->setDate(today.addDays(-2));
    w.findChild<QDateEdit*>("dpEnd")->setDate(today.addDays(-25));
    add->click();
    EXPECT_EQ(Ids(w), (QList<qint64>{3, 4}));
    EXPECT_EQ(FilterRows(w), QStringList{"成交时间=>=" + today.addDays(-25).toString("yyyy-MM-dd") +
                                         " 并且 <=" + today.addDays(-2).toString("yyyy-MM-dd")});

    // Company.
    SelectItem(w, "快递公司");
    auto* company = w.findChild<QComboBox*>("comBoxEhFilterVal");
    // The company editor has its label, like the other editors.
    ASSERT_TRUE(company->isVisibleTo(&w));
    bool labelled = false;
    for (QLabel* l : w.findChildren<QLabel*>())
        labelled = labelled || (l->buddy() == company && l->text() == "快递公司" && l->isVisibleTo(&w));
    EXPECT_TRUE(labelled);
    company->setCurrentIndex(company->findText("顺丰速运"));
    add->click();
    EXPECT_EQ(Ids(w), (QList<qint64>{4}));

    // Reset brings back the seven days.
    w.findChild<QPushButton*>("btnReFilter")->click();
    EXPECT_EQ(Ids(w), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(FilterRows(w).size(), 1);
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillListTest, MarkingDeletingEditingAndRefresh) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    w.tabs()->setCurrentIndex(0);
    // Without a selection only the current row is marked, without a question.
    w.listGrid()->clearSelection();
    w.listGrid()->selectionModel()->setCurrentIndex(w.listModel()->index(2, 4),
                                                    QItemSelectionModel::NoUpdate);
    w.markPrinted(true);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(Rows("select ID from qh_expressList where Printed=1 order by ID"), "2;3");
    // With a selection: the question; No changes nothing, Yes marks the selected rows.
    SelectRows(w, {0, 1});
    boxes.answer(QMessageBox::No);
    w.markPrinted(false);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, "确实要把选中的数据全部取消已打印标记吗？");
    EXPECT_EQ(Count("select count(*) from qh_expressList where Printed=1"), 2);
    SelectRows(w, {0, 1});
    boxes.answer(QMessageBox::Yes);
    w.markPrinted(false);
    EXPECT_EQ(Rows("select ID from qh_expressList where Printed=1 order by ID"), "3");

    // Delete selected: asks; Yes deletes the bills and their goods lines.
    SelectRows(w, {0});
    boxes.answer(QMessageBox::Yes);
    w.deleteSelectedBills();
    EXPECT_EQ(boxes.last().text, "确认要删除选中的单据吗？删除后将不可恢复。");
    EXPECT_EQ(Count("select count(*) from qh_expressList where ID=1"), 0);
    EXPECT_EQ(Count("select count(*) from qh_expressDetail where ListID=1"), 0);
    EXPECT_EQ(Ids(w), (QList<qint64>{2, 3}));

    // Edit current opens the bill in the entry tab.
    w.listGrid()->setCurrentIndex(w.listModel()->index(1, 4));
    w.editCurrentBill();
    EXPECT_EQ(w.tabs()->currentIndex(), 1);
    EXPECT_EQ(w.currentBillId(), "3");
    // A new bill saved in the entry tab shows in the list when it is shown again.
    DuplicateSettings("0", "");
    w.newBill();
    Set(w, "LEName", "新客户");
    Click(w, "btnSave");
    w.tabs()->setCurrentIndex(0);
    EXPECT_FALSE(w.listNeedsRefresh());
    EXPECT_EQ(Ids(w).size(), 3);

    // Find: the next row holding the text, wrapping round.
    w.listGrid()->setCurrentIndex(w.listModel()->index(0, 4));
    EXPECT_TRUE(w.findNextRow("王小"));
    EXPECT_EQ(w.listModel()->index(w.listGrid()->currentIndex().row(), 0).data().toLongLong(), 3);
    EXPECT_FALSE(w.findNextRow("不存在"));

    // Select all.
    w.selectAllBills();
    EXPECT_EQ(w.listGrid()->selectionModel()->selectedRows().size(), 3);
}

TEST_P(BillListTest, BatchPrinting) {
    // Bills without a template of their own print through the one chosen from the menu.
    Exec("UPDATE qh_expressList SET EPF=0");
    test::BoxRecorder boxes;
    test::FileChooser files;
    TfrmBillList w(nullptr, {}, Services());
    w.tabs()->setCurrentIndex(0);
    // Waybills: the menu lists the templates; a batch of bills with and without goods lines.
    w.findChild<QPushButton*>("btnMultiPrint")->click();
    QMenu* menu = w.multiPrintMenu();
    ASSERT_EQ(menu->actions().size(), 5);  // three waybills and two thermal labels
    EXPECT_EQ(menu->actions().at(0)->text(), "顺丰速运快递单");
    files.choose(PdfPath("batch.pdf"));
    boxes.answer(QMessageBox::No);
    menu->actions().at(0)->trigger();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, "是否打印成功？");
    const QString batch = PdfText(PdfPath("batch.pdf"));
    for (const char* name : {"王五", "O'Brien", "王小二"})
        EXPECT_TRUE(batch.contains(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(batch.contains("赵六"));                                        // outside the seven days
    EXPECT_EQ(Count("select count(*) from qh_expressList where Printed=1"), 1);  // No: unchanged
    EXPECT_EQ(files.requests().at(0).proposedName, "快递单_SF1等3单.pdf");       // newest first

    // Only the selected bills, Yes marks them printed.
    w.findChild<QCheckBox*>("chkOnlyPrintSelected")->setChecked(true);
    SelectRows(w, {0, 2});
    files.choose(PdfPath("selected.pdf"));
    boxes.answer(QMessageBox::Yes);
    w.printSelectedBills(1);
    EXPECT_EQ(Rows("select ID from qh_expressList where Printed=1 order by ID"), "1;2;3");
    // Nothing selected: nothing prints and nothing is asked.
    w.listGrid()->clearSelection();
    const int asked = boxes.count();
    w.printSelectedBills(1);
    EXPECT_EQ(boxes.count(), asked);
    EXPECT_EQ(files.requests().size(), 2);

    // Delivery notes print at once and ask nothing.
    w.findChild<QCheckBox*>("chkOnlyPrintSelected")->setChecked(false);
    for (QRadioButton* rb : w.findChildren<QRadioButton*>())
        if (rb->text() == "发货单")
            rb->setChecked(true);
    files.choose(PdfPath("notes.pdf"));
    w.findChild<QPushButton*>("btnMultiPrint")->click();
    EXPECT_EQ(boxes.count(), asked);
    EXPECT_TRUE(QFile::exists(PdfPath("notes.pdf")));
    EXPECT_EQ(files.requests().last().proposedName, "发货单_SF1等3单.pdf");
}

// A bill without a waybill number gets no barcode on paper; before a batch prints, the check
// names those bills, and No prints nothing.
TEST_P(BillListTest, TheBatchCheckNamesBillsWithoutANumberBeforeAnythingPrints) {
    Exec("UPDATE qh_expressList SET FNo='' WHERE ID=3");
    Exec("UPDATE qh_expressList SET EPF=0");
    QStringList asked;
    test::BoxRecorder boxes([&](const test::BoxRequest& r) {
        asked << r.text;
        QThread::msleep(1000);  // the seller reads the question
        return r.text.startsWith("打印前检查") ? QMessageBox::No : QMessageBox::Yes;
    });
    test::FileChooser files;
    TfrmBillList w(nullptr, {}, Services());
    w.tabs()->setCurrentIndex(0);
    w.findChild<QPushButton*>("btnMultiPrint")->click();
    files.choose(PdfPath("batch.pdf"));
    w.multiPrintMenu()->actions().at(0)->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("1张单据没有数据，其条码将不打印：单据3（王小二）"))
        << asked[0].toStdString();
    EXPECT_FALSE(asked[0].contains("王五"));
    EXPECT_FALSE(QFile::exists(PdfPath("batch.pdf")));
    EXPECT_EQ(Count("select count(*) from qh_expressList where Printed=1"), 1);
}

TEST_P(BillListTest, FrozenColumnsButtonsOnTheTabStripAndSmallScreens) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, QSize(1280, 1024), Services());
    EXPECT_EQ(w.findChild<QWidget*>("scrollBox"), nullptr);
    w.tabs()->setCurrentIndex(0);
    w.resize(700, 500);
    w.show();
    QApplication::processEvents();
    // "系统设置" and the import button sit on the tab strip at 300 and 375.
    auto* sys = w.findChild<QPushButton*>("btnSysSetup");
    auto* imp = w.findChild<QPushButton*>("btnImpFrmTaobao");
    ASSERT_TRUE(sys && imp);
    EXPECT_EQ(sys->parentWidget(), w.tabs());
    EXPECT_EQ(sys->geometry().topLeft(), QPoint(300, 0));
    EXPECT_EQ(imp->geometry().topLeft(), QPoint(375, 0));
    EXPECT_EQ(imp->font().pointSize(), 9);

    // The first two shown columns (已打, 快递公司) stay in place; the rest scroll under them.
    auto* frozen = ui::FrozenColumns::of(w.listGrid());
    ASSERT_NE(frozen, nullptr);
    auto* m = w.listModel();
    QStringList shown;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!frozen->view()->isColumnHidden(c))
            shown << m->fieldName(c);
    EXPECT_EQ(shown, QStringList({"Printed", "shipType"}));
    EXPECT_TRUE(frozen->view()->isVisible());
    const int width = w.listGrid()->columnWidth(m->fieldIndex("Printed")) +
                      w.listGrid()->columnWidth(m->fieldIndex("shipType"));
    EXPECT_EQ(frozen->frozenWidth(), width);
    QScrollBar* bar = w.listGrid()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_EQ(frozen->view()->x(), w.listGrid()->frameWidth());
    EXPECT_EQ(frozen->view()->horizontalScrollBar()->value(), 0);
    // A cell right of the frozen part made current comes out from under it.
    const QModelIndex fno = m->index(0, m->fieldIndex("FNo"));
    w.listGrid()->setCurrentIndex(fno);
    qDebug() << "after" << bar->value() << w.listGrid()->visualRect(fno)
             << w.listGrid()->horizontalScrollMode();
    QApplication::processEvents();
    qDebug() << "after2" << bar->value() << w.listGrid()->visualRect(fno);
    EXPECT_GE(w.listGrid()->visualRect(fno).left(), width);
    // A title click on the frozen part sorts the list like one on the grid's own titles.
    QHeaderView* frozenTitles = frozen->view()->horizontalHeader();
    const int printedColumn = m->fieldIndex("Printed");
    QTest::mouseClick(frozenTitles->viewport(), Qt::LeftButton, {},
                      QPoint(frozenTitles->sectionViewportPosition(printedColumn) + 5, 5));
    EXPECT_EQ(m->sortColumn(), printedColumn);
    EXPECT_EQ(m->sortMark(), ui::ListGridModel::SortMark::Ascending);
    // The footer keeps the row count under 已打 in view as well.
    auto* footerFrozen = ui::FrozenColumns::of(w.findChild<QTableView*>("gridEhListFooter"));
    ASSERT_NE(footerFrozen, nullptr);
    EXPECT_EQ(footerFrozen->count(), 2);
    EXPECT_EQ(footerFrozen->view()->model()->index(0, m->fieldIndex("Printed")).data().toString(), "3");
    QDir().mkpath(TOVANA_BINARY_DIR "/screenshots");
    w.grab().save(TOVANA_BINARY_DIR "/screenshots/bill_window_list_scrolled.png");

    // Below 1024 x 768 the tabs keep 800 x 690 inside a scrolling box.
    TfrmBillList small(nullptr, QSize(1024, 700));
    ASSERT_NE(small.findChild<QWidget*>("scrollBox"), nullptr);
    EXPECT_EQ(small.tabs()->size(), QSize(800, 690));
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(BillListTest, Screenshots) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, QSize(1920, 1080), Services());
    w.tabs()->setCurrentIndex(0);
    Screenshot(&w, "bill_window_list");
    w.loadBill("1");
    w.showFlagMemo("红旗：送小礼品");
    w.tabs()->setCurrentIndex(1);
    Screenshot(&w, "bill_window_entry");
    EXPECT_TRUE(QFile::exists(TOVANA_BINARY_DIR "/screenshots/bill_window_entry.png"));
    // The bill window as the main window holds it on 1366 x 768 and 1024 x 768 screens
    // (left buttons 104 px, tips 150 px, menu and status bar).
    for (const QSize screen : {QSize(1366, 768), QSize(1024, 768)}) {
        TfrmBillList sized(nullptr, screen);
        const QSize size(screen.width() - 104 - 150 - 4, screen.height() - 80);
        const QString tag = QString::number(screen.width());
        sized.tabs()->setCurrentIndex(0);
        auto* filter = sized.findChild<QComboBox*>("comBoxFilter");
        filter->setCurrentIndex(filter->findText("快递公司"));
        Screenshot(&sized, "bill_window_list_" + tag, size);
        sized.loadBill("1");
        sized.findChild<QLineEdit*>("LEExpressNo")->setText("123456789012");
        sized.tabs()->setCurrentIndex(1);
        Screenshot(&sized, "bill_window_entry_" + tag, size);
    }
    EXPECT_EQ(boxes.count(), 0);
}

}  // namespace
