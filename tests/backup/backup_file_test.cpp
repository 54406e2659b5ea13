/*
 * Tests the backup component end to end against the separate layout helpers. Archives it writes
 * are parsed byte by byte, hand-built archives are restored, and damaged, truncated, escaping-name
 * or multi-volume archives must fail with the expected code and leave no partial file. Component
 * sets up a maximum-compression instance whose onError records each code and checks its text.
 * Damage to an archive's structure surfaces as a thrown ArchiveError, while trouble with one entry
 * gives false plus an onError code. The later tests use POSIX links, file-size limits, umask and
 * FIFOs.
 */
#include "backup/backup_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "archive_test_util.h"
#include "backup/chunk_codec.h"
#include "common/gbk.h"
#include "support/temp_dir.h"

namespace tovana {
namespace {

using test::ArchiveOf;
using test::DataBlock;
using test::Le32;
using test::ParseArchive;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// Folders are left out, and hidden or system files are kept, so tests can tell that nothing extra
// or partial was left in a folder.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Performs no bounds check. The top byte is widened to quint32 before the shift so that a byte of
// 0x80 or more cannot shift into the sign bit of int.
qint32 Int32At(const QByteArray& bytes, qsizetype at) {
    return static_cast<qint32>(static_cast<quint8>(bytes[at]) | static_cast<quint8>(bytes[at + 1]) << 8 |
                               static_cast<quint8>(bytes[at + 2]) << 16 |
                               static_cast<quint32>(static_cast<quint8>(bytes[at + 3])) << 24);
}

struct Recorded {
    QList<int> codes;
};

// onError captures rec by reference, so the Recorded must outlive every call on the returned
// component; threads is passed straight through.
BackupFile Component(Recorded& rec, int threads = 0) {
    BackupFile b;
    b.compressionLevel = CompressionLevel::clMax;
    b.threadCount = threads;
    b.onError = [&rec](int code, const QString& text) {
        rec.codes << code;
        // Each reported text must be the standard text for its code.
        EXPECT_EQ(text, ArchiveErrorText(code));
    };
    return b;
}

TEST(BackupFile, LayoutOfHeaderEntriesAndChunks) {
    // Sizes around the chunk boundary and data that does not compress.
    struct Case {
        const char* name;
        QByteArray data;
        QList<qint32> expectedLengths;  // 0 = any positive length
    };
    const QByteArray noise = test::Noise(40000);
    // Empty data has no chunks, 16384 bytes make one chunk and 16385 make two. The 40000 noise
    // bytes split into 16384, 16384 and 7232, and the two full pieces are stored raw with negative
    // lengths.
    const QList<Case> cases = {
        {"Empty.bin", QByteArray(), {}},
        {"Exact.txt", test::BillText(16384), {0}},
        {"OneMore.txt", test::BillText(16385), {0, 0}},
        {"Noise.bin", noise, {-16384, -16384, 0}},
    };
    TempDir dir;
    // The inputs sit in a sub-folder so the stored names carry a multi-part path.
    QDir(dir.path()).mkdir(QStringLiteral("Data"));
    QStringList list;
    for (const Case& c : cases) {
        const QString path = dir.file(QStringLiteral("Data/") + QString::fromLatin1(c.name));
        WriteAll(path, c.data);
        list << path;
    }
    Recorded rec;
    BackupFile b = Component(rec);
    b.backupTitle = QStringLiteral("月度备份");
    const QString archive = dir.file(QStringLiteral("a.tvb"));
    ASSERT_TRUE(b.Backup(list, archive));
    EXPECT_TRUE(rec.codes.isEmpty());
    EXPECT_EQ(b.fileCount(), cases.size());

    const test::RawArchive raw = ParseArchive(ReadAll(archive));
    EXPECT_EQ(raw.title, ToGbk(QStringLiteral("月度备份")));
    // The header total is the sum of the input sizes: 0 + 16384 + 16385 + 40000.
    EXPECT_EQ(raw.totalSize, 16384 + 16385 + 40000);
    EXPECT_EQ(raw.fileCount, cases.size());
    EXPECT_TRUE(raw.endMarker);
    ASSERT_EQ(raw.entries.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const test::RawEntry& e = raw.entries[i];
        SCOPED_TRACE(c.name);
        // The stored name is the cleaned full path, lower-cased and then GBK-encoded.
        EXPECT_EQ(e.name, ToGbk(QDir::cleanPath(list[i]).toLower()));
        EXPECT_EQ(e.data, c.data);
        EXPECT_EQ(e.time, PackFileTime(QFileInfo(list[i]).lastModified()));
        ASSERT_EQ(e.chunkLengths.size(), c.expectedLengths.size());
        for (qsizetype k = 0; k < c.expectedLengths.size(); ++k) {
            if (c.expectedLengths[k] == 0) {
                EXPECT_GT(e.chunkLengths[k], 0);
            } else {
                EXPECT_EQ(e.chunkLengths[k], c.expectedLengths[k]);
            }
        }
    }
    // The last 7232 noise bytes are one zlib stream: it fits in 16384 bytes even though it
    // is larger than its input.
    EXPECT_GT(raw.entries[3].chunkLengths[2], 40000 - 2 * 16384);
}

TEST(BackupFile, RoundTripRestoresBytesNamesAndTimes) {
    TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("One/Two"));
    const QString a = dir.file(QStringLiteral("One/Bills.DB"));
    const QString b = dir.file(QStringLiteral("One/Two/readme.txt"));
    const QString empty = dir.file(QStringLiteral("One/empty"));
    WriteAll(a, test::BillText(100000) + test::Noise(20000));
    WriteAll(b, ToGbk(QStringLiteral("备份时间：2026年\r\n")));
    WriteAll(empty, {});
    // An even number of seconds survives the two-second packed time exactly, so the restored time
    // can be compared for equality.
    const QDateTime stamp(QDate(2025, 3, 4), QTime(5, 6, 8));
    {
        QFile f(a);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    Recorded rec;
    BackupFile backup = Component(rec);
    const QString archive = dir.file(QStringLiteral("x.tvb"));
    ASSERT_TRUE(backup.Backup({a, b, empty}, archive));

    const QString out = dir.file(QStringLiteral("out"));
    BackupFile restore = Component(rec);
    ASSERT_TRUE(restore.Restore(archive, out));
    EXPECT_TRUE(rec.codes.isEmpty());
    // The empty file still counts as a restored file.
    EXPECT_EQ(restore.fileCount(), 3);
    // Every file lands directly in the target folder under its lower-cased name.
    EXPECT_EQ(FilesIn(out), (QStringList{"bills.db", "empty", "readme.txt"}));
    EXPECT_EQ(ReadAll(out + "/bills.db"), ReadAll(a));
    EXPECT_EQ(ReadAll(out + "/readme.txt"), ReadAll(b));
    EXPECT_EQ(QFileInfo(out + "/empty").size(), 0);
    EXPECT_EQ(QFileInfo(out + "/bills.db").lastModified(), stamp);
}

TEST(BackupFile, OutputIsTheSameWithAnyNumberOfThreads) {
    TempDir dir;
    const QString src = dir.file(QStringLiteral("mixed.bin"));
    QByteArray data;
    // Every third chunk-sized piece is incompressible noise, so one file mixes stored and
    // compressed chunks across many chunks; threads must keep them in order.
    for (int i = 0; i < 12; ++i)
        data += (i % 3 == 0) ? test::Noise(16384, i) : test::BillText(20000 + i);
    WriteAll(src, data);
    QByteArray reference;
    // The first run sets the reference bytes, and every later thread count must match them byte
    // for byte.
    for (int threads : {1, 2, 5}) {
        Recorded rec;
        BackupFile b = Component(rec, threads);
        const QString archive = dir.file(QStringLiteral("t%1.tvb").arg(threads));
        ASSERT_TRUE(b.Backup({src}, archive));
        const QByteArray bytes = ReadAll(archive);
        // The stored time is the only thing that could differ between runs; the file is unchanged.
        if (reference.isEmpty()) {
            reference = bytes;
        } else {
            EXPECT_EQ(bytes, reference) << threads << " threads";
        }
        const QString out = dir.file(QStringLiteral("out%1").arg(threads));
        // The shared rec keeps collecting codes across all runs.
        BackupFile r = Component(rec, threads);
        ASSERT_TRUE(r.Restore(archive, out));
        EXPECT_EQ(ReadAll(out + "/mixed.bin"), data);
    }
}

TEST(BackupFile, WindowsNamesRestoreIntoTheFolderByFileName) {
    TempDir dir;
    const QByteArray db = test::BillText(30000);
    const QString archive = dir.file(QStringLiteral("win.tvb"));
    // The names use drive letters, backslashes, a GBK name and a mixed separator; only the text
    // after the last separator names the restored file.
    WriteAll(archive,
             ArchiveOf({{"c:\\program files\\x\\qh_tovana.mdb", DataBlock(db)},
                        {ToGbk(QStringLiteral("c:\\program files\\x\\tmp\\说明.txt")), DataBlock("abc")},
                        {"/home/u/mixed\\sep/file.txt", DataBlock("def")}}));
    Recorded rec;
    BackupFile r = Component(rec);
    const QString out = dir.file(QStringLiteral("out"));
    ASSERT_TRUE(r.Restore(archive, out));
    EXPECT_EQ(FilesIn(out), (QStringList{"file.txt", "qh_tovana.mdb", QStringLiteral("说明.txt")}));
    EXPECT_EQ(ReadAll(out + "/qh_tovana.mdb"), db);
    // Hand-built entries carry ArchiveOf's default time, and the restored file gets it.
    EXPECT_EQ(QFileInfo(out + "/qh_tovana.mdb").lastModified(), UnpackFileTime(0x5A2C6B3D));

    // With the full path kept, the drive goes and the folders are made below the target.
    BackupFile full = Component(rec);
    full.restoreFullPath = true;
    ASSERT_TRUE(full.Restore(archive, dir.file(QStringLiteral("full"))));
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("full/program files/x/qh_tovana.mdb"))), db);
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("full/me/u/mixed/sep/file.txt"))), "def");
}

