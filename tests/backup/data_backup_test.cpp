/*
 * Exercises DataBackup, which packs the SQLite database and a readme of description lines into an
 * archive and later unpacks one to replace the database. The fixture's DataBackupHooks answer
 * dialogs with preset values and record every question, message, archive error, connection close
 * and restart request. Database() builds real SQLite files and caches the result, so byte
 * comparisons through ReadAll hold, and Content() reads back the first stored text. A restore runs
 * OpenArchive, which unpacks into a folder under Tmp, then Restore, which asks, closes the
 * connection, keeps a safety copy and requests a restart. Each refusal is checked to leave the
 * database bytes untouched.
 */
#include "backup/data_backup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "archive_test_util.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/file_lock.h"
#include "common/gbk.h"
#include "storage/data_store.h"
#include "support/temp_dir.h"

namespace tovana {
namespace {

using test::ReadAll;
using test::WriteAll;

// A fixed clock, handed to hooks.now and to the naming functions, so archive names, safety copy
// names and description stamps come out the same on every run.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7));

// The bytes of a real SQLite database holding one text (made once per text, so that equal
// texts give equal bytes).
QByteArray Database(const QByteArray& text, int padRows = 0) {
    // Cache keyed by text and padding count: each pair is built once, so every call for it returns
    // identical bytes that whole files can be compared against.
    static QMap<QPair<QByteArray, int>, QByteArray> made;
    const auto key = qMakePair(text, padRows);
    if (!made.contains(key)) {
        test::TempDir dir;
        const QString file = dir.file("made.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "made");
            db.setDatabaseName(file);
            db.open();
            QSqlQuery q(db);
            q.exec("CREATE TABLE note(x TEXT)");
            q.prepare("INSERT INTO note(x) VALUES(?)");
            // The text itself is the first row, which Content reads back by lowest rowid.
            q.addBindValue(QString::fromUtf8(text));
            q.exec();
            // Appends filler rows, each a number zero-padded to 300 characters, so the file spans
            // more pages: padRows 100 adds about 30000 bytes of text. The recursive query always
            // yields i=1, so padRows 0 still adds one row.
            q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                                  "INSERT INTO note(x) SELECT printf('%0300d', i) FROM n")
                       .arg(padRows));
            db.close();
        }
        QSqlDatabase::removeDatabase("made");
        // Caches the bytes read from the file, so later calls with the same key return them
        // without building the database again.
        made.insert(key, test::ReadAll(file));
    }
    return made.value(key);
}

// The text a database file holds; empty when it is no database.
QByteArray Content(const QString& path) {
    QByteArray text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "content");
        db.setDatabaseName(path);
        // Opened read-only, so checking a path neither creates a file there nor changes the one
        // that exists.
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        db.open();
        QSqlQuery q(db);
        // A file that is no database, or has no note table, fails the query and leaves text empty.
        if (q.exec("SELECT x FROM note ORDER BY rowid LIMIT 1") && q.next())
            text = q.value(0).toString().toUtf8();
        db.close();
    }
    QSqlDatabase::removeDatabase("content");
    return text;
}

