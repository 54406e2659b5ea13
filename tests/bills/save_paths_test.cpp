// Every way a bill gets saved goes through the one bill service: typed into the bill window,
// captured by the bill window, captured without a window, and tovana-cli's save-bill and
// capture. Each numbers the new bill the same way and asks the same duplicate-recipient
// question, and a declined question stores nothing on any of them.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>

#include <functional>

#include "app/engine_shell_fixture.h"
#include "bills/ui/bill_window.h"
#include "capture/capture_flow.h"
#include "capture/headless_editor.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "common/handoff_file.h"
#include "common/ini_file.h"
#include "storage/data_access.h"
#include "storage/parameters.h"

using namespace tovana;
using tovana::bills::ui::TfrmBillList;

namespace {

// The question of a recipient who had a bill within the data folder's seven days.
const QString kQuestion = QStringLiteral(
    "在最近的7天时间里，\n与客户网名为[tb买家01]或姓名为[张三]的用户有过交易，\n"
    "为避免重复填单，请仔细检查是否确认要保存？");

class SavePathsTest : public test::EngineShellTest {
  protected:
    void SetUp() override {
        EngineShellTest::SetUp();
        if (IsSkipped())
            return;
        storage::RunParamSql(
            "INSERT INTO qh_fromInfo(ID,fromName,fromAdd,isDefault) VALUES(1,'李四','杭州文一西路',1)", {});
        test::ContinueIdentities();
        // The template every path uses: the default one, numbered "last entered + 1".
        QSqlQuery t = storage::OpenParamSql("select ID,ExpressComp from qh_EPFList order by ID", {});
        ASSERT_TRUE(t.next());
        templateId_ = t.value(0).toInt();
        const int company = t.value(1).toInt();
        storage::RunParamSql("update qh_EPFList set isDefault=case when ID=? then 1 else 0 end",
                             {templateId_});
        storage::WriteComSys("BILLNONEWTYPE", "1", "0");
        storage::WriteComSys("AutoSave-OKI", "1", "0");
        storage::WriteComSys("PrintToPdf", "1", "0");
        // The data folder's check looks seven days back; every path must read it there.
        WriteIni(paths_.formIniFile(QStringLiteral("TfrmMain")), QStringLiteral("sysPar"),
                 {QStringLiteral("NearDayRepeat"), QStringLiteral("NearDayRepeatDays")},
                 {QStringLiteral("1"), QStringLiteral("7")});
        // The recipient's earlier bill, the last number entered for the company.
        storage::RunParamSql(
            "insert into qh_expressList(shipType,EPF,FNo,FDate,toName,clientID) values(?,?,?,?,?,?)",
            {company, templateId_, "ZT0100", ToDbDateTime(QDateTime::currentDateTime().addDays(-3)),
             QStringLiteral("张三"), QStringLiteral("tb买家01")});
        QDir().mkpath(paths_.tmpPath);
    }