TEST(BackupFile, NamesThatWouldLeaveTheTargetAreRefused) {
    struct Case {
        QByteArray name;
        bool fullPath;
    };
    // The refused names end in "..", "." or "/" or are a bare "..", climb above the root when full
    // paths are kept, or hold an embedded NUL.
    const QList<Case> cases = {
        {"c:\\x\\..", false},
        {"/a/b/.", false},
        {"/a/b/", false},
        {"..", false},
        {"c:\\..\\..\\evil", true},
        {"c:/a/../../evil", true},
        {QByteArray("/a/b\0c", 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.constData());
        TempDir dir;
        const QString archive = dir.file(QStringLiteral("bad.tvb"));
        // A valid first entry shows that files before the refused name are still written.
        WriteAll(archive, ArchiveOf({{"/ok/first.txt", DataBlock("1")}, {c.name, DataBlock("evil")}}));
        Recorded rec;
        BackupFile r = Component(rec);
        r.restoreFullPath = c.fullPath;
        // The target is two levels deep, so a name escaping by one or two levels would land in
        // deep or in dir, and both are checked.
        const QString out = dir.file(QStringLiteral("deep/out"));
        EXPECT_FALSE(r.Restore(archive, out));
        // Restore returns false and reports a single read-file error.
        EXPECT_EQ(rec.codes, QList<int>{kErrCannotReadFile});
        // Only the first file was written, and nothing beside the target folder.
        EXPECT_EQ(FilesIn(out), QStringList{"first.txt"});
        EXPECT_EQ(FilesIn(dir.path()), QStringList{"bad.tvb"});
        EXPECT_EQ(FilesIn(dir.file(QStringLiteral("deep"))), QStringList());
    }
}

TEST(BackupFile, StoredPathsOnlyWhenAskedForAndOnlyAbsolute) {
    TempDir dir;
    const QString target = dir.file(QStringLiteral("elsewhere/f.txt"));
    const QString archive = dir.file(QStringLiteral("a.tvb"));
    // The stored name is this machine's absolute path to a file outside any restore target.
    WriteAll(archive, ArchiveOf({{target.toLocal8Bit(), DataBlock("stored")}}));
    Recorded rec;
    BackupFile r = Component(rec);
    // An empty target folder is refused rather than falling back to the stored path.
    EXPECT_FALSE(r.Restore(archive, QString()));
    EXPECT_EQ(rec.codes, QList<int>{kErrCannotReadFile});
    EXPECT_FALSE(QFileInfo::exists(target));
    // Only this call writes to the path held in the archive.
    ASSERT_TRUE(r.RestoreToStoredPaths(archive));
    EXPECT_EQ(ReadAll(target), "stored");

    // A Windows path is not a path here.
    WriteAll(archive, ArchiveOf({{"c:\\x\\f.txt", DataBlock("w")}}));
    rec.codes.clear();
    // A drive-letter name is not absolute here, so restoring to stored paths refuses it.
    EXPECT_FALSE(r.RestoreToStoredPaths(archive));
    EXPECT_EQ(rec.codes, QList<int>{kErrCannotReadFile});
}

TEST(BackupFile, DamagedArchivesFailWithTheirErrors) {
    const QByteArray good = DataBlock(test::BillText(20000));
    // The stored payload is 100 bytes past a chunk and matches the -16385 length plus slack.
    QByteArray tooBig(16385 + 100, '\0');
    QByteArray bigStream(compressBound(20000), '\0');
    {
        // One zlib stream that inflates to 16385 bytes (more than a chunk may hold).
        uLongf size = static_cast<uLongf>(bigStream.size());
        // 16385 repeated bytes deflate to a short stream whose inflated size is one byte over a
        // chunk.
        const QByteArray zeros(16385, 'z');
        compress2(reinterpret_cast<Bytef*>(bigStream.data()), &size,
                  reinterpret_cast<const Bytef*>(zeros.constData()), 16385, 9);
        bigStream.resize(static_cast<qsizetype>(size));
    }
    struct Case {
        const char* what;
        QByteArray block;
        int code;  // reported through onError
    };
    // A bad marker or a length outside the chunk and data bounds is a read-file error, while a
    // stream that inflates wrongly is a compression error.
    const QList<Case> cases = {
        {"bad marker", QByteArray("EC3\0", 4) + good.mid(4), kErrCannotReadFile},
        {"inflates past a chunk",
         QByteArray("EC2\0", 4) + Le32(qint32(bigStream.size())) + bigStream + Le32(0), kErrCompression},
        {"damaged stream", QByteArray("EC2\0", 4) + Le32(6) + QByteArray("x\xdaZZZZ") + Le32(0),
         kErrCompression},
        {"absurd length", QByteArray("EC2\0", 4) + Le32(0x7FFFFFFF) + Le32(0), kErrCannotReadFile},
        {"lowest length", QByteArray("EC2\0", 4) + Le32(qint32(0x80000000u)) + Le32(0), kErrCannotReadFile},
        {"length past a chunk", QByteArray("EC2\0", 4) + Le32(-16385) + tooBig + Le32(0), kErrCannotReadFile},
        {"truncated block", good.left(good.size() / 2), kErrCannotReadFile},
        {"bytes after the stream",
         QByteArray("EC2\0", 4) + Le32(qint32(good.mid(8, Int32At(good, 4)).size() + 3)) +
             good.mid(8, Int32At(good, 4)) + "xyz" + Le32(0),
         kErrCompression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString archive = dir.file(QStringLiteral("bad.tvb"));
        QByteArray bytes = ArchiveOf({{"/a/first.txt", DataBlock("fine")}, {"/a/db.db", c.block}});
        if (QByteArray(c.what) == "truncated block")
            bytes.chop(4);  // no end marker either
        WriteAll(archive, bytes);
        const QString out = dir.file(QStringLiteral("out"));
        QDir().mkpath(out);
        // A file already at the target name must survive the failed entry unchanged.
        WriteAll(out + "/db.db", "the file that was there");
        Recorded rec;
        BackupFile r = Component(rec);
        EXPECT_FALSE(r.Restore(archive, out));
        EXPECT_EQ(rec.codes, QList<int>{c.code});
        // The file that was there is untouched and no partial file is left.
        EXPECT_EQ(FilesIn(out), (QStringList{"db.db", "first.txt"}));
        EXPECT_EQ(ReadAll(out + "/db.db"), "the file that was there");
    }
}

TEST(BackupFile, StructuralDamageRaisesTheArchiveErrors) {
    TempDir dir;
    const QString archive = dir.file(QStringLiteral("a.tvb"));
    const QString out = dir.file(QStringLiteral("out"));
    // Returns the thrown code, or 0 when Restore does not throw.
    auto raised = [&](const QByteArray& bytes) {
        WriteAll(archive, bytes);
        BackupFile r;
        try {
            r.Restore(archive, out);
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.message(), ArchiveErrorMessage(e.code()));
            return e.code();
        }
        return 0;
    };
    // Three bytes cannot hold the title length.
    EXPECT_EQ(raised(QByteArray("\x05\0\0", 3)), kErrCannotReadArchive);
    EXPECT_EQ(raised(Le32(0x40000000) + "t"), kErrCannotReadArchive);  // title longer than the file
    // A negative name length.
    EXPECT_EQ(raised(Le32(0) + Le32(0) + Le32(1) + Le32(-3)), kErrCannotReadArchive);
    // A name length far past the three bytes that follow.
    EXPECT_EQ(raised(Le32(0) + Le32(0) + Le32(1) + Le32(0x7FFFFFFF) + "abc"), kErrCannotReadArchive);
    // A block that is read past (the identity list here) without its marker.
    EXPECT_EQ(raised(ArchiveOf({{"FILE:LIST", QByteArray("EC3\0", 4) + Le32(0)}})), kErrInvalidArchiveType);
    // A volume that points back to an earlier one.
    EXPECT_EQ(raised(Le32(0) + Le32(0) + Le32(1) + Le32(12) + "NEXT:DISK000"), kErrCannotReadArchive);

    // A missing archive is a plain false.
    BackupFile r;
    // A missing archive is neither an exception nor an error code.
    EXPECT_FALSE(r.Restore(dir.file(QStringLiteral("missing.tvb")), out));
    EXPECT_EQ(r.errorCode(), kErrNone);
}

TEST(BackupFile, EveryTruncationFailsWithoutPartialFiles) {
    TempDir dir;
    const QByteArray data = test::BillText(40000) + test::Noise(3000);
    WriteAll(dir.file(QStringLiteral("f.txt")), data);
    WriteAll(dir.file(QStringLiteral("g.txt")), "second");
    BackupFile b;
    ASSERT_TRUE(b.Backup({dir.file(QStringLiteral("f.txt")), dir.file(QStringLiteral("g.txt"))},
                         dir.file(QStringLiteral("a.tvb"))));
    const QByteArray whole = ReadAll(dir.file(QStringLiteral("a.tvb")));
    const QString cut = dir.file(QStringLiteral("cut.tvb"));
    // Every cut is tried within 200 bytes of either end, and every 97th byte elsewhere.
    for (qsizetype n = 0; n < whole.size(); n += (n < 200 || whole.size() - n < 200) ? 1 : 97) {
        WriteAll(cut, whole.left(n));
        const QString out = dir.file(QStringLiteral("out"));
        BackupFile r;
        // A no-op handler accepts the error report for each cut, whether it is thrown or reported.
        r.onError = [](int, const QString&) {};
        bool ok = true;
        try {
            ok = r.Restore(cut, out);
        } catch (const ArchiveError&) {
            ok = false;
        }
        ASSERT_FALSE(ok) << n;
        // Any file left behind must be a complete copy of its source, so a partial file shows up
        // as a mismatch.
        for (const QString& name : FilesIn(out)) {
            ASSERT_EQ(ReadAll(out + u'/' + name), ReadAll(dir.file(name))) << n << " " << name.toStdString();
        }
        // Clears the output so each cut starts fresh.
        QDir(out).removeRecursively();
    }
}

TEST(BackupFile, VolumesRoundTrip) {
    TempDir dir;
    const QByteArray big = test::Noise(100000, 3);
    const QByteArray text = test::BillText(50000);
    WriteAll(dir.file(QStringLiteral("big.bin")), big);
    WriteAll(dir.file(QStringLiteral("text.txt")), text);
    QList<int> asked;
    BackupFile b;
    b.maxSize = 40000;
    // Records the volume numbers asked for; returning true goes on.
    b.onNeedDisk = [&asked](int volume) {
        asked << volume;
        return true;
    };
    const QString archive = dir.file(QStringLiteral("multi.tvb"));
    ASSERT_TRUE(
        b.Backup({dir.file(QStringLiteral("big.bin")), dir.file(QStringLiteral("text.txt"))}, archive));
    // The 100000 noise bytes stay near full size, so at least two extra volumes are needed under a
    // 40000 limit.
    ASSERT_GE(asked.size(), 2);
    for (qsizetype i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i], i + 1);
        // Volumes after the first take the archive's base name and a three-digit suffix, starting
        // at 001.
        EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("multi.%1").arg(i + 1, 3, 10, QChar('0')))));
    }
    // A volume holds at most the limit plus one chunk.
    EXPECT_LE(QFileInfo(archive).size(), 40000 + 16384);
    const test::RawArchive first = ParseArchive(ReadAll(archive));
    ASSERT_FALSE(first.entries.isEmpty());
    // The first volume ends with the switch to volume 001.
    EXPECT_EQ(first.entries.last().name, "NEXT:DISK001");

    QList<int> wanted;
    BackupFile r;
    r.onNeedDisk = [&wanted](int volume) {
        wanted << volume;
        return true;
    };
    const QString out = dir.file(QStringLiteral("out"));
    ASSERT_TRUE(r.Restore(archive, out));
    // A restore asks for the volumes in the same order the backup made them.
    EXPECT_EQ(wanted, asked);
    EXPECT_EQ(ReadAll(out + "/big.bin"), big);
    EXPECT_EQ(ReadAll(out + "/text.txt"), text);

    // Without a prompt a missing volume ends the restore as a cancel, leaving no partial file.
    QFile::remove(dir.file(QStringLiteral("multi.002")));
    BackupFile missing;
    const QString out2 = dir.file(QStringLiteral("out2"));
    EXPECT_FALSE(missing.Restore(archive, out2));
    // A missing volume counts as a cancel, not as an error code.
    EXPECT_TRUE(missing.cancelled());
    EXPECT_EQ(missing.errorCode(), kErrNone);
    EXPECT_EQ(FilesIn(out2), QStringList());

    // No to the next disk cancels quietly.
    BackupFile refused;
    refused.maxSize = 40000;
    // Refusing the next disk ends the backup; an error reported here fails the test.
    refused.onNeedDisk = [](int) { return false; };
    refused.onError = [](int code, const QString&) { ADD_FAILURE() << "error " << code; };
    EXPECT_FALSE(
        refused.Backup({dir.file(QStringLiteral("big.bin"))}, dir.file(QStringLiteral("refused.tvb"))));
    EXPECT_TRUE(refused.cancelled());
    EXPECT_EQ(refused.errorCode(), kErrNone);

    // A limit below one chunk still makes progress: one chunk per volume.
    BackupFile tiny;
    // The 100000 noise bytes form 7 chunks (6 × 16384 + 1696), so tiny.tvb holds the first and
    // tiny.001 to tiny.006 hold the rest.
    tiny.maxSize = 10;
    ASSERT_TRUE(tiny.Backup({dir.file(QStringLiteral("big.bin"))}, dir.file(QStringLiteral("tiny.tvb"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("tiny.006"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("tiny.007"))));
    BackupFile tinyRestore;
    ASSERT_TRUE(tinyRestore.Restore(dir.file(QStringLiteral("tiny.tvb")), dir.file(QStringLiteral("out3"))));
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("out3/big.bin"))), big);
}