// A data folder with a database, and hooks that answer like a user and record what they saw.
class DataBackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The temporary path must hold no dot, so the paths built below carry an extension only
        // where a test gives one.
        ASSERT_FALSE(dir.path().contains(u'.'));
        data = dir.file(QStringLiteral("data"));
        QDir().mkpath(data + "/Tmp");
        db = data + "/qh_Tovana.db";
        // Every test starts from this content; later checks compare the database against these
        // same cached bytes.
        WriteAll(db, Database("bills as they were at the backup"));
        // Every question gets the current value of answer, so a test flips it between calls to say
        // yes or no.
        hooks.ask = [this](const QString& caption, const QString& text) {
            asked << caption + u'|' + text;
            return answer;
        };
        hooks.inform = [this](const QString& caption, const QString& text) {
            informed << caption + u'|' + text;
        };
        hooks.chooseSaveFile = [this](const QString& defaultName) {
            offeredName = defaultName;
            return saveAs;
        };
        hooks.chooseOpenFile = [this] { return openFile; };
        hooks.archiveError = [this](int code, const QString&) { archiveErrors << code; };
        // Records the database bytes at the moment of closing, so a test can prove the close came
        // before the file was replaced.
        hooks.closeConnection = [this] {
            closedWith = ReadAll(db);
            ++closed;
        };
        hooks.requestRestart = [this] { ++restarts; };
        hooks.now = [] { return kNow; };
    }

    // The database path and its Tmp folder come from the fixture; each call builds a fresh
    // DataBackup over the same hooks.
    DataBackup Make() { return DataBackup(db, data + "/Tmp", hooks); }

    // Stores the given files into an archive under the given names, as another machine would.
    QString ArchiveWith(const QList<QPair<QByteArray, QByteArray>>& files) {
        QList<QPair<QByteArray, QByteArray>> entries;
        for (const auto& [name, bytes] : files)
            entries.append({name, test::DataBlock(bytes)});
        const QString path = dir.file(QStringLiteral("other.tvb"));
        WriteAll(path, test::ArchiveOf(entries));
        return path;
    }

    test::TempDir dir;
    QString data, db;
    DataBackupHooks hooks;
    bool answer = true;
    QString saveAs, openFile, offeredName;
    QStringList asked, informed;
    QList<int> archiveErrors;
    QByteArray closedWith;
    int closed = 0, restarts = 0;
};

TEST(DataBackupNames, StampsNamesAndExtension) {
    // With the hour: two backups an hour apart do not share a name.
    EXPECT_EQ(DefaultArchiveName(kNow), QStringLiteral("数据备份_20260304050607"));
    // The safety copy's name holds the hour, and never names a copy kept earlier.
    EXPECT_EQ(SafetyCopyName("/d/qh_Tovana.db", kNow), "/d/qh_Tovana.db_20260304050607.bak");
    {
        tovana::test::TempDir dir;
        const QString db = dir.file("qh_Tovana.db");
        // Empty files take the plain stamp and the _2 suffix, so the next free name gets _3. An
        // hour later the stamp differs and no suffix is needed.
        for (const char* kept : {"_20260304050607.bak", "_20260304050607_2.bak"})
            QFile(db + kept).open(QIODevice::WriteOnly);
        EXPECT_EQ(SafetyCopyName(db, kNow), db + "_20260304050607_3.bak");
        EXPECT_EQ(SafetyCopyName(db, kNow.addSecs(3600)), db + "_20260304060607.bak");
    }
    EXPECT_EQ(InitialBackupDescription(kNow), (QStringList{QStringLiteral("备份时间：2026年03月04日05时06分"),
                                                           QStringLiteral("说    明：常规备份")}));
    // .tvb is appended only when the file's own name has no dot. A trailing dot counts as an
    // extension and is kept as typed.
    const QList<QPair<QString, QString>> cases = {
        {"/home/u/backup", "/home/u/backup.tvb"},
        {"/home/u/backup.bak", "/home/u/backup.bak"},
        // Only the file's own name counts: a dot in a folder's name does not.
        {"/home/u.v/backup", "/home/u.v/backup.tvb"},
        {"/home/u.v/backup.x", "/home/u.v/backup.x"},
        {"/home/u/backup.", "/home/u/backup."},
    };
    for (const auto& [typed, used] : cases)
        EXPECT_EQ(WithArchiveExtension(typed), used) << typed.toStdString();
}

