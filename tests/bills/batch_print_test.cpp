// Batch printing of waybills from the list tab, on a file and on a server: every bill prints
// on its own carrier's template, one job per template, and the chosen template takes the
// bills that have none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include "app/app_test_util.h"
#include "bills/bill_print_data.h"
#include "bills/ui/bill_filter_panel.h"
#include "bills/ui/bill_list_tab.h"
#include "bills/ui/bill_print_controller.h"
#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "support/pdf_words.h"
#include "support/storage_fixture.h"
#include "templates/template_store.h"

using namespace tovana;

namespace {

class BatchPrintTest : public test::UpgradedEngineTest {
  protected:
    void SetUp() override {
        UpgradedEngineTest::SetUp();
        if (IsSkipped())
            return;
        // 甲 (230 × 127 mm) and 乙 (76 × 130 mm) are shown; 丙 is hidden.
        storage::RunSql(
            "INSERT INTO qh_EPFList(ID,FName,ExpressComp,FHide) "
            "VALUES(1,'甲快递单',1,0),(2,'乙热敏面单',2,0),"
            "(3,'丙快递单',3,1)");
        AddTemplate(1, "甲单", 2300, 1270);
        AddTemplate(2, "乙单", 760, 1300);
        AddTemplate(3, "丙单", 2300, 1270);
        storage::WriteComSys("PrintToPdf", "1", "0");
        // Newest first: A (乙), B (甲), C (none), D (乙), E (hidden 丙), F (a template gone).
        const QList<std::pair<QString, int>> bills = {{"A", 2}, {"B", 1}, {"C", 0},
                                                      {"D", 2}, {"E", 3}, {"F", 9}};
        for (int i = 0; i < bills.size(); ++i)
            storage::RunParamSql(
                "INSERT INTO qh_expressList(ID,EPF,FNo,FDate,toName) VALUES(?,?,?,?,?)",
                {i + 1, bills[i].second, "N" + bills[i].first,
                 QStringLiteral("2024-03-0%1 10:00:00").arg(9 - i), "收件人" + bills[i].first});
    }
    static void AddTemplate(int id, const QString& mark, int width, int length) {
        templates::Template t;
        t.code = templates::ExpressTemplateCode(id).toUpper();
        templates::TextLabel l;
        l.prefix = mark + "：";
        l.fml = "收件人姓名";
        l.left = 40;
        l.top = 40;
        l.width = 200;
        l.height = 22;
        t.elements.append(l);
        templates::SaveTemplate(t);
        templates::PageSetup page;
        page.paperWidth = width;
        page.paperLength = length;
        page.autoPageMargin = false;
        templates::WritePageSetup(t.code, page);
    }
};

// The title pdfinfo reads from a PDF file: the print job's name, which a printer's queue shows.
QString PdfTitle(const QString& file) {
    QProcess p;
    p.start("pdfinfo", {file});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith("Title:"))
            return line.mid(6).trimmed();
    return {};
}

TEST_P(BatchPrintTest, SplitsTheBillsByTheirOwnShownTemplate) {
    using bills::BatchPart;
    EXPECT_EQ(bills::SplitBatchByTemplate({1, 2, 3, 4, 5, 6}, 1),
              (QList<BatchPart>{{2, {1, 4}}, {1, {2, 3, 5, 6}}}));
    // Chosen 乙: the bills without a template of their own join 乙's job.
    EXPECT_EQ(bills::SplitBatchByTemplate({3, 2, 1}, 2), (QList<BatchPart>{{2, {3, 1}}, {1, {2}}}));
}