TEST(BackupFile, IdentityListIsStoredFirstAndNeverRestored) {
    TempDir dir;
    WriteAll(dir.file(QStringLiteral("a.txt")), "12345");
    BackupFile b;
    b.saveFileID = true;
    const QString archive = dir.file(QStringLiteral("id.tvb"));
    ASSERT_TRUE(b.Backup({dir.file(QStringLiteral("a.txt"))}, archive));
    const test::RawArchive raw = ParseArchive(ReadAll(archive));
    // The identity list comes first, followed by the one real file.
    ASSERT_EQ(raw.entries.size(), 2);
    EXPECT_EQ(raw.entries[0].name, "FILE:LIST");
    const QString entryName = QDir::cleanPath(dir.file(QStringLiteral("a.txt"))).toLower();
    // Each line is the entry name, a tab, the packed time as signed decimal, "=", the size and
    // CRLF.
    const QByteArray line =
        entryName.toLocal8Bit() + '\t' +
        QByteArray::number(qint32(PackFileTime(QFileInfo(dir.file("a.txt")).lastModified()))) + "=5\r\n";
    EXPECT_EQ(raw.entries[0].data, line);
    EXPECT_EQ(raw.fileCount, 1);
    // The total counts the list's bytes as well as the file's, while the file count leaves the
    // list out.
    EXPECT_EQ(raw.totalSize, 5 + line.size());

    BackupFile r;
    ASSERT_TRUE(r.Restore(archive, dir.file(QStringLiteral("out"))));
    EXPECT_EQ(FilesIn(dir.file(QStringLiteral("out"))), QStringList{"a.txt"});
    // The list comes back through fileIds without its CRLF and is never written as a file.
    EXPECT_EQ(r.fileIds(), QStringList{QString::fromLocal8Bit(line.chopped(2))});
}

