#pragma once
// The backup archive (".tvb"): a list of files, each stored under its lower-cased full path
// with its last-write time, compressed in independent chunks of 16384 bytes (one complete
// zlib stream each, or stored as they are when compression does not help). Archives may be
// split into volumes and may carry a list of file identities.
//
// Layout (all integers 32-bit signed little-endian, texts GBK without terminator):
//   title length, title, total size, file count,
//   entries: name length, name, file time, data block(s)
//   end marker 0
// Data block: "EC2\0", chunks (length L, then |L| bytes; L > 0 zlib stream, L < 0 stored), 0.
// A volume switch is an entry named "NEXT:DISK" + 3 digits; the next volume (the archive's
// name with the extension ".001", ".002", ...) continues with a data block of the same file.
//
// The Windows archive attribute (incremental backups, clearing the flag after storing) has
// no equivalent on this platform and is not offered.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

#include "common/errors.h"

namespace tovana {

enum class CompressionLevel { clFastest, clNone, clDefault, clMax };
enum class RestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

// Error codes of the archive component; the texts are ArchiveErrorText().
enum ArchiveErrorCode {
    kErrNone = 0,
    kErrCannotReadFile = 1,
    kErrOverwriteFailed = 2,
    kErrCannotReadArchive = 3,
    kErrCannotWriteArchive = 4,
    kErrInvalidArchiveType = 5,
    kErrCompression = 6,
    kErrFileIdList = 7,
};
QString ArchiveErrorText(int code);
// What the user reads for an error code: a Chinese sentence with the component's text
// after it, e.g. "无法读取备份文件（Cannot read archive）".
QString ArchiveErrorMessage(int code);

// Raised for the archive errors that end a restore at once (an unreadable header or entry,
// a data block without its marker outside a file being restored).
class ArchiveError : public AppError {
  public:
    explicit ArchiveError(int code) : AppError(ArchiveErrorMessage(code)), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};

// Without an onError handler an error is written to the log; without an onNeedDisk handler
// a backup goes on with the next volume at once and a restore takes the next volume when its
// file exists. Whoever runs an operation with the seller at hand sets both handlers.
// "Please insert disk %s and click OK to continue." for the volume number.
QString InsertDiskText(int volume);

// One file a backup stores: where it is read from and the name it gets in the archive.
struct BackupListItem {
    QString path;       // absolute path on disk (its time is stored)
    QString entryName;  // lower-cased full path
    QString readFrom;   // when set, the bytes are read from this file instead (a snapshot)
};

class BackupFile {
  public:
    static QString version() { return QStringLiteral("5.10"); }

    // Settings.
    QString backupTitle;
    CompressionLevel compressionLevel = CompressionLevel::clDefault;
    RestoreMode restoreMode = RestoreMode::rmAll;
    qint64 maxSize = 0;            // volume size limit in bytes; 0 = one volume
    bool restoreFullPath = false;  // below the target folder with the stored path minus its drive
    bool saveFileID = false;       // store the identity list "FILE:LIST"
    int threadCount = 0;           // compression and inflation threads; 0 = one per processor

    // Events. Progress is reported after every chunk on the calling thread; a handler that
    // lets pending events run keeps a window responsive. Returning false cancels.
    std::function<bool(const QString& fileName, int percent)> onProgress;
    // Asked before the next volume is written or read; false cancels.
    std::function<bool(int volume)> onNeedDisk;
    // May change the target and the decision for each file a restore meets.
    std::function<void(QString& target, const QDateTime& fileTime, bool& restore)> onRestoreFile;
    // After a file's data is complete, with the file still open (before its final name).
    std::function<void(const QString& fileName, QFile& file)> onFileRestored;
    std::function<void(int code, const QString& text)> onError;

    // Stores the files of the list (paths with wildcards "*" and "?" in the file-name part;
    // an item ending in a blank and "/s" also searches every sub-folder) into the archive.
    // True only when the end marker was written.
    // The archive is written under scratch names and appears under its own name only when
    // complete; an output that is the same file as one of the inputs is refused (error 4).
    bool Backup(const QStringList& fileList, const QString& archiveFileName);
    // The same for a list already made (ListFiles), where items may be read from snapshots.
    bool BackupItems(const QList<BackupListItem>& items, const QString& archiveFileName);

    // Restores every file of the archive into the target folder under its file-name part.
    // False at once, without a message, when the archive does not exist; raises
    // ArchiveError when the archive cannot be read. An empty target folder is refused:
    // use RestoreToStoredPaths to write to the stored full paths.
    bool Restore(const QString& archiveFileName, const QString& targetFolder);
    // Restores every file to the absolute path stored in the archive.
    bool RestoreToStoredPaths(const QString& archiveFileName);

    // The files a backup of the list would store, in order.
    static QList<BackupListItem> ListFiles(const QStringList& fileList, const QString& archiveFileName);

    // Outcome of the last operation.
    int errorCode() const { return errorCode_; }
    QString errorText() const { return errorCode_ ? ArchiveErrorText(errorCode_) : QString(); }
    QString errorFile() const { return errorFile_; }  // the file the error concerns, if any
    bool cancelled() const { return cancelled_; }
    int fileCount() const { return fileCount_; }      // files stored or restored
    QString title() const { return title_; }          // the title read by the last restore
    QStringList fileIds() const { return fileIds_; }  // the identity list read by the last restore

  private:
    bool RestoreImpl(const QString& archiveFileName, const QString& targetFolder, bool storedPaths);
    void SetError(int code, const QString& file);
    void ReportError();
    bool Progress(const QString& fileName, int percent);
    bool NeedDisk(int volume, const QString& volumeFile, bool reading);

    int errorCode_ = kErrNone;
    QString errorFile_;
    bool cancelled_ = false;
    int fileCount_ = 0;
    QString title_;
    QStringList fileIds_;
};

// Zlib level of a compression setting: 1, 0, 6, 9.
int ZlibLevel(CompressionLevel level);

// The file of volume `volume` of an archive: its extension replaced by "." and 3 digits.
QString VolumeFileName(const QString& archiveFileName, int volume);

}  // namespace tovana
