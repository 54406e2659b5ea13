/*
 * Writes and reads the program's backup archives. An archive starts with a header holding the
 * title, total size and file count. Each file follows as a length-prefixed GBK name, a packed time
 * and a data block of length-prefixed compressed chunks ending in a zero, and a zero name length
 * closes the archive. ListFiles expands wildcard and "/s" patterns into entries, and BackupItems
 * compresses them batch by batch through ChunkWorkers, splitting the output into numbered volumes
 * linked by volume-switch entries. RestoreImpl reads the archive back, writing each file under a
 * scratch name and renaming it once it is complete. Only the first error code and file are kept,
 * and they are reported once at the end.
 */
#include "backup/backup_file.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QtDebug>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "backup/chunk_codec.h"
#include "common/gbk.h"
#include "common/text_utils.h"

namespace tovana {
namespace {

// A name entry beginning with this text marks the switch to the next volume, and three digits of
// the volume number follow it.
const QByteArray kVolumeSwitchName = QByteArrayLiteral("NEXT:DISK");
// The entry name of the optional identity list, which a restore keeps in fileIds_ instead of
// writing it to disk.
const QByteArray kFileListName = QByteArrayLiteral("FILE:LIST");

// The end of a block is checked against the volume limit less this margin (one chunk of
// the largest size plus its length fields).
constexpr qint64 kVolumeMargin = 16484;
// Names and titles are short texts; longer ones only come from damaged archives.
constexpr qint32 kMaxNameLength = 32768;
constexpr qint32 kMaxTitleLength = 1 << 20;
// The identity list is kept in memory while it is read; a longer one is cut here.
constexpr qsizetype kMaxFileListBytes = 16 << 20;
// Volume numbers have three digits.
constexpr int kMaxVolume = 999;

// Chunks handed to the workers at a time: enough that the threads rarely wait for the
// slowest chunk of a batch, few enough to keep memory small (about 1 MB for two threads).
int BatchSize(const ChunkWorkers& workers) {
    // Two threads, for example, give batches of 32 chunks.
    return workers.threadCount() * 16;
}

// Windows wildcard matching: "*" any run, "?" one character, letters without regard to
// case; "*.*" matches every name.
bool WildMatch(QStringView name, QStringView pattern) {
    // "*.*" is treated as "*", so names without a dot match as well.
    if (pattern == u"*.*")
        pattern = u"*";
    // starP and starN remember the last star in the pattern and where its match in the name ends,
    // for backtracking.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // A star first matches nothing.
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            // On a mismatch after a star, the star takes one more character and matching resumes
            // just after it. For example, "ab.txt" against "*.txt" backtracks until the star
            // covers "ab".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// The permissions any new file of the user gets from the umask. Scratch files are made
// private and get these when they take their final name.
mode_t NewFileMode() {
    // umask can only be read by setting it, so it is set to 0 and immediately put back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // For example, a umask of 022 gives 0644.
    return 0666 & ~mask;
}

// True when both names lead to the same file (same device and inode).
bool SameFile(const QString& a, const QString& b) {
    struct stat sa, sb;
    // A name that cannot be stat'ed counts as a different file.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsRegularFile(const QString& path) {
    std::error_code ec;
    // The error_code overload keeps a failing check from throwing, and the path then counts as not
    // a regular file.
    return std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
}

// Adds the files of one folder that match one pattern to out, descending into subfolders first
// when recursive; seen holds the lower-cased paths already listed across all calls.
void ListIn(const QString& folder, const QString& pattern, bool recursive, const QString& archiveEntry,
            QSet<QString>& seen, QList<BackupListItem>& out) {
    const QDir dir(folder);
    if (recursive) {
        // Symbolic links to folders are not followed: a link cycle would never end.
        const QStringList subs = dir.entryList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
        for (const QString& sub : subs)
            ListIn(dir.filePath(sub), pattern, true, archiveEntry, seen, out);
    }
    QStringList names;
    // A pattern without wildcards is taken as a single file name and added without reading the
    // folder.
    const bool wildcard = pattern.contains(u'*') || pattern.contains(u'?');
    if (wildcard) {
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (WildMatch(name, pattern))
                names << name;
        }
    } else if (!pattern.isEmpty()) {
        names << pattern;
    }
    for (const QString& name : names) {
        const QString path = QDir::cleanPath(dir.absoluteFilePath(name));
        // Folders, devices and names that do not exist are dropped here.
        if (!IsRegularFile(path))
            continue;
        // Paths are compared in lower case, so two names that differ only in case are listed once.
        const QString entry = path.toLower();
        // An earlier archive a pattern meets is left out; a file named as such stays in the
        // list, and the backup refuses to write over it.
        if (seen.contains(entry) || (wildcard && entry == archiveEntry))
            continue;
        seen.insert(entry);
        // readFrom stays empty, which means the bytes are read from path itself.
        out.append({path, entry, QString()});
    }
}

// Least significant byte first; for example, 1 gives the bytes 01 00 00 00.
QByteArray Int32Bytes(qint32 value) {
    const quint32 u = static_cast<quint32>(value);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    return QByteArray(b, 4);
}

// Each byte passes through unsigned char so that a high byte is not sign-extended.
qint32 Int32From(const char* b) {
    const quint32 u = static_cast<quint32>(static_cast<unsigned char>(b[0])) |
                      static_cast<quint32>(static_cast<unsigned char>(b[1])) << 8 |
                      static_cast<quint32>(static_cast<unsigned char>(b[2])) << 16 |
                      static_cast<quint32>(static_cast<unsigned char>(b[3])) << 24;
    return static_cast<qint32>(u);
}

QByteArray VolumeSwitchName(int volume) {
    // Only the last three digits of the volume number are kept, to match the three digits
    // VolumeSwitchNumber expects.
    return kVolumeSwitchName + PadZero(volume % 1000, 3).toLatin1();
}

// The volume number of a volume-switch name, or -1 when the name is not one; 0 for a
// switch name whose number cannot be read.
int VolumeSwitchNumber(const QByteArray& name) {
    if (!name.startsWith(kVolumeSwitchName))
        return -1;
    // For example, a switch name ending in "002" gives 2.
    const QByteArray digits = name.mid(kVolumeSwitchName.size());
    if (digits.size() != 3)
        return 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
    }
    return digits.toInt();
}

// Reads the archive's volumes and keeps track of where it is.
class ArchiveInput {
  public:
    // Also used to move to a new volume, so the previous one is closed first.
    bool Open(const QString& path) {
        file_.close();
        // Only a regular file, opened without waiting: a FIFO or device in the archive's
        // place would block the restore for good.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // With AutoCloseHandle, file_ takes over the descriptor and closes it from then on.
        if (!file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        // size_ is the size of this volume, and both remaining and percent count against it.
        size_ = st.st_size;
        return true;
    }
    void Close() { file_.close(); }
    qint64 remaining() const { return size_ - file_.pos(); }
    // An empty volume counts as fully read.
    int percent() const { return size_ > 0 ? static_cast<int>(file_.pos() * 100 / size_) : 100; }
    bool Read(char* data, qint64 size) {
        // Every read is checked against what is left of the volume, so a damaged length fails here
        // and never produces a short read.
        if (size > remaining())
            return false;
        return file_.read(data, size) == size;
    }
    bool ReadInt(qint32& value) {
        char b[4];
        if (!Read(b, 4))
            return false;
        value = Int32From(b);
        return true;
    }
    bool ReadBytes(QByteArray& bytes, qint32 size) {
        // A negative or oversized length is refused before the buffer is resized, so a damaged
        // length cannot cause a huge allocation.
        if (size < 0 || size > remaining())
            return false;
        bytes.resize(size);
        return Read(bytes.data(), size);
    }
    bool Skip(qint64 size) {
        if (size > remaining())
            return false;
        return file_.seek(file_.pos() + size);
    }

  private:
    QFile file_;
    qint64 size_ = 0;
};

// Where a data block goes: a file being restored, memory, or nowhere.
struct BlockSink {
    QIODevice* device = nullptr;  // null: the block is read past
    QByteArray* memory = nullptr;
    // A chunk that would take the memory past this limit is not appended.
    qsizetype memoryLimit = 0;
};

// The outcomes of reading one block; each caller turns them into its own error code or exception.
enum class BlockResult { Ok, BadMarker, Truncated, Zlib, WriteFailed, Cancelled };

// The volumes of an archive being written, each under a scratch name in its folder.
class ArchiveOutput {
  public:
    // An archive that was never committed has its scratch volumes removed when it goes out of
    // scope.
    ~ArchiveOutput() { Discard(); }
    bool StartVolume(const QString& finalName) {
        // The scratch name is hidden by a leading dot and sits in the same folder as the final
        // name, so the later rename stays within one file system.
        auto file =
            std::make_unique<QTemporaryFile>(QFileInfo(finalName).absolutePath() + QStringLiteral("/.") +
                                             QFileInfo(finalName).fileName() + QStringLiteral(".XXXXXX"));
        if (!file->open())
            return false;
        // Each volume keeps its scratch file until Commit renames it.
        volumes_.push_back({std::move(file), finalName});
        return true;
    }
    bool isOpen() const { return !volumes_.empty() && volumes_.back().file->isOpen(); }
    qint64 pos() const { return isOpen() ? volumes_.back().file->pos() : 0; }
    qint64 write(const QByteArray& bytes) { return isOpen() ? volumes_.back().file->write(bytes) : -1; }
    // Writes the current volume out to the disk.
    bool EndVolume() {
        if (!isOpen())
            return false;
        QTemporaryFile& f = *volumes_.back().file;
        // fsync forces the data to disk before any rename can make the volume visible.
        const bool ok = f.flush() && ::fsync(f.handle()) == 0;
        f.close();
        // close can still report a late write error, so error() is checked after it.
        return ok && f.error() == QFileDevice::NoError;
    }
    // Moves every volume to its name, the first volume last (it is what a restore opens).
    bool Commit() {
        if (!EndVolume())
            return false;
        // Volumes are renamed from the last back to the first, so the first volume, which a
        // restore opens, appears only after all the others. Each scratch file is first given the
        // user's usual permissions, replacing the private mode QTemporaryFile creates it with.
        for (auto it = volumes_.rbegin(); it != volumes_.rend(); ++it) {
            ::chmod(QFile::encodeName(it->file->fileName()).constData(), NewFileMode());
            if (::rename(QFile::encodeName(it->file->fileName()).constData(),
                         QFile::encodeName(it->finalName).constData()) != 0)
                return false;
            // After the rename the scratch name no longer exists, so automatic removal is turned
            // off.
            it->file->setAutoRemove(false);
            // Syncing the folder makes the rename itself durable.
            SyncFolder(QFileInfo(it->finalName).absolutePath());
        }
        // Auto-removal is already off for every renamed volume, so clearing the list leaves the
        // finished files in place.
        volumes_.clear();
        return true;
    }
    // Removes the scratch files of an archive that was not completed.
    void Discard() { volumes_.clear(); }