TEST(BackupFile, RestoreModesDecideByExistenceAndTime) {
    const QDateTime stored = UnpackFileTime(0x5A2C6B3D);
    struct Case {
        RestoreMode mode;
        bool restoresMissing, restoresOlder, restoresNewer;
    };
    const QList<Case> cases = {
        {RestoreMode::rmAll, true, true, true},
        {RestoreMode::rmNoOverwrite, true, false, false},
        {RestoreMode::rmNewer, true, true, false},
        {RestoreMode::rmExisting, false, true, true},
        {RestoreMode::rmExistingNewer, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TempDir dir;
        const QString archive = dir.file(QStringLiteral("a.tvb"));
        WriteAll(archive, ArchiveOf({{"/x/missing", DataBlock("new")},
                                     {"/x/older", DataBlock("new")},
                                     {"/x/newer", DataBlock("new")}}));
        const QString out = dir.file(QStringLiteral("out"));
        QDir().mkpath(out);
        // One existing file is a day older than the stored time and one is a day newer; "missing"
        // does not exist.
        for (const auto& [name, time] : {std::pair{QStringLiteral("older"), stored.addDays(-1)},
                                         std::pair{QStringLiteral("newer"), stored.addDays(1)}}) {
            WriteAll(out + u'/' + name, "old");
            QFile f(out + u'/' + name);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
        }
        BackupFile r;
        r.restoreMode = c.mode;
        // Each mode decides per file from existence and comparison with the stored time.
        ASSERT_TRUE(r.Restore(archive, out));
        EXPECT_EQ(QFileInfo::exists(out + "/missing"), c.restoresMissing);
        EXPECT_EQ(ReadAll(out + "/older"), c.restoresOlder ? "new" : "old");
        EXPECT_EQ(ReadAll(out + "/newer"), c.restoresNewer ? "new" : "old");
    }
}

TEST(BackupFile, RestoreFileEventChangesTargetAndDecision) {
    TempDir dir;
    const QString archive = dir.file(QStringLiteral("a.tvb"));
    WriteAll(archive, ArchiveOf({{"/x/one", DataBlock("1")}, {"/x/two", DataBlock("2")}}));
    BackupFile r;
    QStringList restored;
    // The handler may redirect the target or clear restore to skip the file; here "one" moves
    // outside the out folder.
    r.onRestoreFile = [&](QString& target, const QDateTime& time, bool& restore) {
        EXPECT_EQ(time, UnpackFileTime(0x5A2C6B3D));
        if (target.endsWith("one"))
            target = dir.file(QStringLiteral("renamed"));
        if (target.endsWith("two"))
            restore = false;
    };
    r.onFileRestored = [&](const QString& name, QFile& file) {
        EXPECT_TRUE(file.isOpen());
        restored << QFileInfo(name).fileName();
    };
    ASSERT_TRUE(r.Restore(archive, dir.file(QStringLiteral("out"))));
    // onFileRestored runs only for files actually written, with the file still open.
    EXPECT_EQ(restored, QStringList{"renamed"});
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("renamed"))), "1");
    // A skipped entry is not counted.
    EXPECT_EQ(r.fileCount(), 1);
}