    // A hand-off of the worked example's order: recipient 张三, nickname tb买家01.
    QString HandOffStamp() const {
        QFile f(test::FixturePath("capture/worked_example.txt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return WriteHandOffFile(paths_.tmpPath, f.readAll());
    }
    bills::ui::BillWindowServices Services() const {
        bills::ui::BillWindowServices services;
        services.paths = paths_;
        return services;
    }
    // The texts of the boxes the window showed.
    static QStringList Asked(const test::BoxRecorder& boxes) {
        QStringList texts;
        for (const test::BoxRequest& b : boxes.boxes())
            texts << b.text;
        return texts;
    }
    // What tovana-cli printed on standard error, with its exit code.
    struct CliRun {
        int exitCode = -1;
        QString err;
    };
    CliRun Cli(const QStringList& args) const {
        QProcess p;
        QStringList where{"--data-dir", paths_.appPath};
        if (onServer())
            where << "--database" << database();
        p.start(TOVANA_CLI, where + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    QString BillFile() const {
        const QJsonObject bill{
            {"EPF", templateId_},
            {"fromInfo", 1},
            {"toName", QStringLiteral("张三")},
            {"clientID", QStringLiteral("tb买家01")},
            {"lines", QJsonArray{QJsonObject{{"GoodsName", "T恤"}, {"Amount", 1}, {"Price", 50}}}}};
        const QString file = dir_.file("bill.json");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(bill).toJson());
        return file;
    }
    static qint64 Bills() {
        QSqlQuery q = storage::OpenParamSql("select count(*) from qh_expressList", {});
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    static QString NewestNumber() {
        QSqlQuery q =
            storage::OpenParamSql("select FNo,toName from qh_expressList order by ID desc limit 1", {});
        return q.next() ? q.value(0).toString() + "/" + q.value(1).toString() : QString();
    }

    int templateId_ = 0;
};

TOVANA_INSTANTIATE_ENGINES(SavePathsTest);

TEST_P(SavePathsTest, EveryPathNumbersTheBillAndAsksAboutTheRecipientAlike) {
    // Each path saves the worked example's recipient once with the question declined (the
    // texts it showed or printed are returned) and once accepted.
    struct Path {
        const char* name;
        std::function<QStringList(bool accept)> save;
    };
    const std::vector<Path> paths = {
        {"typed into the bill window",
         [&](bool accept) {
             test::BoxRecorder boxes;
             boxes.answer(accept ? QMessageBox::Yes : QMessageBox::No);
             TfrmBillList w(nullptr, {}, Services());
             w.findChild<QLineEdit*>("LEName")->setText(QStringLiteral("张三"));
             w.findChild<QLineEdit*>("LEClientID")->setText(QStringLiteral("tb买家01"));
             w.findChild<QPushButton*>("btnSave")->click();
             return Asked(boxes);
         }},
        {"captured by the bill window",
         [&](bool accept) {
             test::BoxRecorder boxes;
             boxes.answer(accept ? QMessageBox::Yes : QMessageBox::No);
             TfrmBillList w(nullptr, {}, Services());
             w.runCapture(HandOffStamp());
             return Asked(boxes);
         }},
        {"captured without a window",
         [&](bool accept) {
             capture::HeadlessBillEditor editor(paths_, accept);
             try {
                 capture::CaptureOrder(paths_, HandOffStamp(), editor);
             } catch (const AppError& e) {
                 return QStringList{e.message()};
             }
             return QStringList();
         }},
        {"tovana-cli save-bill",
         [&](bool accept) {
             const CliRun run =
                 Cli(QStringList{"save-bill", BillFile()} + (accept ? QStringList{"--yes"} : QStringList{}));
             EXPECT_EQ(run.exitCode == 0, accept) << run.err.toStdString();
             return run.err.isEmpty() ? QStringList() : QStringList{run.err};
         }},
        {"tovana-cli capture",
         [&](bool accept) {
             const QString file = HandOffPath(paths_.tmpPath, HandOffStamp());
             const CliRun run =
                 Cli(QStringList{"capture", file} + (accept ? QStringList{"--yes"} : QStringList{}));
             EXPECT_EQ(run.exitCode == 0, accept) << run.err.toStdString();
             return run.err.isEmpty() ? QStringList() : QStringList{run.err};
         }},
    };
    int next = 101;
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const qint64 before = Bills();
        const QStringList declined = path.save(false);
        ASSERT_EQ(declined.size(), 1) << declined.join("|").toStdString();
        EXPECT_TRUE(declined.first().startsWith(kQuestion)) << declined.first().toStdString();
        EXPECT_EQ(Bills(), before);

        const QStringList accepted = path.save(true);
        // Only the window shows the question again; the other paths answer it by their rule.
        for (const QString& text : accepted)
            EXPECT_EQ(text, kQuestion);
        EXPECT_EQ(Bills(), before + 1);
        EXPECT_EQ(NewestNumber(), QStringLiteral("ZT0%1/张三").arg(next));
        ++next;
    }
}

}  // namespace
