// The bill window's side of the one-click capture: the entry filled from a hand-off, saved
// and printed as the parameters say, a capture on first show, and stamps that arrive while
// a capture runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>

#include "app/engine_shell_fixture.h"
#include "bills/ui/bill_window.h"
#include "common/app_paths.h"
#include "common/gbk.h"
#include "common/handoff_file.h"
#include "storage/data_access.h"
#include "storage/parameters.h"

using namespace tovana;
using tovana::bills::ui::TfrmBillList;

namespace {

class CaptureWindowTest : public test::EngineShellTest {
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
        storage::RunParamSql(
            "INSERT INTO qh_fromInfo(ID,fromName,fromAdd,isDefault) VALUES(1,'李四','杭州文一西路',1)", {});
        test::ContinueIdentities();
        storage::WriteComSys("PrintToPdf", "1", "0");
        QDir().mkpath(paths_.tmpPath);
    }
    QString HandOff(const QString& nickname = QStringLiteral("tb买家01")) {
        QFile f(test::FixturePath("capture/worked_example.txt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        bytes.replace(ToGbk(QStringLiteral("tb买家01")), ToGbk(nickname));
        return WriteHandOffFile(paths_.tmpPath, bytes);
    }
    static qint64 Bills() {
        QSqlQuery q = storage::OpenParamSql("select count(*) from qh_expressList", {});
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    static QString Text(TfrmBillList& w, const char* name) {
        return w.findChild<QLineEdit*>(QString::fromLatin1(name))->text();
    }
    static QString PdfText(const QString& file) {
        QProcess p;
        p.start("pdftotext", {"-layout", file, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TOVANA_INSTANTIATE_ENGINES(CaptureWindowTest);

}  // namespace

TEST_P(CaptureWindowTest, FillsTheEntryAndLeavesItUnsavedWithoutAutoSave) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    w.tabs()->setCurrentIndex(0);
    const QString stamp = HandOff();
    w.runCapture(stamp);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(w.tabs()->currentIndex(), 1);
    EXPECT_EQ(w.receivedStamp(), stamp);
    EXPECT_EQ(Text(w, "LEName"), "张三");
    EXPECT_EQ(Text(w, "LEClientID"), "tb买家01");
    EXPECT_EQ(Text(w, "LEToCity"), "杭州市");
    EXPECT_EQ(Text(w, "NumEhPostage"), "5");
    EXPECT_EQ(Text(w, "numEhTotalMoney"), "95");
    EXPECT_EQ(w.flagMemo(), "送一双袜子");
    ASSERT_EQ(w.goodsLines()->lines().size(), 1);
    EXPECT_EQ(w.goodsLines()->lines()[0].spec, "白色 XL");
    EXPECT_EQ(w.currentBillId(), "0");
    EXPECT_EQ(Bills(), 0);
    EXPECT_FALSE(QFile::exists(HandOffPath(paths_.tmpPath, stamp)));
}

TEST_P(CaptureWindowTest, SavesAndPrintsBothDocumentsWhenTheParametersSaySo) {
    for (const char* name : {"AutoSave-OKI", "PrintExpress-OKI", "PrintShipBill-OKI"})
        storage::WriteComSys(name, "1", "0");
    test::BoxRecorder boxes;
    test::FileChooser files;
    const QString waybill = QDir(dir_.path()).filePath("waybill.pdf");
    const QString note = QDir(dir_.path()).filePath("note.pdf");
    files.choose(waybill);
    files.choose(note);
    TfrmBillList w(nullptr, {}, Services());
    w.runCapture(HandOff());
    for (const test::BoxRequest& b : boxes.boxes())
        ADD_FAILURE() << b.text.toStdString();
    EXPECT_EQ(Bills(), 1);
    EXPECT_NE(w.currentBillId(), "0");
    EXPECT_TRUE(PdfText(waybill).contains("张三"));
    EXPECT_TRUE(PdfText(note).contains("T恤"));
}

TEST_P(CaptureWindowTest, CapturesItsOwnStampWhenFirstShown) {
    storage::WriteComSys("AutoSave-OKI", "1", "0");
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    w.setStartStamp(HandOff());
    w.show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Bills(), 1);
    EXPECT_EQ(Text(w, "LEName"), "张三");
}

TEST_P(CaptureWindowTest, AStampArrivingDuringACaptureWaitsForIt) {
    storage::WriteComSys("AutoSave-OKI", "1", "0");
    TfrmBillList w(nullptr, {}, Services());
    const QString second = HandOff(QStringLiteral("buyer2"));
    QStringList seen;
    // The first capture's duplicate question is where the second stamp arrives.
    storage::RunParamSql("insert into qh_expressList(clientID,toName) values('tb买家01','x')", {});
    auto boxes = std::make_unique<test::BoxRecorder>([&](const test::BoxRequest& r) {
        seen << r.text;
        if (seen.size() == 1) {
            w.runCapture(second);
            // Nothing of the second capture has reached the entry while the first asks.
            EXPECT_EQ(Text(w, "LEClientID"), "tb买家01");
        }
        return QMessageBox::Yes;
    });
    w.runCapture(HandOff());
    boxes.reset();
    // The second capture asks about the same name (张三) only after the first has saved.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].contains("tb买家01"));
    EXPECT_TRUE(seen[1].contains("buyer2"));
    EXPECT_EQ(Bills(), 3);
    EXPECT_EQ(Text(w, "LEClientID"), "buyer2");
    EXPECT_EQ(w.receivedStamp(), second);
}

// The order pages are parsed on a worker thread: the window keeps handling its events (here a
// timer's) while a large page is read, and the capture ends filled as before.
TEST_P(CaptureWindowTest, TheWindowKeepsRunningWhileALargePageIsParsed) {
    test::BoxRecorder boxes;
    QString rows;
    for (int i = 0; i < 20000; ++i)
        rows +=
            QStringLiteral(
                "<tr><td colspan=8>订单编号：%1 成交时间：2024-01-05</td></tr><tr><td><div>袜子</div></td>"
                "<td>5.00</td><td>1</td><td><a>投诉维权</a></td><td><a class=nickname>other</a> x</td>"
                "<td>买家已付款 详情</td><td>5.00<br>(含快递:0.00)</td><td></td></tr>")
                .arg(i);
    const QString list = "<table><tr><th>宝贝</th></tr><tr><td>批量发货</td></tr>" + rows +
                         "<tr><td>第1页</td></tr><tr><td>共1页</td></tr></table>";
    const QString detail = QStringLiteral(
        "<div id=detail-panel><table><tr><td>x</td></tr></table><table><tr><td>收货地址：</td>"
        "<td>张三，13800000000，浙江省 杭州市 西湖区 文三路1号，310000</td></tr></table></div>");
    const QString stamp = WriteHandOffFile(paths_.tmpPath, EncodeHandOff("buyer1", list, detail));
    TfrmBillList w(nullptr, {}, Services());
    int ticks = 0;
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    w.runCapture(stamp);
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(Text(w, "LEName"), "张三");
    EXPECT_FALSE(QFile::exists(HandOffPath(paths_.tmpPath, stamp)));
}

namespace {

// Each stored bill (but the seeded one) as "nickname|name|memo|goods names".
QStringList StoredBills() {
    QList<qint64> ids;
    QStringList rows;
    QSqlQuery q = storage::OpenParamSql(
        "select a.ID,a.clientID,a.toName,a.FMemo,b.GoodsName from qh_expressList a left join "
        "qh_expressDetail b on b.ListID=a.ID where a.clientID<>'old' order by a.ID,b.ID",
        {});
    while (q.next()) {
        const QString goods = q.value(4).toString();
        if (!ids.isEmpty() && ids.last() == q.value(0).toLongLong()) {
            rows.last() += u',' + goods;
            continue;
        }
        ids << q.value(0).toLongLong();
        rows << QStringList{q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), goods}.join(
            '|');
    }
    return rows;
}

void Settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

}  // namespace

// A capture that arrives while the seller's own save asks the duplicate question waits for
// the answer: the seller's bill keeps its goods line and the captured bill gets its own.
TEST_P(CaptureWindowTest, ACaptureDuringTheSaveQuestionWaitsForTheAnswer) {
    storage::WriteComSys("AutoSave-OKI", "1", "0");
    storage::RunParamSql("insert into qh_expressList(clientID,toName) values('old','王五')", {});
    TfrmBillList w(nullptr, {}, Services());
    w.newBill();
    w.findChild<QLineEdit*>("LEName")->setText(QStringLiteral("王五"));
    w.findChild<QLineEdit*>("LEClientID")->setText("seller");
    bills::ui::GoodsLineModel* lines = w.goodsLines();
    const int row = lines->appendLine();
    lines->setData(lines->index(row, bills::ui::GoodsLineModel::GoodsName), QStringLiteral("手套"));
    const QString stamp = HandOff();
    int asked = 0;
    auto boxes = std::make_unique<test::BoxRecorder>([&](const test::BoxRequest&) {
        if (++asked == 1) {
            w.runCapture(stamp);
            EXPECT_EQ(Text(w, "LEName"), QStringLiteral("王五"));
        }
        return QMessageBox::Yes;
    });
    w.saveBill();
    Settle();
    boxes.reset();
    EXPECT_EQ(StoredBills(), (QStringList{QStringLiteral("seller|王五||手套"),
                                          QStringLiteral("tb买家01|张三||T恤 男 短袖")}));
    EXPECT_EQ(Text(w, "LEClientID"), "tb买家01");
}

// A capture does not replace a bill with unsaved input: it waits (the entry tab says so)
// until the seller saves, and then runs.
TEST_P(CaptureWindowTest, ACaptureOverUnsavedInputWaitsUntilTheBillIsSaved) {
    test::BoxRecorder boxes;
    TfrmBillList w(nullptr, {}, Services());
    w.newBill();
    w.findChild<QLineEdit*>("LEName")->setText(QStringLiteral("王五"));
    w.findChild<QLineEdit*>("LEClientID")->setText("seller");
    w.findChild<QLineEdit*>("LEMemoM")->setText(QStringLiteral("先发顺丰"));
    // The seller is in the browser: the program, minimized, comes forward to say it waits.
    w.showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(w.isMinimized());
    w.runCapture(HandOff());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(Text(w, "LEName"), QStringLiteral("王五"));
    EXPECT_EQ(Text(w, "LEMemoM"), QStringLiteral("先发顺丰"));
    auto* waiting = w.findChild<QLabel*>("lblCaptureQueue");
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->isHidden());
    w.saveBill();
    Settle();
    EXPECT_EQ(Text(w, "LEClientID"), "tb买家01");
    EXPECT_TRUE(waiting->isHidden());
    EXPECT_EQ(StoredBills(), QStringList{QStringLiteral("seller|王五|先发顺丰|")});
    // The captured bill is not saved either (no AutoSave): the next capture waits for it.
    w.runCapture(HandOff(QStringLiteral("buyer2")));
    EXPECT_EQ(Text(w, "LEClientID"), "tb买家01");
    EXPECT_EQ(boxes.count(), 0);
}

// A captured address longer than its column is never cut in the entry: the save refuses it
// naming the field, as the capture without a window does.
TEST_P(CaptureWindowTest, ALongCapturedTextIsRefusedNamingItsFieldNotCut) {
    storage::WriteComSys("AutoSave-OKI", "1", "0");
    test::BoxRecorder boxes;
    const QString longStreet = QStringLiteral("文三路").repeated(100);
    QFile f(test::FixturePath("capture/worked_example.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    bytes.replace(ToGbk(QStringLiteral("文三路1号")), ToGbk(longStreet));
    TfrmBillList w(nullptr, {}, Services());
    w.runCapture(WriteHandOffFile(paths_.tmpPath, bytes));
    EXPECT_TRUE(Text(w, "LEAdd").contains(longStreet));
    EXPECT_EQ(Bills(), 0);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("“地址”")))
        << boxes.boxes()[0].text.toStdString();
}