TEST(BackupFile, ListingWithWildcardsAndSubFolders) {
    TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Top/B/Deep"));
    QDir(dir.path()).mkpath(QStringLiteral("Top/A"));
    for (const char* f :
         {"Top/one.TXT", "Top/two.dat", "Top/A/three.txt", "Top/B/Deep/four.txt", "Top/B/five.bin"}) {
        WriteAll(dir.file(QString::fromLatin1(f)), "x");
    }
    const QString top = QDir::cleanPath(dir.file(QStringLiteral("Top")));
    // The archive sits inside the listed folder and matches *.txt, so it proves the archive is
    // skipped.
    const QString archive = top + "/self.txt";  // the archive itself is never listed
    WriteAll(archive, "");
    const QList<BackupListItem> items = BackupFile::ListFiles(
        {top + "/*.txt /s", top + "/two.dat", top + "/ONE.txt", top + "/t?o.*"}, archive);
    QStringList names;
    for (const BackupListItem& item : items) {
        EXPECT_EQ(item.entryName, item.path.toLower());
        // The relative names keep their case on disk, while the entry names are lower-cased.
        names << item.path.mid(top.size() + 1);
    }
    // Sub-folders first, then the folder itself; no file twice; paths keep their case on disk.
    EXPECT_EQ(names, (QStringList{"A/three.txt", "B/Deep/four.txt", "one.TXT", "two.dat"}));
    // Without "/s" only the folder itself.
    EXPECT_EQ(BackupFile::ListFiles({top + "/*.*"}, QString()).size(), 3);
}