  private:
    // A folder that cannot be opened is simply left unsynced.
    static void SyncFolder(const QString& folder) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    struct Volume {
        std::unique_ptr<QTemporaryFile> file;
        QString finalName;
    };
    std::vector<Volume> volumes_;
};

// A file being restored: written under a scratch name in the target's folder and moved
// to its name once complete, so a damaged or cancelled restore never leaves a partial file
// in place of the one that was there.
struct PendingFile {
    std::unique_ptr<QTemporaryFile> file;
    QString target;
    // The packed modification time from the archive, applied when the file is finished.
    quint32 time = 0;
};

}  // namespace

// English texts, which ArchiveErrorMessage places in brackets after the Chinese message; an
// unknown code gives an empty text.
QString ArchiveErrorText(int code) {
    switch (code) {
        case kErrCannotReadFile:
            return QStringLiteral("Cannot read file");
        case kErrOverwriteFailed:
            return QStringLiteral("Overwriting file failed");
        case kErrCannotReadArchive:
            return QStringLiteral("Cannot read archive");
        case kErrCannotWriteArchive:
            return QStringLiteral("Cannot write to archive");
        case kErrInvalidArchiveType:
            return QStringLiteral("Invalid archive type");
        case kErrCompression:
            return QStringLiteral("Compression error");
        case kErrFileIdList:
            return QStringLiteral("Cannot create temporary file to save the file IDs");
        default:
            return {};
    }
}

QString ArchiveErrorMessage(int code) {
    QString text;
    switch (code) {
        case kErrCannotReadFile:
            text = QStringLiteral("无法读取或写入文件");
            break;
        case kErrOverwriteFailed:
            text = QStringLiteral("覆盖文件失败");
            break;
        case kErrCannotReadArchive:
            text = QStringLiteral("无法读取备份文件，文件不完整或已损坏");
            break;
        case kErrCannotWriteArchive:
            text = QStringLiteral("无法写入备份文件");
            break;
        case kErrInvalidArchiveType:
            text = QStringLiteral("不是有效的备份文件");
            break;
        case kErrCompression:
            text = QStringLiteral("备份文件中的压缩数据出错");
            break;
        case kErrFileIdList:
            text = QStringLiteral("无法创建保存文件标识的临时文件");
            break;
        default:
            return {};
    }
    // An unknown code has already returned an empty text, so only known codes get the bracketed
    // English part.
    return text + QStringLiteral("（") + ArchiveErrorText(code) + QStringLiteral("）");
}

QString InsertDiskText(int volume) {
    return QStringLiteral("Please insert disk %1 and click OK to continue.").arg(volume);
}

// Maps the compression levels to zlib levels 0 to 9; a value outside the enum gets 6.
int ZlibLevel(CompressionLevel level) {
    switch (level) {
        case CompressionLevel::clFastest:
            return 1;
        case CompressionLevel::clNone:
            return 0;
        case CompressionLevel::clDefault:
            return 6;
        case CompressionLevel::clMax:
            return 9;
    }
    return 6;
}

// Replaces everything after the last dot with the volume number. For example, /b/data.bak with
// volume 2 gives /b/data.002, and a name without a dot, such as "data", gives data.002.
QString VolumeFileName(const QString& archiveFileName, int volume) {
    const QFileInfo fi(archiveFileName);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot >= 0 ? name.left(dot) : name;
    return fi.dir().filePath(base + u'.' + PadZero(volume % 1000, 3));
}

QList<BackupListItem> BackupFile::ListFiles(const QStringList& fileList, const QString& archiveFileName) {
    static const QRegularExpression kSubFolders(QStringLiteral("\\s/[sS]$"));
    // The archive's own path in the same cleaned, lower-case form as the entries, so that ListIn
    // can leave it out.
    const QString archiveEntry =
        archiveFileName.isEmpty() ? QString()
                                  : QDir::cleanPath(QFileInfo(archiveFileName).absoluteFilePath()).toLower();
    QList<BackupListItem> out;
    QSet<QString> seen;
    for (const QString& raw : fileList) {
        QString item = raw.trimmed();
        bool recursive = false;
        const QRegularExpressionMatch m = kSubFolders.match(item);
        if (m.hasMatch()) {
            recursive = true;
            item = item.left(m.capturedStart()).trimmed();
        }
        // A line that is empty, or that held nothing but "/s", lists nothing.
        if (item.isEmpty())
            continue;
        const QFileInfo fi(item);
        // A relative folder part is made absolute against the current folder by QFileInfo.
        ListIn(fi.absolutePath(), fi.fileName(), recursive, archiveEntry, seen, out);
    }
    return out;
}

void BackupFile::SetError(int code, const QString& file) {
    // Only the first error is kept, and later calls leave it unchanged.
    if (errorCode_ != kErrNone)
        return;
    errorCode_ = code;
    errorFile_ = file;
}

void BackupFile::ReportError() {
    if (errorCode_ == kErrNone)
        return;
    // Without a handler the error goes to the debug log together with the file name.
    if (onError) {
        onError(errorCode_, errorText());
    } else {
        qWarning().noquote() << errorText() << errorFile_;
    }
}

bool BackupFile::Progress(const QString& fileName, int percent) {
    if (!onProgress)
        return true;
    // The percentage is clamped to 0..100, and a false answer from the handler records a cancel.
    if (onProgress(fileName, Clamp(percent, 0, 100)))
        return true;
    cancelled_ = true;
    return false;
}

bool BackupFile::NeedDisk(int volume, const QString& volumeFile, bool reading) {
    // When a handler is set, it decides. Without one, writing always goes on, and reading goes on
    // only if the volume file exists.
    if (onNeedDisk)
        return onNeedDisk(volume);
    return !reading || QFileInfo::exists(volumeFile);
}

bool BackupFile::Backup(const QStringList& fileList, const QString& archiveFileName) {
    return BackupItems(ListFiles(fileList, archiveFileName), archiveFileName);
}

bool BackupFile::BackupItems(const QList<BackupListItem>& items, const QString& archiveFileName) {
    // Every run starts with a clean error, cancel flag and file count.
    errorCode_ = kErrNone;
    errorFile_.clear();
    cancelled_ = false;
    fileCount_ = 0;
    // Writing the archive over a file it is to read would destroy that file (a symbolic or
    // hard link is the same file under another name): refused before anything is opened.
    for (const BackupListItem& item : items) {
        // Both the listed path and readFrom are checked, since the bytes may come from either.
        if (SameFile(item.path, archiveFileName) ||
            (!item.readFrom.isEmpty() && SameFile(item.readFrom, archiveFileName))) {
            SetError(kErrCannotWriteArchive, archiveFileName);
            ReportError();
            return false;
        }
    }
    // A cancel given at this first call sets cancelled_, which stops the loop before the first
    // file.
    Progress(QString(), 0);

    struct Source {
        QString path;  // empty for the identity list
        QByteArray entryName;
        QByteArray data;   // the identity list
        QString readFrom;  // where the bytes come from when not from `path`
    };
    std::vector<Source> sources;
    // The sum of the listed file sizes plus the identity list; the header stores only its low 32
    // bits.
    quint64 totalSize = 0;
    for (const BackupListItem& item : items)
        totalSize += static_cast<quint64>(QFileInfo(item.path).size());
    if (saveFileID) {
        QByteArray list;
        for (const BackupListItem& item : items) {
            const QFileInfo fi(item.path);
            // Each line holds the GBK name, a tab, the packed time, "=", the size and CRLF.
            list += ToGbk(item.entryName) + '\t' +
                    QByteArray::number(static_cast<qint32>(PackFileTime(fi.lastModified()))) + '=' +
                    QByteArray::number(fi.size()) + "\r\n";
        }
        totalSize += static_cast<quint64>(list.size());
        // The identity list is pushed first, so it comes ahead of every file in the archive.
        sources.push_back({QString(), kFileListName, list, QString()});
    }
    for (const BackupListItem& item : items)
        sources.push_back({item.path, ToGbk(item.entryName.trimmed()), {}, item.readFrom});

    // Every volume is written under a scratch name next to its final name and moved there
    // only when the whole archive is complete: a backup that fails or is killed half-way
    // leaves an earlier archive of the same name as it was, and nothing of its own.
    ArchiveOutput out;
    // Write failures are gathered in writeOk instead of being checked after every write, and once
    // it is false the write lambda stops writing.
    bool writeOk = out.StartVolume(archiveFileName);
    auto write = [&](const QByteArray& bytes) {
        if (writeOk && out.write(bytes) != bytes.size())
            writeOk = false;
    };
    auto writeInt = [&](qint32 v) { write(Int32Bytes(v)); };
    const QByteArray title = ToGbk(backupTitle);
    writeInt(static_cast<qint32>(title.size()));
    write(title);
    writeInt(static_cast<qint32>(static_cast<quint32>(totalSize)));
    writeInt(static_cast<qint32>(items.size()));
    if (!writeOk)
        SetError(kErrCannotWriteArchive, archiveFileName);

    ChunkWorkers workers(threadCount, ZlibLevel(compressionLevel));
    const size_t batchSize = static_cast<size_t>(BatchSize(workers));
    // Volume 0 is the archive file itself; the following volumes are numbered from 1.
    int volume = 0;
    // Counts the chunks in the current volume, so that every volume takes at least one before it
    // can end.
    int chunksInVolume = 0;
    quint64 doneBytes = 0;
    std::vector<ChunkJob> batch;
    batch.reserve(batchSize);

    for (const Source& source : sources) {
        if (errorCode_ != kErrNone || cancelled_)
            break;
        std::unique_ptr<QIODevice> in;
        // The identity list is stamped with the time of the backup.
        QDateTime modified = QDateTime::currentDateTime();
        if (source.path.isEmpty()) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(source.data);
            in = std::move(buffer);
        } else {
            const QFileInfo fi(source.path);
            // A file that has disappeared since the list was made is skipped without an error and
            // is not counted.
            if (!fi.exists())
                continue;  // gone since the list was made
            modified = fi.lastModified();
            in = std::make_unique<QFile>(source.readFrom.isEmpty() ? source.path : source.readFrom);
        }
        if (!in->open(QIODevice::ReadOnly)) {
            SetError(kErrCannotReadFile, source.path);
            break;
        }
        // Each entry is the name length, the name and the packed time, followed by the block.
        writeInt(static_cast<qint32>(source.entryName.size()));
        write(source.entryName);
        writeInt(static_cast<qint32>(PackFileTime(modified)));
        const QString displayName = source.path.isEmpty() ? QString::fromLatin1(kFileListName) : source.path;

        // The block begins with the marker that the restore checks.
        write(QByteArray(kBlockMarker, 4));
        batch.clear();
        size_t next = 0;
        bool eof = false;
        while (errorCode_ == kErrNone && !cancelled_) {
            if (!writeOk) {
                SetError(kErrCannotWriteArchive, source.path);
                break;
            }
            // When the batch is used up, the next one is read and compressed in one go, each job
            // holding up to kChunkSize bytes.
            if (next == batch.size()) {
                if (eof)
                    break;
                batch.clear();
                next = 0;
                while (batch.size() < batchSize) {
                    ChunkJob job;
                    job.input.resize(kChunkSize);
                    qint64 got = 0;
                    // The loop reads until the chunk is full, because a single read may return
                    // fewer bytes.
                    while (got < kChunkSize) {
                        const qint64 r = in->read(job.input.data() + got, kChunkSize - got);
                        if (r < 0) {
                            SetError(kErrCannotWriteArchive, source.path);
                            break;
                        }
                        if (r == 0) {
                            eof = true;
                            break;
                        }
                        got += r;
                    }
                    // A chunk of zero bytes is dropped, so an empty file gets a block with no
                    // chunks.
                    if (errorCode_ != kErrNone || got == 0)
                        break;
                    job.input.resize(got);
                    batch.push_back(std::move(job));
                    if (eof)
                        break;
                }
                if (errorCode_ != kErrNone || batch.empty())
                    break;
                // Compresses the whole batch on the workers; each job comes back with ok, length
                // and output set.
                workers.Run(batch, true);
            }
            const ChunkJob& job = batch[next];
            if (!job.ok) {
                SetError(kErrCompression, source.path);
                break;
            }
            // A full volume ends this block; the file goes on in the next volume. Every
            // volume takes at least one chunk, so a tiny limit cannot produce endless volumes.
            if (maxSize > 0 && out.pos() >= maxSize - kVolumeMargin && chunksInVolume > 0) {
                // For example, with maxSize 1,440,000 a volume ends once 1,423,516 bytes are
                // written. The zero ends the current block, and a switch entry then names the next
                // volume.
                writeInt(0);
                if (++volume > kMaxVolume) {
                    SetError(kErrCannotWriteArchive, archiveFileName);
                    break;
                }
                // The switch names count up from 1, and the restore requires them to rise.
                const QByteArray switchName = VolumeSwitchName(volume);
                writeInt(static_cast<qint32>(switchName.size()));
                write(switchName);
                // After a failed write the loop returns to its top, where the error is recorded.
                if (!writeOk)
                    continue;
                // The full volume is flushed and synced before the next one is asked for.
                writeOk = out.EndVolume();
                const QString volumeFile = VolumeFileName(archiveFileName, volume);
                // A refused disk ends the backup as cancelled, and no volume is left open.
                if (!NeedDisk(volume, volumeFile, false)) {
                    cancelled_ = true;
                    break;
                }
                writeOk = writeOk && out.StartVolume(volumeFile);
                chunksInVolume = 0;
                // The file's block continues in the new volume with a fresh marker.
                write(QByteArray(kBlockMarker, 4));
                // next was not advanced, so the same chunk is written first into the new volume.
                continue;
            }
            // The absolute value of the length field is the number of output bytes that follow,
            // which is how the restore reads it.
            writeInt(job.length);
            write(job.output);
            ++chunksInVolume;
            doneBytes += static_cast<quint64>(job.input.size());
            ++next;
            if (!writeOk)
                continue;
            const int percent = totalSize > 0 ? static_cast<int>(doneBytes * 100 / totalSize) : 100;
            // Progress counts uncompressed bytes against totalSize; for example, 300 KB of 1.2 MB
            // gives 25.
            Progress(displayName, percent);
        }
        // A cancel at the disk request leaves no volume open to finish.
        if (errorCode_ != kErrNone || !out.isOpen())
            break;
        writeInt(0);  // end of block
        if (!writeOk) {
            SetError(kErrCannotWriteArchive, source.path);
            break;
        }
        // Only files whose block was closed are counted.
        ++fileCount_;
    }

