// A station whose server stops and starts again while the bill window is open: the action
// during the outage fails with a message saying so and keeps the bill on screen, the next
// action after the server is back works on a new connection, and the bill is stored once.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include "app/app_test_util.h"
#include "bills/ui/bill_window.h"
#include "common/app_paths.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/pg_server.h"
#include "support/temp_dir.h"

using namespace tovana;
using tovana::bills::ui::TfrmBillList;

namespace {

qint64 Count(const QString& sql) {
    QSqlQuery q = storage::OpenSql(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

QLineEdit* Edit(TfrmBillList& w, const char* name) {
    return w.findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Clicks 保存 and returns how long the window was busy with it.
qint64 ClickSave(TfrmBillList& w) {
    QElapsedTimer t;
    t.start();
    w.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    return t.elapsed();
}

}  // namespace

TEST(ServerOutage, TheBillTypedDuringAnOutageStaysAndSavesOnceTheServerIsBack) {
    test::PrivateServer server;
    if (server.url().isEmpty()) {
        if (test::ServerRequired())
            FAIL() << server.error().toStdString();
        GTEST_SKIP() << "no PostgreSQL server programs: " << server.error().toStdString();
    }
    test::TempDir dir;
    AppPaths paths = AppPaths::ForDataFolder(dir.path());
    for (const QString& sub : {paths.configPath, paths.tmpPath, paths.imagesPath})
        QDir().mkpath(sub);
    paths.serverUrl = server.url();
    storage::OpenMainConnection(server.url());
    storage::UpgradeSchema(storage::MainConnection());
    storage::RunSql("INSERT INTO qh_EPFList(ID,FName,ExpressComp,isDefault) VALUES(1,'中通',3,1)");
    storage::RunSql("INSERT INTO qh_fromInfo(ID,fromName,fromAdd,isDefault) VALUES(1,'李四','杭州',1)");

    test::BoxRecorder boxes;
    bills::ui::BillWindowServices services;
    services.paths = paths;
    TfrmBillList w(nullptr, {}, services);
    ASSERT_EQ(boxes.count(), 0) << boxes.last().text.toStdString();
    Edit(w, "LEName")->setText(QStringLiteral("王五"));
    Edit(w, "LEAdd")->setText(QStringLiteral("杭州市西湖区"));

    ASSERT_TRUE(server.pause()) << server.error().toStdString();
    // Twice while the server is away: each fails at once with the reason, and nothing typed
    // is lost.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const int before = boxes.count();
        EXPECT_LT(ClickSave(w), 8000);
        ASSERT_EQ(boxes.count(), before + 1);
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("与数据库服务器的连接已断开")))
            << boxes.last().text.toStdString();
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("数据没有保存")))
            << boxes.last().text.toStdString();
        EXPECT_EQ(Edit(w, "LEName")->text(), QStringLiteral("王五"));
        EXPECT_EQ(Edit(w, "LEAdd")->text(), QStringLiteral("杭州市西湖区"));
        EXPECT_EQ(w.currentBillId(), "0");
        EXPECT_TRUE(storage::MainServerLost());
    }
    // 新增 while the server is away, the seller declining to save first: the new bill cannot be
    // read, so it says reading failed and leaves the typed bill on screen, with the document
    // agreeing (the save below stores what is shown).
    {
        const int before = boxes.count();
        boxes.answer(QMessageBox::No);
        w.findChild<QPushButton*>(QStringLiteral("btnNew"))->click();
        ASSERT_EQ(boxes.count(), before + 2);
        EXPECT_EQ(boxes.boxes()[before].text, QStringLiteral("当前单据已修改，是否保存？"));
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("读取数据失败")))
            << boxes.last().text.toStdString();
        EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("数据没有保存")))
            << boxes.last().text.toStdString();
        EXPECT_EQ(Edit(w, "LEName")->text(), QStringLiteral("王五"));
        EXPECT_EQ(Edit(w, "LEAdd")->text(), QStringLiteral("杭州市西湖区"));
    }

    ASSERT_TRUE(server.resume()) << server.error().toStdString();
    // The next action after the pause between attempts reaches the server again.
    QTest::qWait(3200);
    const int before = boxes.count();
    ClickSave(w);
    ASSERT_EQ(boxes.count(), before) << boxes.last().text.toStdString();
    EXPECT_FALSE(storage::MainServerLost());
    EXPECT_NE(w.currentBillId(), "0");
    EXPECT_EQ(Edit(w, "LEName")->text(), QStringLiteral("王五"));
    ClickSave(w);  // a second save of the stored bill updates it
    EXPECT_EQ(boxes.count(), before);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList WHERE toName='王五' AND toAdd='杭州市西湖区'"), 1);
    storage::CloseMainConnection();
}