TEST(BackupFile, CancelAndUnreadableFiles) {
    TempDir dir;
    WriteAll(dir.file(QStringLiteral("big.txt")), test::BillText(200000));
    const QString archive = dir.file(QStringLiteral("c.tvb"));
    Recorded rec;
    BackupFile b = Component(rec);
    int calls = 0;
    b.onProgress = [&calls](const QString&, int percent) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        // Returning false on the third call cancels the backup.
        return ++calls < 3;
    };
    EXPECT_FALSE(b.Backup({dir.file(QStringLiteral("big.txt"))}, archive));
    EXPECT_TRUE(b.cancelled());
    EXPECT_TRUE(rec.codes.isEmpty());
    // A cancelled backup leaves no archive and no scratch file.
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"big.txt"});

    // A listed file that cannot be opened is "Cannot read file".
    WriteAll(dir.file(QStringLiteral("locked.txt")), "x");
    // Clearing every permission normally makes the file unopenable.
    QFile::setPermissions(dir.file(QStringLiteral("locked.txt")), QFileDevice::Permissions());
    // The check runs only when the file really cannot be opened, since some processes can read it
    // anyway.
    if (QFile f(dir.file(QStringLiteral("locked.txt"))); !f.open(QIODevice::ReadOnly)) {
        BackupFile c = Component(rec);
        EXPECT_FALSE(c.Backup({dir.file(QStringLiteral("locked.txt"))}, archive));
        EXPECT_EQ(rec.codes, QList<int>{kErrCannotReadFile});
    }
    // An archive that cannot be created is "Cannot write to archive".
    rec.codes.clear();
    BackupFile w = Component(rec);
    // A parent folder that does not exist makes the archive impossible to create.
    EXPECT_FALSE(
        w.Backup({dir.file(QStringLiteral("big.txt"))}, dir.file(QStringLiteral("no/such/folder.tvb"))));
    EXPECT_EQ(rec.codes, QList<int>{kErrCannotWriteArchive});
}

