// The bill window printing to a real CUPS queue (cups-pdf, 300 dpi): the job reaches the queue
// as a PDF drawn at the print dialog's resolution, and the queue prints it at its own. A
// barcode too narrow for that queue's dots is asked about before anything is sent, whether
// one bill is printed, a batch, or the waybill of a one-click capture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QThread>

#include "app/shell_fixture.h"
#include "bills/ui/bill_window.h"
#include "common/gbk.h"
#include "common/handoff_file.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "support/cups_queue.h"
#include "templates/template_store.h"

using namespace tovana;
using tovana::bills::ui::TfrmBillList;

namespace {

class PrintQueueWindowTest : public test::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        TOVANA_START_CUPS_QUEUE(queue_);
        QDir().mkpath(paths_.tmpPath);
        storage::RunParamSql(
            "INSERT INTO qh_fromInfo(ID,fromName,fromAdd,isDefault) VALUES(1,'李四','杭州',1)", {});
        storage::WriteComSys("PrintToPdf", "0", "0");
        // The 顺丰 waybill prints to the queue, its barcode 20 mm wide: a 20-character number
        // (255 modules) gets bars of one dot at 300 dpi, of three pixels at 1200.
        templates::Template t = templates::ReadTemplate("express_sign_user_1");
        for (templates::Element& e : t.elements)
            if (auto* b = std::get_if<templates::Barcode>(&e))
                b->width = 76;
        templates::SaveTemplate(t);
        storage::WritePageSet("PRINTERNAME", templates::PageSetKey(t.code), "PDF");
        storage::RunParamSql(
            "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,toName,toAdd) "
            "VALUES(1,1,1,'SFA1B2C3D4E5F6G7H800',?,1,'王五','深圳')",
            {QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss")});
    }
    void TearDown() override {
        queue_.Stop();
        ShellTest::TearDown();
    }
    bills::ui::BillWindowServices Services() const {
        bills::ui::BillWindowServices services;
        services.paths = paths_;
        return services;
    }
    QString HandOff() const {
        QFile f(test::FixturePath("capture/worked_example.txt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return WriteHandOffFile(paths_.tmpPath, f.readAll());
    }

    test::CupsPdfQueue queue_;
};

TEST_F(PrintQueueWindowTest, EveryPrintOfTheWindowChecksTheBarcodeAtTheQueuesResolution) {
    QStringList asked;
    test::BoxRecorder boxes([&](const test::BoxRequest& r) {
        asked << r.text;
        QThread::msleep(1000);  // the seller reads the question, then declines
        return QMessageBox::No;
    });
    TfrmBillList w(nullptr, {}, Services());
    auto expectAsked = [&](const char* path) {
        SCOPED_TRACE(path);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith("打印前检查发现以下问题")) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains("300dpi")) << asked[0].toStdString();
        asked.clear();
    };

    // One bill from the entry tab.
    w.loadBill("1");
    w.findChild<QPushButton*>("btnPrint")->click();
    expectAsked("single");
    // A batch from the list tab.
    w.tabs()->setCurrentIndex(0);
    w.findChild<QPushButton*>("btnMultiPrint")->click();
    w.multiPrintMenu()->actions().at(0)->trigger();
    expectAsked("batch");
    // The waybill of a one-click capture, saved and printed at once.
    storage::WriteComSys("AutoSave-OKI", "1", "0");
    storage::WriteComSys("PrintExpress-OKI", "1", "0");
    w.runCapture(HandOff());
    expectAsked("capture");
    // Nothing was printed.
    QSqlQuery printed = storage::OpenParamSql("select count(*) from qh_expressList where Printed=1", {});
    ASSERT_TRUE(printed.next());
    EXPECT_EQ(printed.value(0).toInt(), 0);
}

}  // namespace