TEST_F(DataBackupTest, BackupThenRestoreReplacesTheDatabaseAndKeepsASafetyCopy) {
    saveAs = dir.file(QStringLiteral("mine"));
    const QStringList description = {QStringLiteral("备份时间：2026年03月04日05时06分"),
                                     QStringLiteral("说    明：月底")};
    DataBackup backup = Make();
    const QString archive = backup.Backup(description);
    // The typed name "mine" has no extension, so .tvb is appended.
    EXPECT_EQ(archive, saveAs + ".tvb");
    EXPECT_EQ(offeredName, DefaultArchiveName(kNow));
    EXPECT_EQ(asked, QStringList{QStringLiteral("询问|") + BackupQuestion()});
    EXPECT_TRUE(BackupQuestion().contains(QStringLiteral("其他工作站都可以照常")))
        << BackupQuestion().toStdString();
    EXPECT_EQ(informed,
              QStringList{QStringLiteral("备份成功|成功完成数据备份，备份文件保存于：\r") + archive});
    // The readme written into Tmp for packing is removed once the archive is written.
    EXPECT_FALSE(QFileInfo::exists(data + "/Tmp/readme.txt"));
    // Remembered for the offer to restore it should the database be damaged later.
    EXPECT_EQ(NewestBackup(db), archive);
    // Only the archive and the data folder's own files: no scratch file anywhere.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.tvb"});
    EXPECT_EQ(QDir(data + "/Tmp").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList());

    // The database comes first, then the readme. Both are named by their full lowercased path in
    // GBK, and the readme data is the description lines joined by CRLF with a final CRLF.
    const test::RawArchive raw = test::ParseArchive(ReadAll(archive));
    ASSERT_EQ(raw.entries.size(), 2);
    EXPECT_EQ(raw.entries[0].name, ToGbk(db.toLower()));
    EXPECT_EQ(raw.entries[1].name, ToGbk((data + "/Tmp/readme.txt").toLower()));
    EXPECT_EQ(raw.entries[1].data, ToGbk(description.join("\r\n") + "\r\n"));

    // Work goes on; then the saved state is brought back.
    WriteAll(db, Database("bills after the backup"));
    asked.clear();
    informed.clear();
    openFile = archive;
    DataBackup restore = Make();
    // A description set beforehand shows that OpenArchive replaces it with the archive's readme.
    restore.setDescription({QStringLiteral("old")});
    ASSERT_TRUE(restore.OpenArchive());
    EXPECT_EQ(restore.description(), description);
    EXPECT_TRUE(restore.restoreEnabled());
    const QString unpack = restore.unpackFolder();
    // The unpacked files go into a folder inside Tmp whose name starts with T.
    EXPECT_TRUE(unpack.startsWith(data + "/Tmp/T"));
    EXPECT_TRUE(QFileInfo(restore.waitingFile()).isFile());

    ASSERT_TRUE(restore.Restore());
    EXPECT_EQ(asked, (QStringList{
                         QStringLiteral("警告|在恢复数据前，请停止其他一切对该数据库的操作！\r确认执行吗？"),
                         QStringLiteral("询问|请仔细查看备份说明，是否确认要恢复该数据？")}));
    EXPECT_EQ(closed, 1);
    // The connection closed while the file still held the post-backup bytes, so the close came
    // before the copy.
    EXPECT_EQ(closedWith, Database("bills after the backup"));  // closed before the copy
    EXPECT_EQ(Content(db), "bills as they were at the backup");
    // The safety copy, named with the stamp, holds the database as it was just before the restore.
    EXPECT_EQ(ReadAll(db + "_20260304050607.bak"), Database("bills after the backup"));
    EXPECT_EQ(informed, QStringList{QStringLiteral("提示|数据恢复成功，本软件将立即重启！")});
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(restore.restored());
    EXPECT_FALSE(restore.restoreEnabled());
    // Both the unpack folder and the intermediate .restoring file are gone after success.
    EXPECT_FALSE(QFileInfo::exists(unpack));
    EXPECT_FALSE(QFileInfo::exists(db + ".restoring"));
}

TEST_F(DataBackupTest, BackupRefusalsAndFailures) {
    DataBackup backup = Make();
    try {
        // Lines that are blank or only spaces count as no description; this is refused before any
        // question is asked.
        backup.Backup({QStringLiteral("  "), QString()});
        FAIL() << "empty description accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("备份说明不能为空！"));
    }
    EXPECT_TRUE(asked.isEmpty());

    // A No to the question returns an empty path, and the save dialog is never offered.
    answer = false;  // No to the warning: nothing happens
    EXPECT_TRUE(backup.Backup({QStringLiteral("x")}).isEmpty());
    EXPECT_TRUE(offeredName.isEmpty());

    answer = true;  // cancelled save dialog
    saveAs.clear();
    EXPECT_TRUE(backup.Backup({QStringLiteral("x")}).isEmpty());
    EXPECT_FALSE(offeredName.isEmpty());

    // An archive that cannot be written: the component's error first, then the message.
    saveAs = dir.file(QStringLiteral("no/such/folder/b"));
    try {
        backup.Backup({QStringLiteral("x")});
        FAIL() << "failed backup reported as success";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("数据备份失败！"));
    }
    // The writer's error code reaches the hook before the AppError is thrown, and no success
    // message follows.
    EXPECT_EQ(archiveErrors, QList<int>{kErrCannotWriteArchive});
    EXPECT_FALSE(QFileInfo::exists(data + "/Tmp/readme.txt"));
    EXPECT_TRUE(informed.isEmpty());

    // Saving the archive over the database itself would destroy it.
    saveAs = db;
    // Choosing the database path itself as the target throws, and the database bytes stay intact.
    EXPECT_THROW(backup.Backup({QStringLiteral("x")}), AppError);
    EXPECT_EQ(ReadAll(db), Database("bills as they were at the backup"));
}