    bool success = false;
    // The zero name length closes the archive, and only after that are the volumes renamed into
    // place.
    if (errorCode_ == kErrNone && !cancelled_) {
        writeInt(0);  // end marker
        if (writeOk && out.Commit()) {
            success = true;
        } else {
            SetError(kErrCannotWriteArchive, archiveFileName);
        }
    }
    // After a failure or a cancel this removes the scratch volumes; after a commit nothing is left
    // to remove.
    out.Discard();
    // The closing progress call must not turn a finished or failed run into a cancelled one, so
    // the flag is restored after it.
    const bool wasCancelled = cancelled_;
    Progress(QString(), 100);
    cancelled_ = wasCancelled;
    ReportError();
    return success;
}

bool BackupFile::Restore(const QString& archiveFileName, const QString& targetFolder) {
    return RestoreImpl(archiveFileName, targetFolder, false);
}

bool BackupFile::RestoreToStoredPaths(const QString& archiveFileName) {
    return RestoreImpl(archiveFileName, QString(), true);
}

// Restores into targetFolder, or into the full paths stored in the archive when storedPaths is
// set.
bool BackupFile::RestoreImpl(const QString& archiveFileName, const QString& targetFolder, bool storedPaths) {
    errorCode_ = kErrNone;
    errorFile_.clear();
    cancelled_ = false;
    fileCount_ = 0;
    title_.clear();
    fileIds_.clear();
    // A missing archive returns false without setting or reporting any error.
    if (!QFileInfo(archiveFileName).exists())
        return false;
    if (targetFolder.isEmpty() && !storedPaths) {
        // Writing to the stored full paths is only done when asked for by name.
        SetError(kErrCannotReadFile, archiveFileName);
        ReportError();
        return false;
    }
    // target ends in "/", so entry names are appended to it directly.
    const QString target =
        storedPaths ? QString() : QDir::cleanPath(QDir(targetFolder).absolutePath()) + u'/';
    // A target folder that does not exist yet is allowed, since the folders are created later with
    // mkpath.
    if (!storedPaths && QFileInfo::exists(targetFolder) && !QFileInfo(targetFolder).isDir()) {
        // Nothing can be restored into a file.
        SetError(kErrCannotReadFile, targetFolder);
        ReportError();
        return false;
    }

    // Records the error and leaves the function by exception, which skips the closing progress
    // call and ReportError; pending and input are cleaned up by their destructors.
    auto raise = [&](int code) {
        SetError(code, archiveFileName);
        throw ArchiveError(code);
    };

    ArchiveInput input;
    if (!input.Open(archiveFileName))
        raise(kErrCannotReadArchive);
    {
        qint32 titleLength = 0, totalSize = 0, count = 0;
        QByteArray titleBytes;
        // The title length is bounded before the title is read, while totalSize and count are only
        // checked for being present.
        if (!input.ReadInt(titleLength) || titleLength < 0 || titleLength > kMaxTitleLength ||
            !input.ReadBytes(titleBytes, titleLength) || !input.ReadInt(totalSize) || !input.ReadInt(count)) {
            raise(kErrCannotReadArchive);
        }
        title_ = FromGbk(titleBytes);
    }

    ChunkWorkers workers(threadCount, 6);
    const size_t batchSize = static_cast<size_t>(BatchSize(workers));
    std::vector<ChunkJob> batch;
    batch.reserve(batchSize);

    // Reads one data block into the sink, checking every length before anything is read.
    auto readBlock = [&](const BlockSink& sink, const QString& fileName) -> BlockResult {
        char marker[4];
        if (!input.Read(marker, 4))
            return BlockResult::Truncated;
        if (memcmp(marker, kBlockMarker, 4) != 0)
            return BlockResult::BadMarker;
        // With no sink, the chunks are skipped without being decompressed.
        const bool keep = sink.device != nullptr || sink.memory != nullptr;
        for (bool end = false; !end;) {
            batch.clear();
            // Up to one batch of chunk lengths and bytes is read, then the batch is decompressed
            // together.
            while (batch.size() < batchSize) {
                qint32 length = 0;
                if (!input.ReadInt(length))
                    return BlockResult::Truncated;
                if (length == 0) {
                    end = true;
                    break;
                }
                // A length beyond one chunk in either direction can only come from a damaged
                // archive, and it is reported as truncated.
                if (length < -kChunkSize || length > kChunkSize)
                    return BlockResult::Truncated;
                // The signed length goes to the worker in job.length, and its absolute value is
                // the number of bytes read.
                const qint32 size = length < 0 ? -length : length;
                if (!keep) {
                    if (!input.Skip(size))
                        return BlockResult::Truncated;
                    if (!Progress(fileName, input.percent()))
                        return BlockResult::Cancelled;
                    continue;
                }
                ChunkJob job;
                job.length = length;
                if (!input.ReadBytes(job.input, size))
                    return BlockResult::Truncated;
                batch.push_back(std::move(job));
            }
            // The batch is empty when the zero length came first; end is then set, so the loop
            // stops.
            if (batch.empty())
                continue;
            workers.Run(batch, false);
            for (const ChunkJob& job : batch) {
                if (!job.ok)
                    return BlockResult::Zlib;
                if (sink.device != nullptr) {
                    if (sink.device->write(job.output) != job.output.size())
                        return BlockResult::WriteFailed;
                } else if (sink.memory->size() + job.output.size() <= sink.memoryLimit) {
                    sink.memory->append(job.output);
                }
                // Progress here follows the position in the archive volume, not in the file.
                if (!Progress(fileName, input.percent()))
                    return BlockResult::Cancelled;
            }
        }
        return BlockResult::Ok;
    };

    // A block that is read past or kept in memory: a broken structure ends the restore.
    auto readOtherBlock = [&](const BlockSink& sink) -> bool {
        // Bad markers and truncation throw, a decompression error sets kErrCompression and returns
        // false, and a cancel returns false with no error.
        switch (readBlock(sink, QString())) {
            case BlockResult::Ok:
                return true;
            case BlockResult::BadMarker:
                raise(kErrInvalidArchiveType);
                break;
            case BlockResult::Truncated:
                raise(kErrCannotReadArchive);
                break;
            case BlockResult::Zlib:
                SetError(kErrCompression, archiveFileName);
                break;
            case BlockResult::WriteFailed:
            case BlockResult::Cancelled:
                break;
        }
        return false;
    };

    // A block of the file being restored: any failure is "Cannot read file" for it.
    auto readFileBlock = [&](PendingFile& pending) -> bool {
        // A file block never has a memory sink, and a bad marker or truncation is charged to the
        // file rather than to the archive.
        switch (readBlock({pending.file.get(), nullptr, 0}, pending.target)) {
            case BlockResult::Ok:
                return true;
            case BlockResult::Zlib:
                SetError(kErrCompression, pending.target);
                break;
            case BlockResult::BadMarker:
            case BlockResult::Truncated:
            case BlockResult::WriteFailed:
                SetError(kErrCannotReadFile, pending.target);
                break;
            case BlockResult::Cancelled:
                break;
        }
        return false;
    };

    // Moves a complete file to its name with the stored time.
    auto finish = [&](std::unique_ptr<PendingFile>& pending) -> bool {
        // A null pending means there is nothing to finish. Otherwise ownership moves into p, so
        // the scratch file is released whatever the outcome.
        if (!pending)
            return true;
        std::unique_ptr<PendingFile> p = std::move(pending);
        QTemporaryFile& f = *p->file;
        bool ok = f.flush();
        if (ok && onFileRestored) {
            // The handler receives the open scratch file before the rename, and the file is
            // flushed again afterwards.
            onFileRestored(p->target, f);
            ok = f.flush();
        }
        const QDateTime time = UnpackFileTime(p->time);
        // A stored time that cannot be unpacked leaves the file with the time of the restore.
        if (ok && time.isValid())
            f.setFileTime(time, QFileDevice::FileModificationTime);
        if (ok) {
            // The scratch file's private mode is replaced with the user's usual mode before the
            // file takes its name.
            ok = ::fchmod(f.handle(), NewFileMode()) == 0;
        }
        if (ok) {
            // rename replaces any file already at the target in a single step, so the old file
            // stays intact until this point.
            ok = std::rename(QFile::encodeName(f.fileName()).constData(),
                             QFile::encodeName(p->target).constData()) == 0;
        }
        if (!ok) {
            SetError(kErrCannotReadFile, p->target);
            return false;
        }
        // The scratch name is gone after the rename, so automatic removal is turned off.
        f.setAutoRemove(false);
        ++fileCount_;
        return true;
    };

    std::unique_ptr<PendingFile> pending;
    int volume = 0;
    // Each pass reads one entry. A zero name length ends the archive, a switch name opens the next
    // volume, the identity list is kept in memory, and any other name is a file.
    for (;;) {
        qint32 nameLength = 0;
        QByteArray name;
        if (!input.ReadInt(nameLength))
            raise(kErrCannotReadArchive);
        if (nameLength == 0) {
            // The last file is finished before the loop ends, and a failure here sets the error.
            finish(pending);
            break;
        }
        if (nameLength < 0 || nameLength > kMaxNameLength || !input.ReadBytes(name, nameLength)) {
            raise(kErrCannotReadArchive);
        }

        // A damaged switch number reads as 0, which is never above the current volume, so it is
        // refused.
        const int switchTo = VolumeSwitchNumber(name);
        if (switchTo >= 0) {
            // Volumes follow each other in rising order; anything else is a damaged archive.
            if (switchTo <= volume)
                raise(kErrCannotReadArchive);
            // The new volume number must be higher than the current one, and it replaces it.
            volume = switchTo;
            input.Close();
            const QString volumeFile = VolumeFileName(archiveFileName, volume);
            // Asks for the disk until the volume file exists or the request is declined; without a
            // handler, a missing file is declined at once.
            do {
                if (!NeedDisk(volume, volumeFile, true)) {
                    cancelled_ = true;
                    break;
                }
            } while (!QFileInfo::exists(volumeFile));
            if (cancelled_)
                break;
            if (!input.Open(volumeFile))
                raise(kErrCannotReadArchive);
            // The block that was cut at the switch continues in the new volume, into the pending
            // file when one is open.
            if (pending ? !readFileBlock(*pending) : !readOtherBlock({}))
                break;
            continue;
        }

        // The previous file is complete once a new entry begins.
        if (!finish(pending))
            break;
        qint32 packedTime = 0;
        if (!input.ReadInt(packedTime))
            raise(kErrCannotReadArchive);
        const quint32 fileTime = static_cast<quint32>(packedTime);

        // The identity list is read into memory, up to kMaxFileListBytes, and split into lines.
        if (name == kFileListName) {
            QByteArray list;
            if (!readOtherBlock({nullptr, &list, kMaxFileListBytes}))
                break;
            fileIds_ = FromGbk(list).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            continue;
        }

        // Where the file goes. Names may use "\" (written on Windows) or "/".
        const QString storedName = FromGbk(name);
        QString path;
        // A NUL character would cut the name short in the system calls, so any name containing one
        // is refused.
        bool safe = !storedName.contains(QChar(0));
        if (storedPaths) {
            path = QDir::cleanPath(storedName);
            // A stored path must be absolute and free of ".." after cleaning.
            safe = safe && QDir::isAbsolutePath(path) && !path.split(u'/').contains(QStringLiteral(".."));
        } else if (restoreFullPath) {
            QStringList parts;
            // The first three characters of the name are dropped, and the rest is split on both
            // separators. Empty and "." parts vanish, and a ".." anywhere makes the name unsafe.
            for (const QString& part :
                 storedName.mid(3).split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
                if (part.isEmpty() || part == u".")
                    continue;
                if (part == u"..")
                    safe = false;
                parts << part;
            }
            safe = safe && !parts.isEmpty();
            path = target + parts.join(u'/');
        } else {
            // Only the part after the last separator of either kind is kept; for example,
            // "D:\docs\a.txt" becomes target + "a.txt".
            const qsizetype cut = std::max(storedName.lastIndexOf(u'/'), storedName.lastIndexOf(u'\\'));
            const QString fileName = storedName.mid(cut + 1);
            safe = safe && !fileName.isEmpty() && fileName != u"." && fileName != u"..";
            path = target + fileName;
        }
        // An unsafe name ends the whole restore with an error.
        if (!safe) {
            SetError(kErrCannotReadFile, storedName);
            break;
        }

        const QFileInfo existing(path);
        const bool exists = existing.exists();
        // older compares packed times and is true when the copy on disk is older than the stored
        // one.
        const bool older = exists && PackFileTime(existing.lastModified()) < fileTime;
        bool restore = true;
        // For example, rmNewer restores missing files and those whose copy on disk is older, while
        // rmExistingNewer restores only the latter.
        switch (restoreMode) {
            case RestoreMode::rmAll:
                restore = true;
                break;
            case RestoreMode::rmNoOverwrite:
                restore = !exists;
                break;
            case RestoreMode::rmNewer:
                restore = !exists || older;
                break;
            case RestoreMode::rmExisting:
                restore = exists;
                break;
            case RestoreMode::rmExistingNewer:
                restore = older;
                break;
        }
        // The handler is given the path, the stored time and the choice before the choice is acted
        // on.
        if (onRestoreFile)
            onRestoreFile(path, UnpackFileTime(fileTime), restore);
        if (restore) {
            const QFileInfo targetInfo(path);
            // mkpath may fail or run into a file of that name, and the isDir check catches both
            // cases.
            QDir().mkpath(targetInfo.absolutePath());
            if (!QFileInfo(targetInfo.absolutePath()).isDir()) {
                SetError(kErrCannotReadFile, path);
                break;
            }
        }
        if (!restore) {
            // The block of a skipped file is read past without being decompressed.
            if (!readOtherBlock({}))
                break;
            continue;
        }
        pending = std::make_unique<PendingFile>();
        pending->target = path;
        pending->time = fileTime;
        // The scratch file sits in the target's folder, so the final rename stays within one file
        // system.
        pending->file = std::make_unique<QTemporaryFile>(QFileInfo(path).absolutePath() +
                                                         QStringLiteral("/.tovana-restore-XXXXXX"));
        if (!pending->file->open()) {
            SetError(kErrCannotReadFile, path);
            break;
        }
        // On success the file stays pending until the next entry finishes it, because its block
        // may continue in the next volume.
        if (!readFileBlock(*pending))
            break;
    }
    pending.reset();  // an unfinished file is discarded with its scratch copy
    input.Close();
    const bool wasCancelled = cancelled_;
    Progress(QString(), 100);
    cancelled_ = wasCancelled;
    ReportError();
    // Returns true only with no error and no cancel; a restore that wrote no files still succeeds.
    return errorCode_ == kErrNone && !cancelled_;
}

}  // namespace tovana
