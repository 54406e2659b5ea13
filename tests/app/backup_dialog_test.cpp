// The backup dialog over the backup operations, end to end on a real database file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include "app/shell/backup_dialog.h"
#include "shell_fixture.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"

using namespace tovana;
using namespace tovana::app;
using tovana::test::BoxRecorder;
using tovana::test::FileChooser;

namespace {

// Fixture over ShellTest that adds helpers to snapshot the database file, list the safety copies
// and list the unpack folders; restarts_ counts calls of the restart callback given to each
// dialog.
class BackupDialogTest : public tovana::test::ShellTest {
  protected:
    // An unreadable file gives an empty array, so a comparison with an earlier snapshot fails
    // instead of crashing.
    QByteArray DbBytes() const {
        QFile f(paths_.dbFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Safety copies are matched by name pattern in appPath: one is expected after a successful
    // restore and none after a refused one.
    QStringList SafetyCopies() const {
        return QDir(paths_.appPath).entryList({QStringLiteral("qh_Tovana.db_*.bak")}, QDir::Files);
    }
    // Folders named T* under tmpPath hold an opened archive: one while it is open, none once a
    // restore has finished.
    QStringList UnpackFolders() const {
        return QDir(paths_.tmpPath).entryList({QStringLiteral("T*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    int restarts_ = 0;
};

TEST_F(BackupDialogTest, BackupThenRestoreWithTheSafetyCopyAndTheRestartRequest) {
    // The backup records "before"; it is overwritten with "after" later, so the value read after
    // the restore shows which state the database holds.
    storage::WriteComSys(QStringLiteral("Marker"), QStringLiteral("before"), QString());
    BoxRecorder boxes;
    FileChooser files;
    const QString archiveBase = dir_.file("archives/mybackup");  // no "." anywhere: ".tvb" is added
    // The chooser hands back a path inside this folder, so it must exist before the backup writes
    // there.
    QDir().mkpath(dir_.file("archives"));
    {
        // The dialog lives in its own scope, so it is destroyed before the archive is checked on
        // disk.
        TFrmBakRes dialog(TFrmBakRes::Mode::Backup, paths_, [this] { ++restarts_; });
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("数据备份与恢复"));
        EXPECT_TRUE(dialog.BtnBakup->isVisible());
        EXPECT_FALSE(dialog.btnOpen->isVisible());
        EXPECT_FALSE(dialog.BtnRestor->isVisible());
        // The default description has exactly two lines: a time line and a description line.
        const QStringList lines = dialog.MemoBakInf->toPlainText().split(u'\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("备份时间：")));
        EXPECT_EQ(lines[1], QStringLiteral("说    明：常规备份"));
        tovana::test::SaveScreenshot(&dialog, QStringLiteral("backup_dialog"));

        // Whitespace-only text counts as empty and is refused before any confirmation or file
        // chooser appears.
        dialog.MemoBakInf->setPlainText(QStringLiteral("  \n "));
        dialog.BtnBakup->click();
        EXPECT_EQ(boxes.last().text, QStringLiteral("备份说明不能为空！"));
        EXPECT_EQ(boxes.last().caption, QStringLiteral("青禾软件"));

        dialog.MemoBakInf->setPlainText(QStringLiteral("备份时间：测试\n说    明：发货前"));
        boxes.answer(QMessageBox::No);  // the warning: nothing happens
        dialog.BtnBakup->click();
        // No file request shows that answering No to the warning stops before the chooser is
        // opened.
        EXPECT_TRUE(files.requests().isEmpty());

        boxes.answer(QMessageBox::Yes);
        // A base name without an extension is chosen; the success message shows ".tvb" appended to
        // it.
        files.choose(archiveBase);
        dialog.BtnBakup->click();
        ASSERT_EQ(files.requests().size(), 1);
        EXPECT_TRUE(files.requests()[0].proposedName.startsWith(QStringLiteral("数据备份_")));
        EXPECT_EQ(boxes.last().caption, QStringLiteral("备份成功"));
        EXPECT_EQ(boxes.last().text,
                  QStringLiteral("成功完成数据备份，备份文件保存于：\n") + archiveBase + ".tvb");
        EXPECT_TRUE(dialog.BtnBakup->isEnabled());
        // The readme written into tmpPath for the archive is gone after the backup.
        EXPECT_FALSE(QFile::exists(paths_.tmpPath + "readme.txt"));
    }
    ASSERT_TRUE(QFile::exists(archiveBase + ".tvb"));

    storage::WriteComSys(QStringLiteral("Marker"), QStringLiteral("after"), QString());
    // Snapshot of the database holding "after"; the safety copy must equal it byte for byte.
    const QByteArray changed = DbBytes();
    {
        TFrmBakRes dialog(TFrmBakRes::Mode::Restore, paths_, [this] { ++restarts_; });
        dialog.show();
        EXPECT_FALSE(dialog.BtnBakup->isVisible());
        EXPECT_TRUE(dialog.btnOpen->isVisible());
        // Restore stays disabled until an archive has been opened successfully.
        EXPECT_FALSE(dialog.BtnRestor->isEnabled());
        EXPECT_TRUE(dialog.MemoBakInf->isReadOnly());

        boxes.answer(QMessageBox::Yes);
        files.choose(QString());  // cancelled: nothing changes
        dialog.btnOpen->click();
        EXPECT_FALSE(dialog.BtnRestor->isEnabled());

        boxes.answer(QMessageBox::Yes);
        files.choose(archiveBase + ".tvb");
        dialog.btnOpen->click();
        EXPECT_TRUE(dialog.BtnRestor->isEnabled());
        EXPECT_EQ(dialog.MemoBakInf->toPlainText(), QStringLiteral("备份时间：测试\n说    明：发货前"));
        // Opening unpacks into exactly one T* folder and shows the stored description unchanged.
        EXPECT_EQ(UnpackFolders().size(), 1);
        tovana::test::SaveScreenshot(&dialog, QStringLiteral("restore_dialog"));

        boxes.answer(QMessageBox::Yes);
        dialog.BtnRestor->click();
        EXPECT_EQ(boxes.last().text, QStringLiteral("数据恢复成功，本软件将立即重启！"));
        EXPECT_EQ(boxes.last().caption, QStringLiteral("提示"));
        EXPECT_EQ(restarts_, 1);
        EXPECT_TRUE(dialog.restored());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(UnpackFolders().isEmpty());
        EXPECT_FALSE(storage::IsMainConnected());  // left closed for the restart
    }
    // The replaced database is kept next to the database; the restored one holds the
    // state of the backup.
    const QStringList copies = SafetyCopies();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(paths_.appPath + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The safety copy holds the database as it was just before the restore, not the backup's
    // state.
    EXPECT_EQ(copy.readAll(), changed);
    // The restore leaves the connection closed, so it must be reopened before reading the marker.
    storage::OpenMainConnection(paths_.dbFileName);
    EXPECT_EQ(storage::ReadComSys(QStringLiteral("Marker"), QString()), QStringLiteral("before"));
}

TEST_F(BackupDialogTest, DamagedArchiveShowsItsErrorAndLeavesTheDatabase) {
    const QString archive = dir_.file("broken.tvb");
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes 32 bytes that do not form a valid archive.
        f.write(QByteArray("\x05\x00\x00\x00TITLE-not-an-archive-at-all", 32));
    }
    const QByteArray before = DbBytes();
    BoxRecorder boxes;
    FileChooser files;
    TFrmBakRes dialog(TFrmBakRes::Mode::Restore, paths_, [this] { ++restarts_; });
    dialog.show();
    boxes.answer(QMessageBox::Yes);
    files.choose(archive);
    dialog.btnOpen->click();
    // At least two boxes: the confirmation answered Yes and then the archive's error.
    ASSERT_GE(boxes.count(), 2);
    // The archive's own error, shown by the error reporter.
    EXPECT_EQ(boxes.last().text, ArchiveErrorMessage(kErrCannotReadArchive));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("青禾软件"));
    EXPECT_FALSE(dialog.BtnRestor->isEnabled());
    // The database bytes, the absence of safety copies, the open connection and the zero restart
    // count together show that nothing was touched.
    EXPECT_EQ(DbBytes(), before);
    EXPECT_TRUE(SafetyCopies().isEmpty());
    EXPECT_TRUE(storage::IsMainConnected());
    EXPECT_EQ(restarts_, 0);
}

TEST_F(BackupDialogTest, RestoreWithoutTheDatabaseInTheArchiveKeepsTheConnection) {
    // An archive holding only a description: the restore has no database to put in place.
    BoxRecorder boxes;
    FileChooser files;
    const QString archive = dir_.file("readme-only.tvb");
    {
        // The writer is scoped so it is destroyed before the dialog opens the archive it made.
        BackupFile writer;
        QFile readme(dir_.file("readme.txt"));
        ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
        readme.write("only a note\r\n");
        readme.close();
        // The archive holds only readme.txt; its text without the trailing CRLF becomes the shown
        // description.
        ASSERT_TRUE(writer.Backup({dir_.file("readme.txt")}, archive));
    }
    TFrmBakRes dialog(TFrmBakRes::Mode::Restore, paths_, [this] { ++restarts_; });
    dialog.show();
    boxes.answer(QMessageBox::Yes);
    files.choose(archive);
    dialog.btnOpen->click();
    EXPECT_EQ(dialog.MemoBakInf->toPlainText(), QStringLiteral("only a note"));
    ASSERT_TRUE(dialog.BtnRestor->isEnabled());
    dialog.BtnRestor->click();
    // Without a database in the archive, the restore reports it, disables the button again, keeps
    // the connection and removes the unpack folder.
    EXPECT_EQ(boxes.last().text, QStringLiteral("备份文件不存在，无法恢复！"));
    EXPECT_FALSE(dialog.BtnRestor->isEnabled());
    EXPECT_TRUE(storage::IsMainConnected());
    EXPECT_TRUE(UnpackFolders().isEmpty());
    EXPECT_EQ(restarts_, 0);
}

TEST_F(BackupDialogTest, FailedCopyKeepsTheDatabaseAndReconnects) {
    BoxRecorder boxes;
    FileChooser files;
    const QString archive = dir_.file("good.tvb");
    {
        // A valid archive is made first; the dialog need not be shown for its buttons to work.
        TFrmBakRes dialog(TFrmBakRes::Mode::Backup, paths_, [this] { ++restarts_; });
        boxes.answer(QMessageBox::Yes);
        files.choose(archive);
        dialog.BtnBakup->click();
        ASSERT_TRUE(QFile::exists(archive));
    }
    storage::WriteComSys(QStringLiteral("Marker"), QStringLiteral("kept"), QString());
    // A journal next to the database means it is still in use: the copy is refused.
    QFile journal(paths_.dbFileName + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.close();
    // Snapshot taken after the journal exists; the refused restore must leave these bytes
    // unchanged.
    const QByteArray before = DbBytes();

    TFrmBakRes dialog(TFrmBakRes::Mode::Restore, paths_, [this] { ++restarts_; });
    boxes.answer(QMessageBox::Yes);
    files.choose(archive);
    dialog.btnOpen->click();
    boxes.answer(QMessageBox::Yes);
    dialog.BtnRestor->click();
    // The refusal leaves the database as it was and reconnects it, so "kept" is still readable.
    EXPECT_EQ(boxes.last().text, QStringLiteral("无法完成数据恢复，请稍候再试！"));
    EXPECT_FALSE(dialog.BtnRestor->isEnabled());
    EXPECT_EQ(restarts_, 0);
    EXPECT_EQ(DbBytes(), before);
    ASSERT_TRUE(storage::IsMainConnected());
    EXPECT_EQ(storage::ReadComSys(QStringLiteral("Marker"), QString()), QStringLiteral("kept"));
    // Removed only at the end; a failed ASSERT above returns early and leaves the journal in
    // place.
    QFile::remove(paths_.dbFileName + "-journal");
}

}  // namespace