TEST_F(DataBackupTest, ArchiveWithoutReadmeStillRestores) {
    // The stored name is in Windows form and lowercase, and there is no readme; the database is
    // still found and restored.
    openFile = ArchiveWith({{"c:\\backup\\qh_tovana.db", Database("from elsewhere")}});
    DataBackup restore = Make();
    restore.setDescription({QStringLiteral("as it was")});
    ASSERT_TRUE(restore.OpenArchive());
    // With no readme in the archive, the description set before opening stays as it was.
    EXPECT_EQ(restore.description(), QStringList{QStringLiteral("as it was")});
    ASSERT_TRUE(restore.Restore());
    EXPECT_EQ(ReadAll(db), Database("from elsewhere"));
    EXPECT_EQ(restarts, 1);
}

// An archive split over volumes: each next volume is asked for through the hook, and No
// leaves nothing to restore.
TEST_F(DataBackupTest, SplitArchiveAsksForEachNextVolume) {
    const QString source = dir.file(QStringLiteral("elsewhere/qh_Tovana.db"));
    QDir().mkpath(QFileInfo(source).path());
    WriteAll(source, Database("split over volumes", 100));
    // With compression off, the roughly 30000 bytes of padded rows exceed the 16384-byte limit, so
    // a second volume, split.001, is written.
    BackupFile writer;
    writer.compressionLevel = CompressionLevel::clNone;
    writer.maxSize = 16384;
    openFile = dir.file(QStringLiteral("split.tvb"));
    ASSERT_TRUE(writer.Backup({source}, openFile));
    ASSERT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("split.001"))));

    QList<int> volumes;
    bool nextVolume = true;
    // Captures by reference, so changing nextVolume below changes the answer given to later opens.
    hooks.needDisk = [&](int volume) {
        volumes << volume;
        return nextVolume;
    };
    DataBackup restore = Make();
    ASSERT_TRUE(restore.OpenArchive());
    EXPECT_GE(volumes.size(), 1);
    EXPECT_EQ(volumes.first(), 1);
    EXPECT_EQ(ReadAll(restore.waitingFile()), Database("split over volumes", 100));

    volumes.clear();
    nextVolume = false;
    DataBackup refused = Make();
    // Refusing the first volume still lets OpenArchive return true, but no waiting file is left,
    // and Restore then throws.
    ASSERT_TRUE(refused.OpenArchive());
    EXPECT_EQ(volumes, QList<int>{1});
    EXPECT_FALSE(QFileInfo(refused.waitingFile()).isFile());
    EXPECT_THROW(refused.Restore(), AppError);
    EXPECT_EQ(Content(db), "bills as they were at the backup");
}

// A station working on a server has nothing to restore into: the restore says so before it
// asks anything, and the station's own file stays as it is.
TEST_F(DataBackupTest, AStationOnAServerIsToldWhereARestoreBelongs) {
    AppPaths paths = AppPaths::ForDataFolder(data);
    // Setting a server URL marks this station as working on a server.
    paths.serverUrl = QStringLiteral("postgresql://seller@192.168.1.5:5432/shop");
    DataBackup restore(paths, hooks);
    try {
        restore.OpenArchive();
        FAIL() << "opened";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据保存在数据库服务器上")))
            << e.message().toStdString();
    }
    // Restore throws as well, before any question or close, so the local file is never touched.
    EXPECT_THROW(restore.Restore(), AppError);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(ReadAll(db), Database("bills as they were at the backup"));
}

