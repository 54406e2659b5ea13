#pragma once
// Backing the database up into an archive together with a description, and bringing a
// saved database back. Everything the window supplies (questions, file choices, messages,
// closing the connection, the restart) comes in as callbacks, so these operations run
// without windows and the backup dialog only wires its controls to them.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include "backup/backup_file.h"
#include "common/app_paths.h"

namespace tovana {

// Filter of the archive file dialogs.
QString ArchiveFileFilter();

// "数据备份_" + the time as year, month, day, hour, minutes, seconds (YYYYMMDDHHNNSS).
QString DefaultArchiveName(const QDateTime& now);
// The chosen path with ".tvb" appended when its file name holds no ".".
QString WithArchiveExtension(const QString& path);
// The description a backup starts with: the backup time and "说    明：常规备份".
QStringList InitialBackupDescription(const QDateTime& now);
// The question before a backup: it says that every station may keep working meanwhile.
QString BackupQuestion();
// The copy of the database kept by a restore: the database file name, "_", the time
// stamp with the hour (YYYYMMDDHHNNSS) and ".bak"; when a copy of that name exists (a
// second restore within the same second), "_2", "_3", ... before ".bak", so no earlier
// copy is ever replaced.
QString SafetyCopyName(const QString& dbFileName, const QDateTime& now);

// The whole check of a database file that is to replace the current one (SQLite's
// integrity_check on a connection of its own): empty when sound, else what is wrong.
QString DatabaseIntegrityProblems(const QString& path);

// Puts `incoming` in the place of the database file, with the data folder held
// exclusively (no other process may have the database open): the current file is first
// kept as the safety copy (written to the disk), then `incoming` is copied next to the
// database, written to the disk and moved over it. Returns the safety copy (empty when
// there was no database file). Raises AppError "无法完成数据恢复，请稍候再试！" with the
// reason when anything fails; the database file is then as it was.
QString ReplaceDatabaseFile(const QString& dbFileName, const QString& incoming, const QDateTime& now);

// Keeps the data folder's database before something replaces what it holds: an archive
// as 数据备份 writes it (a snapshot of the file, or of the server `paths.serverUrl` names in
// the SQLite layout, and the description as readme.txt), named `prefix` + the time with the
// hour (YYYYMMDDHHNNSS) + ".tvb" in the data folder, "_2", "_3", ... before ".tvb" when that
// name is taken. Returns the archive's path; raises AppError "数据备份失败！" with the reason.
QString KeepDatabaseArchive(const AppPaths& paths, const QString& prefix, const QStringList& description,
                            const QDateTime& now);

// The archive of the last backup made of the database (recorded at each backup), when it
// still exists; empty otherwise.
QString NewestBackup(const QString& dbFileName);

struct DataBackupHooks {
    // A question with Yes and No; true for Yes. Unset: Yes.
    std::function<bool(const QString& caption, const QString& text)> ask;
    // An information message. Unset: nothing is shown.
    std::function<void(const QString& caption, const QString& text)> inform;
    // The save dialog offering the default name; an empty result is a cancel.
    std::function<QString(const QString& defaultName)> chooseSaveFile;
    // The open dialog; an empty result is a cancel.
    std::function<QString()> chooseOpenFile;
    // Progress of the archive work (see BackupFile::onProgress); false cancels.
    std::function<bool(const QString& fileName, int percent)> progress;
    // Errors of the archive component, shown before the operation's own message.
    // Unset: the component's built-in behaviour.
    std::function<void(int code, const QString& text)> archiveError;
    // Asked before the next volume of an archive is read (see BackupFile::onNeedDisk); false
    // cancels. Unset: the volume is taken when its file exists.
    std::function<bool(int volume)> needDisk;
    // Closes the program's database connection before the database file is replaced.
    std::function<void()> closeConnection;
    // Asks the program to end and start again after a successful restore.
    std::function<void()> requestRestart;
    // The current time; unset: the clock.
    std::function<QDateTime()> now;
};

// The state and operations of the backup dialog, without the window.
class DataBackup {
  public:
    // The database file and the scratch folder; both must be set (std::logic_error).
    DataBackup(QString dbFileName, QString tmpPath, DataBackupHooks hooks);
    // The data folder's database (its file, or the server it names) and scratch folder.
    DataBackup(const AppPaths& paths, DataBackupHooks hooks);

    // Backup: checks the description, asks, lets the user choose the archive and stores the
    // database and the description into it. Returns the archive's name, or an empty text
    // when the user said no or cancelled. Raises AppError with the message for the user.
    QString Backup(const QStringList& description);

    // Opening an archive: asks, lets the user choose it and unpacks it into a new folder
    // under the scratch folder. True when an archive was unpacked: the restore is enabled
    // and description() holds its readme when it has one.
    bool OpenArchive();

    // Restore: replaces the database by the unpacked one, keeping the old one as the
    // safety copy, then asks for the restart. True when done; false when the user said no.
    // Raises AppError with the message for the user. The unpacked folder is removed
    // whatever the outcome, and the restore is disabled until an archive is opened again.
    bool Restore();

    QStringList description() const { return description_; }
    void setDescription(const QStringList& lines) { description_ = lines; }
    bool restoreEnabled() const { return restoreEnabled_; }
    bool restored() const { return restored_; }
    QString unpackFolder() const { return unpackFolder_; }
    // The unpacked database waiting to be restored.
    QString waitingFile() const { return waitingFile_; }

  private:
    QDateTime Now() const;
    bool Ask(const QString& caption, const QString& text) const;
    void Inform(const QString& caption, const QString& text) const;
    void Configure(BackupFile& archive) const;
    void EndRestore();

    QString dbFileName_;
    QString tmpPath_;
    // The server the data folder's database lives on (the process paths'); empty for the
    // file. A backup then archives a snapshot of the server in the SQLite layout.
    QString serverUrl_;
    DataBackupHooks hooks_;
    QStringList description_;
    QString unpackFolder_;
    QString waitingFile_;
    bool restoreEnabled_ = false;
    bool restored_ = false;
};

}  // namespace tovana