TEST_P(BatchPrintTest, EachBillPrintsOnItsCarriersTemplateAndOneQuestionCoversEveryJob) {
    QStringList asked;
    test::BoxRecorder boxes([&](const test::BoxRequest& r) {
        asked << r.text;
        QThread::msleep(1000);  // the seller reads the question
        return QMessageBox::Yes;
    });
    test::FileChooser files;
    QDir().mkpath(dir_.file("out"));
    const QString first = dir_.file("out/first.pdf"), second = dir_.file("second.pdf");
    files.choose(first);
    files.choose(second);
    // Started by the browser: the working folder is the native host's. The PDF files are
    // proposed in the documents folder, then where the last one went.
    const QString home = dir_.file("home"), host = dir_.file("native-host");
    QDir().mkpath(home + "/Documents");
    QDir().mkpath(host);
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString oldCurrent = QDir::currentPath();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    QDir::setCurrent(host);
    QWidget window;
    auto* printer = new bills::ui::BillPrintController(&window, {});
    bills::ui::BillListTab tab(printer, &window);
    tab.filterPanel()->clearFilters();
    QApplication::processEvents();
    tab.printSelected(1);  // 甲 chosen from the menu
    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);

    ASSERT_EQ(files.requests().size(), 2);
    EXPECT_EQ(files.requests()[0].proposedName, "快递单_NA等2单.pdf");
    EXPECT_EQ(files.requests()[1].proposedName, "快递单_NB等4单.pdf");
    EXPECT_EQ(files.requests()[0].folder.toStdString(),
              QDir(home + "/Documents").absolutePath().toStdString());
    EXPECT_EQ(files.requests()[1].folder.toStdString(), QDir(dir_.file("out")).absolutePath().toStdString());
    // 乙's job: A and D on 76 × 130 mm pages; 甲's: B, C, E and F on 230 × 127 mm.
    const struct {
        QString file;
        double width, height;
        QStringList lines;
        QString name;  // of the job, so that queues keep the jobs apart
    } jobs[] = {{first, 76, 130, {"乙单：收件人A", "乙单：收件人D"}, "快递单 NA等2单"},
                {second,
                 230,
                 127,
                 {"甲单：收件人B", "甲单：收件人C", "甲单：收件人E", "甲单：收件人F"},
                 "快递单 NB等4单"}};
    for (const auto& job : jobs) {
        EXPECT_EQ(PdfTitle(job.file).toStdString(), job.name.toStdString());
        const QList<test::PdfPage> pages = test::ReadPdfWords(job.file);
        ASSERT_EQ(pages.size(), job.lines.size()) << job.file.toStdString();
        for (int p = 0; p < pages.size(); ++p) {
            EXPECT_NEAR(pages[p].width, job.width / 25.4 * 72, 1.5) << p;
            EXPECT_NEAR(pages[p].height, job.height / 25.4 * 72, 1.5) << p;
            QStringList words;
            for (const test::PdfWord& w : pages[p].words)
                words << w.text;
            EXPECT_EQ(words.join(""), job.lines[p]) << job.file.toStdString();
        }
    }
    EXPECT_EQ(asked, QStringList{"是否打印成功？"});
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList WHERE Printed=1"), 6);
}

// The second job's file is cancelled: the question still covers the job that went out.
TEST_P(BatchPrintTest, AJobStoppedAfterAnotherAsksAboutTheBillsAlreadySent) {
    QStringList asked;
    test::BoxRecorder boxes([&](const test::BoxRequest& r) {
        asked << r.text;
        QThread::msleep(1000);
        return QMessageBox::Yes;
    });
    test::FileChooser files;
    files.choose(dir_.file("first.pdf"));
    files.choose(QString());
    QWidget window;
    auto* printer = new bills::ui::BillPrintController(&window, {});
    bills::ui::BillListTab tab(printer, &window);
    tab.filterPanel()->clearFilters();
    EXPECT_THROW(tab.printSelected(1), SilentAbort);  // the cancel ends the batch without a word
    EXPECT_EQ(files.requests().size(), 2);
    EXPECT_EQ(asked, QStringList{"是否打印成功？"});
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList WHERE Printed=1 AND ID IN (1,4)"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList WHERE Printed=1"), 2);
}

TOVANA_INSTANTIATE_ENGINES(BatchPrintTest);

}  // namespace