TEST(ChunkCodec, PackedFileTime) {
    // Year offset 0, month 1 << 21 and day 1 << 16 give 0x00210000.
    EXPECT_EQ(PackFileTime(QDateTime(QDate(1980, 1, 1), QTime(0, 0))), 0x00210000u);
    const QDateTime t(QDate(2024, 12, 31), QTime(23, 59, 58));
    // Year 2024 − 1980 = 44, and 58 seconds pack as 29 two-second steps.
    EXPECT_EQ(PackFileTime(t), (44u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u));
    EXPECT_EQ(UnpackFileTime(PackFileTime(t)), t);
    // Two-second resolution.
    EXPECT_EQ(UnpackFileTime(PackFileTime(t.addSecs(1))), t);
    // Dates before 1980 pack to the same value as 1980-01-01.
    EXPECT_EQ(PackFileTime(QDateTime(QDate(1970, 5, 5), QTime(1, 2))), 0x00210000u);
    // A packed zero has month and day zero, which gives no valid date.
    EXPECT_FALSE(UnpackFileTime(0).isValid());
}

}  // namespace
}  // namespace tovana

namespace tovana {
namespace {

// Writing the archive over one of its own inputs would leave that input destroyed: the
// same file under its own name, a symbolic link or a hard link is refused and untouched.
TEST(BackupFile, OutputThatIsAnInputIsRefused) {
    TempDir dir;
    const QString db = dir.file("qh_Tovana.db");
    const QByteArray bytes = test::BillText(50000);
    WriteAll(db, bytes);
    // The symbolic link and the hard link both reach the same data as the database.
    ASSERT_TRUE(QFile::link(db, dir.file("symlink.tvb")));
    ASSERT_EQ(
        ::link(QFile::encodeName(db).constData(), QFile::encodeName(dir.file("hardlink.tvb")).constData()),
        0);
    // Each output name points at the input, so each backup must be refused before anything is
    // written.
    for (const char* out : {"qh_Tovana.db", "symlink.tvb", "hardlink.tvb"}) {
        SCOPED_TRACE(out);
        Recorded rec;
        BackupFile b = Component(rec);
        EXPECT_FALSE(b.Backup({db}, dir.file(out)));
        EXPECT_EQ(rec.codes, QList<int>{kErrCannotWriteArchive});
        EXPECT_EQ(ReadAll(db), bytes);
    }
    // No archive or scratch file is left beside the three names.
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{"hardlink.tvb", "qh_Tovana.db", "symlink.tvb"}));
}

