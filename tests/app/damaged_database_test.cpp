// The start-up's answer to a damaged database: the message, and the restore of the newest
// backup it offers.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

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

// Each test starts from a data folder whose one backup holds the "Marker" setting and whose
// database file was then broken on purpose; damaged_ keeps the broken bytes to compare against.
class DamagedDatabaseTest : public tovana::test::ShellTest {
  protected:
    // The marker is written before the backup, so finding it after a restore shows the backup's
    // content came back. The main connection is closed before the file is overwritten, so no
    // connection is open on it while it is broken.
    void SetUp() override {
        ShellTest::SetUp();
        storage::WriteComSys(QStringLiteral("Marker"), QStringLiteral("backed up"), QString());
        DataBackupHooks hooks;
        // The save-file hook answers with a fixed path instead of asking, so the backup lands at
        // weekly.tvb, the path the restore offer must name.
        hooks.chooseSaveFile = [this](const QString&) { return dir_.file("weekly.tvb"); };
        DataBackup(paths_.dbFileName, paths_.tmpPath, hooks).Backup({QStringLiteral("x")});
        storage::CloseMainConnection();
        QFile f(paths_.dbFileName);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Zeroes bytes 4096 to 12287 (two 4096-byte blocks) and leaves the first 4096 bytes as
        // they were, so the file can still be opened but its content is broken.
        f.seek(4096);
        f.write(QByteArray(4096 * 2, '\0'));
        f.close();
        damaged_ = Bytes();
    }
    // Returns an empty array when the file cannot be opened, and that never equals the broken file
    // of at least 12288 bytes.
    QByteArray Bytes() const {
        QFile f(paths_.dbFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The error start-up would hand over for this file; the message text is only sample detail.
    storage::DamagedDatabaseError Damage() const {
        return storage::DamagedDatabaseError(paths_.dbFileName,
                                             QStringLiteral("Page 2: btreeInitPage() returns error code 11"));
    }
    QByteArray damaged_;
};

// Answering Yes restores weekly.tvb, which passes QuickCheck and holds the marker again, and keeps
// exactly one byte-for-byte copy of the broken file beside it.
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

// Answering No asks once, returns false and leaves every byte of the file as it was.
TEST_F(DamagedDatabaseTest, NoEndsWithTheFileUntouched) {
    BoxRecorder boxes;
    boxes.answer(QMessageBox::No);
    EXPECT_FALSE(OfferRestoreOfDamagedDatabase(nullptr, paths_, Damage()));
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_TRUE(Bytes() == damaged_);
}

// While the program runs: the background check finds the damage, the offer comes once, and
// nothing writes to the file any more whatever the answer.
TEST_F(DamagedDatabaseTest, DamageFoundWhileRunningIsOfferedOnce) {
    // The declined pass runs first. The restore pass writes the broken bytes back, so it starts
    // from the same file as the declined pass.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "restored" : "declined");
        if (yes) {
            QFile f(paths_.dbFileName);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damaged_);
        }
        // The program runs on the file as an ordinary start leaves it: opened, not checked.
        storage::OpenMainConnection(paths_.dbFileName);
        BoxRecorder boxes;
        boxes.answer(yes ? QMessageBox::Yes : QMessageBox::No);
        int restored = 0, lost = 0;
        {
            // The watch lives only inside this block, so its destructor has run before the boxes
            // and callback counts are checked.
            DamageWatch watch(
                nullptr, paths_, true, [&] { ++restored; }, [&] { ++lost; });
            QElapsedTimer clock;
            clock.start();
            // Polls in 50 ms steps for up to 30 s; qWait keeps the event loop turning so the
            // watch's checks and the recorded box can happen.
            while (!watch.answered() && clock.elapsed() < 30000)
                QTest::qWait(50);
            ASSERT_TRUE(watch.answered());
            // Any second offer during this extra 1.2 s would raise the box count above what is
            // expected below.
            QTest::qWait(1200);  // further turns of the watch ask nothing more
        }
        ASSERT_GE(boxes.count(), 1);
        EXPECT_EQ(boxes.boxes().first().caption, QStringLiteral("数据库已损坏"));
        EXPECT_TRUE(boxes.boxes().first().text.startsWith(QStringLiteral("数据库文件已损坏")));
        EXPECT_EQ(boxes.count(), yes ? 2 : 1);  // the restore says it is done
        EXPECT_EQ(restored, yes ? 1 : 0);
        EXPECT_EQ(lost, 0);
        if (yes) {
            // After the restore the file is no longer recorded as damaged, so it opens and reads
            // normally.
            EXPECT_FALSE(storage::KnownDamage(paths_.dbFileName));
            storage::OpenMainConnection(paths_.dbFileName);
            EXPECT_EQ(storage::ReadComSys(QStringLiteral("Marker"), QString()), QStringLiteral("backed up"));
        } else {
            // After a refusal, writes are rejected with the damage error rather than reaching the
            // file, which therefore still matches damaged_.
            EXPECT_THROW(storage::WriteComSys(QStringLiteral("Marker"), QStringLiteral("x"), QString()),
                         storage::DamagedDatabaseError);
            EXPECT_TRUE(Bytes() == damaged_);
        }
        storage::CloseMainConnection();
    }
}

}  // namespace
