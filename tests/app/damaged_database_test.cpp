// The start-up's answer to a damaged database: the message, and the restore of the newest
// backup it offers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/shell/damaged_database.h"
#include "backup/data_backup.h"
#include "shell_fixture.h"
#include "storage/connection.h"
#include "storage/data_store.h"
#include "storage/maintenance.h"
#include "storage/parameters.h"

using namespace tovana;
using namespace tovana::app;
using tovana::test::BoxRecorder;

namespace {

class DamagedDatabaseTest : public tovana::test::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        storage::WriteComSys(QStringLiteral("Marker"), QStringLiteral("backed up"), QString());
        DataBackupHooks hooks;
        hooks.chooseSaveFile = [this](const QString&) { return dir_.file("weekly.tvb"); };
        DataBackup(paths_.dbFileName, paths_.tmpPath, hooks).Backup({QStringLiteral("x")});
        storage::CloseMainConnection();
        QFile f(paths_.dbFileName);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4096);
        f.write(QByteArray(4096 * 2, '\0'));
        f.close();
        damaged_ = Bytes();
    }
    QByteArray Bytes() const {
        QFile f(paths_.dbFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    storage::DamagedDatabaseError Damage() const {
        return storage::DamagedDatabaseError(paths_.dbFileName,
                                             QStringLiteral("Page 2: btreeInitPage() returns error code 11"));
    }
    QByteArray damaged_;
};

TEST_F(DamagedDatabaseTest, YesRestoresTheNewestBackupAndKeepsTheDamagedFile) {
    BoxRecorder boxes;
    boxes.answer(QMessageBox::Yes);
    EXPECT_TRUE(OfferRestoreOfDamagedDatabase(nullptr, paths_, Damage()));
    ASSERT_GE(boxes.count(), 1);
    const auto& question = boxes.boxes().first();
    EXPECT_EQ(question.caption, QStringLiteral("数据库已损坏"));
    EXPECT_TRUE(question.text.startsWith(QStringLiteral("数据库文件已损坏"))) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(QDir::toNativeSeparators(dir_.file("weekly.tvb"))));
    storage::OpenMainConnection(paths_.dbFileName);
    EXPECT_EQ(storage::QuickCheck(storage::MainConnection()), QString());
    EXPECT_EQ(storage::ReadComSys(QStringLiteral("Marker"), QString()), QStringLiteral("backed up"));
    const QStringList copies = QDir(paths_.appPath).entryList({QStringLiteral("qh_Tovana.db_*.bak")});
    ASSERT_EQ(copies.size(), 1);
    QFile copy(paths_.appPath + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll() == damaged_);
}

TEST_F(DamagedDatabaseTest, NoEndsWithTheFileUntouched) {
    BoxRecorder boxes;
    boxes.answer(QMessageBox::No);
    EXPECT_FALSE(OfferRestoreOfDamagedDatabase(nullptr, paths_, Damage()));
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_TRUE(Bytes() == damaged_);
}

}  // namespace