// A backup that fails half-way (here: the file system refuses to grow the file) keeps the
// earlier archive of the same name and leaves no file of its own.
TEST(BackupFile, FailedBackupKeepsTheEarlierArchive) {
    TempDir dir;
    WriteAll(dir.file("small.txt"), "first backup");
    const QString archive = dir.file("daily.tvb");
    Recorded rec;
    BackupFile b = Component(rec);
    ASSERT_TRUE(b.Backup({dir.file("small.txt")}, archive));
    const QByteArray earlier = ReadAll(archive);

    // Three MiB of noise cannot fit under the 1 MiB limit set below.
    WriteAll(dir.file("big.bin"), test::Noise(3 << 20, 5));
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ turns going past the limit into a write error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool ok = b.Backup({dir.file("big.bin")}, archive);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(rec.codes, QList<int>{kErrCannotWriteArchive});
    // The earlier archive of the same name must still be there byte for byte.
    EXPECT_EQ(ReadAll(archive), earlier);
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{"big.bin", "daily.tvb", "small.txt"}));
}

// Restored files get the permissions the user's umask gives any new file (the database
// holds buyers' addresses and phones).
TEST(BackupFile, RestoredFilesFollowTheUmask) {
    TempDir dir;
    WriteAll(dir.file("a.txt"), "addresses");
    const QString archive = dir.file("a.tvb");
    BackupFile b;
    ASSERT_TRUE(b.Backup({dir.file("a.txt")}, archive));
    // Under umask 077 a new file gets 0666 & ~077 = 0600.
    const mode_t old = ::umask(077);
    QDir().mkpath(dir.file("out"));
    const bool ok = b.Restore(archive, dir.file("out"));
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("out/a.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Places a restore cannot use end it with an error instead of hanging or reporting success.
TEST(BackupFile, FifoVolumesAndFileTargetsAreRefused) {
    TempDir dir;
    WriteAll(dir.file("a.txt"), "x");
    const QString archive = dir.file("a.tvb");
    BackupFile b;
    ASSERT_TRUE(b.Backup({dir.file("a.txt")}, archive));

    Recorded rec;
    BackupFile r = Component(rec);
    WriteAll(dir.file("target"), "a file");
    // A target that is an existing file is refused and left as it was.
    EXPECT_FALSE(r.Restore(archive, dir.file("target")));
    EXPECT_EQ(rec.codes, QList<int>{kErrCannotReadFile});
    EXPECT_EQ(ReadAll(dir.file("target")), "a file");

    // An archive, or a volume of one, that is a FIFO: nobody will ever write into it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("fifo.tvb")).constData(), 0600), 0);
    EXPECT_THROW(r.Restore(dir.file("fifo.tvb"), dir.file("out")), ArchiveError);
    // A hand-built volume: empty title, total 1, count 1, an entry with an empty block, then the
    // switch to volume 001.
    WriteAll(dir.file("multi.tvb"), Le32(0) + Le32(1) + Le32(1) + Le32(8) + "/a/x.txt" + Le32(0x5A2C6B3D) +
                                        QByteArray("EC2\0", 4) + Le32(0) + Le32(12) + "NEXT:DISK001");
    // The next volume is a FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("multi.001")).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(r.Restore(dir.file("multi.tvb"), dir.file("out")), ArchiveError);
    // Five seconds shows the refusal came without waiting on the FIFO.
    EXPECT_LT(timer.elapsed(), 5000);
}

}  // namespace
}  // namespace tovana
