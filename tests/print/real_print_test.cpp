// Printing through the real printing path: QPrinter over CUPS to the cups-pdf queue "PDF".
// The test starts the CUPS scheduler when it is not running (and stops it again), adds the
// queue when it is missing (and removes it again), prints a waybill and reads the barcode
// back from the PDF that cups-pdf writes into $HOME/PDF.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>
#include <csignal>

#include "print/print_job.h"
#include "print/print_targets.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"
#include "templates/template_store.h"

namespace tovana::print {
namespace {

struct Result {
    int code;
    QString out;
};

Result Exec(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {-1, {}};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

bool SchedulerRunning() {
    return Exec("lpstat", {"-r"}).out.contains("scheduler is running");
}

class RealPrintTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        if (!QFileInfo::exists("/usr/sbin/cupsd") || !QFileInfo::exists("/usr/lib/cups/backend/cups-pdf"))
            GTEST_FAIL() << "cups and printer-driver-cups-pdf are not installed (scripts/packages.txt)";
        if (!SchedulerRunning()) {
            if (geteuid() != 0)
                GTEST_SKIP() << "the CUPS scheduler is not running and only root can start it";
            cupsd_ = new QProcess;
            cupsd_->start("/usr/sbin/cupsd", {"-f"});
            ASSERT_TRUE(cupsd_->waitForStarted());
            for (int i = 0; i < 100 && !SchedulerRunning(); ++i)
                QThread::msleep(100);
            ASSERT_TRUE(SchedulerRunning());
        }
        if (Exec("lpstat", {"-p", "PDF"}).code != 0) {
            ASSERT_EQ(Exec("lpadmin",
                           {"-p", "PDF", "-v", "cups-pdf:/", "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd", "-E"})
                          .code,
                      0);
            addedQueue_ = true;
        }
        CreateDb();
        storage::UpgradeSchema(db());
    }
    void TearDown() override {
        if (addedQueue_)
            Exec("lpadmin", {"-x", "PDF"});
        if (cupsd_) {
            ::kill(static_cast<pid_t>(cupsd_->processId()), SIGTERM);
            cupsd_->waitForFinished(10000);
            delete cupsd_;
        }
        StorageTest::TearDown();
    }

    QProcess* cupsd_ = nullptr;
    bool addedQueue_ = false;
};

TEST_F(RealPrintTest, AWaybillPrintedToTheCupsPdfQueueCarriesItsBarcode) {
    templates::Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_1");
    templates::TextLabel l;
    l.fml = QStringLiteral("收件人姓名");
    l.left = 60;
    l.top = 40;
    l.width = 300;
    l.height = 24;
    t.elements.append(l);
    templates::Barcode b;
    b.fml = QStringLiteral("快递单号");
    b.left = 60;
    b.top = 90;
    b.width = 360;
    b.height = 90;
    t.elements.append(b);
    templates::SaveTemplate(t);
    const QString key = templates::PageSetKey(t.code);
    storage::WritePageSet("PRINTERNAME", key, "PDF");
    storage::WritePageSet("PAPERSIZE", key, "256");
    storage::WritePageSet("PAPERWIDTH", key, "2300");
    storage::WritePageSet("PAPERLENGTH", key, "1270");
    ASSERT_TRUE(InstalledPrinters().contains("PDF"));

    const QString outDir = QDir::homePath() + "/PDF";
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    PrintRequest request;
    request.templateCode = QStringLiteral("express_sign_user_1");
    request.namedValues = formula::HeaderValues(QStringLiteral("收件人姓名@王五|快递单号@SF1234567890"));
    PrintTemplate(request, templates::FormMode::Print);

    // Wait for the job to leave the queue and its PDF to appear.
    QString pdf;
    for (int i = 0; i < 600 && pdf.isEmpty(); ++i) {
        QThread::msleep(100);
        if (!Exec("lpstat", {"-o", "PDF"}).out.trimmed().isEmpty())
            continue;
        for (const QFileInfo& f : QDir(outDir).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time))
            if (f.lastModified() >= started && f.size() > 0) {
                pdf = f.absoluteFilePath();
                break;
            }
    }
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from cups-pdf in " << outDir.toStdString();
    const QString png = dir_.file("page");
    ASSERT_EQ(Exec("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, png}).code, 0);
    const Result decoded = Exec("zbarimg", {"-q", png + ".png"});
    EXPECT_EQ(decoded.out.trimmed(), "CODE-128:SF1234567890");
    // The template's paper, 230 x 127 mm, reached the driver.
    EXPECT_TRUE(
        Exec("pdfinfo", {pdf}).out.contains(QRegularExpression("Page size:\\s+65[12](\\.\\d+)? x 36[01]")))
        << Exec("pdfinfo", {pdf}).out.toStdString();
    QFile::remove(pdf);
}

}  // namespace
}  // namespace tovana::print