TEST_F(DataBackupTest, CancelledOpenChangesNothing) {
    DataBackup restore = Make();
    // An empty openFile means the open dialog was cancelled, so OpenArchive returns false.
    EXPECT_FALSE(restore.OpenArchive());
    EXPECT_FALSE(restore.restoreEnabled());
    try {
        restore.Restore();
        FAIL() << "restore without an archive";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("备份文件不存在，无法恢复！"));
    }
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(ReadAll(db), Database("bills as they were at the backup"));
    // Nothing was unpacked into Tmp.
    EXPECT_EQ(QDir(data + "/Tmp").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST_F(DataBackupTest, RefusedRestoresLeaveTheDatabaseAlone) {
    struct Case {
        const char* what;
        QList<QPair<QByteArray, QByteArray>> files;
        QString message;
    };
    // The damaged case keeps the first 24576 bytes, zeroes the next 4096 and keeps the rest, so
    // the header still reads as a database.
    const QList<Case> cases = {
        {"windows archive",
         {{"c:\\program files\\x\\qh_tovana.mdb", "Standard Jet DB"},
          {"c:\\program files\\x\\tmp\\readme.txt", "x"}},
         QStringLiteral(
             "该备份文件中的数据库为 Windows 版的 Access 格式（qh_tovana.mdb），无法在本系统中恢复！")},
        {"not a database",
         {{"/x/qh_tovana.db", "garbage"}},
         QStringLiteral("备份文件中的数据库已损坏，无法恢复！")},
        // A sound header over damaged pages (an archive of a file read while it changed).
        {"damaged database",
         {{"/x/qh_tovana.db", Database("torn", 200).left(4096 * 6) + QByteArray(4096, '\0') +
                                  Database("torn", 200).mid(4096 * 7)}},
         QStringLiteral("备份文件中的数据库已损坏，无法恢复！")},
        {"no database", {{"/x/readme.txt", "x"}}, QStringLiteral("备份文件不存在，无法恢复！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openFile = ArchiveWith(c.files);
        DataBackup restore = Make();
        ASSERT_TRUE(restore.OpenArchive());
        // Recorded before Restore, so the unpack folder's removal can be checked after the
        // refusal.
        const QString unpack = restore.unpackFolder();
        try {
            restore.Restore();
            FAIL() << "restore went ahead";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(ReadAll(db), Database("bills as they were at the backup"));
        // Each refusal also drops the opened archive, leaving nothing to restore.
        EXPECT_FALSE(restore.restoreEnabled());
        EXPECT_FALSE(QFileInfo::exists(unpack));
    }
}

TEST_F(DataBackupTest, NoToTheQuestionAndDatabaseInUse) {
    openFile = ArchiveWith({{"/x/qh_tovana.db", Database("saved")}});
    DataBackup restore = Make();
    ASSERT_TRUE(restore.OpenArchive());
    answer = false;
    // A No returns false without throwing, keeps the archive ready for another try, and never
    // closes the connection.
    EXPECT_FALSE(restore.Restore());
    EXPECT_TRUE(restore.restoreEnabled());
    EXPECT_EQ(closed, 0);

    // Another process has the database open: its file is not replaced under it.
    answer = true;
    {
        // A shared lock on the data folder's lock file, taken with a timeout of 0, plays the other
        // process holding the database; it is held only within this block.
        FileLock other(storage::DataFolderLockFile(db));
        ASSERT_TRUE(other.lockShared(0));
        try {
            restore.Restore();
            FAIL() << "database replaced while another process has it open";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法完成数据恢复，请稍候再试！"))) << e.what();
        }
        EXPECT_EQ(ReadAll(db), Database("bills as they were at the backup"));
    }
    // A refused restore leaves nothing to restore, so the archive is written and opened again for
    // the next case.
    openFile = ArchiveWith({{"/x/qh_tovana.db", Database("saved")}});
    ASSERT_TRUE(restore.OpenArchive());

    // A journal beside the database: the file is still in use and is not replaced.
    WriteAll(db + "-wal", "pages");
    try {
        restore.Restore();
        FAIL() << "database replaced while in use";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("无法完成数据恢复，请稍候再试！"));
    }
    EXPECT_EQ(ReadAll(db), Database("bills as they were at the backup"));
    // No restart is requested, and the failed attempt clears both the archive and its unpack
    // folder.
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(restore.restoreEnabled());
    EXPECT_TRUE(restore.unpackFolder().isEmpty());
}

}  // namespace
}  // namespace tovana
