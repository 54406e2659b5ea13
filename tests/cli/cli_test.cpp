#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>

#include "common/file_lock.h"
#include "support/temp_dir.h"

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun Cli(const QStringList& args,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TOVANA_CLI, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under the folder with its content.
QMap<QString, QByteArray> Tree(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, ReadAll(path));
    }
    return files;
}

bool RunSqlite(const QString& db, const QString& sql) {
    QProcess p;
    p.start("sqlite3", {db, sql});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

}  // namespace

TEST(Cli, OpenCreatesAndListsTheDataFolder) {
    tovana::test::TempDir dir;
    const CliRun r = Cli({"open", "--data-dir", dir.file("new")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines.contains("qh_captured\t0")) << r.out.toStdString();
    EXPECT_TRUE(lines.contains("shipType\t13")) << r.out.toStdString();

    // A folder without the database, and a file that is no database.
    const CliRun missing = Cli({"open", "--data-dir", dir.path()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("数据库文件不存在，程序无法运行！")));
    QFile garbage(dir.file("qh_Tovana.db"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    const CliRun bad = Cli({"open", "--data-dir", dir.path()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("连接数据库失败，错误信息："))) << bad.err.toStdString();
}

TEST(Cli, EvalPrintsTheRawResult) {
    struct Case {
        QStringList args;
        int exitCode;
        QString out;
    } cases[] = {
        // Computed numbers carry five decimals; a blank before a quoted text is an error.
        {{"eval", "1+2*3"}, 0, "7.00000\n"},
        {{"eval", "'a'+'b'"}, 0, "'ab\n"},
        {{"eval", "'a' + 'b'"}, 0, QStringLiteral("#语法\n")},
        {{"eval", "--item", QStringLiteral("实收金额=1234.56"), QStringLiteral("SmallToBig(实收金额)")},
         0,
         QStringLiteral("'壹仟贰佰叁拾肆元伍角陆分\n")},
        {{"eval", "--item", QStringLiteral("收件人=张三"), QStringLiteral("收件人")},
         0,
         QStringLiteral("'张三\n")},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out, c.out) << c.args.join(' ').toStdString();
    }
    EXPECT_EQ(Cli({"nonsense"}).exitCode, 1);
}

TEST(Cli, ExportAndImportTemplateFiles) {
    tovana::test::TempDir dir;
    const QString data = dir.file("data");
    ASSERT_EQ(Cli({"open", "--data-dir", data}).exitCode, 0);

    // ".lmf" is appended; the file written is printed.
    const CliRun exported = Cli({"export-template", "1", dir.file("sf"), "--data-dir", data});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, dir.file("sf.lmf") + '\n');

    const CliRun imported = Cli({"import-template", dir.file("sf.lmf"), "--data-dir", data});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "6\n");  // after the five seeded templates
    const CliRun again = Cli({"export-template", "6", dir.file("copy.lmf"), "--data-dir", data});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    QFile a(dir.file("sf.lmf")), b(dir.file("copy.lmf"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray first = a.readAll(), second = b.readAll();
    EXPECT_GT(first.count("<z:row "), 5);
    EXPECT_EQ(first.count("<z:row "), second.count("<z:row "));

    // A broken file stores nothing; a template without rows exports nothing.
    QFile broken(dir.file("broken.lmf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(first.left(first.size() / 2));
    broken.close();
    const CliRun bad = Cli({"import-template", dir.file("broken.lmf"), "--data-dir", data});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.endsWith(QStringLiteral("文件格式不正确或已被破坏，无法导入！\n")))
        << bad.err.toStdString();
    EXPECT_TRUE(Cli({"open", "--data-dir", data}).out.contains("qh_EPFList\t6\n"));
    const CliRun none = Cli({"export-template", "99", dir.file("none"), "--data-dir", data});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.endsWith(QStringLiteral("该种单据还没有设置格式！\n"))) << none.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("none.lmf")));
    EXPECT_EQ(Cli({"export-template", "x", "y", "--data-dir", data}).exitCode, 1);
}

// As a newcomer types it: the data folder before or after the command, help that is help,
// and nothing on standard error when all went well (also without XDG_RUNTIME_DIR).
TEST(Cli, OptionsAnywhereHelpAndAQuietStandardError) {
    tovana::test::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("HOME", dir.file("home"));
    for (const QStringList& args : {QStringList{"--data-dir", dir.file("d"), "eval", "1+1"},
                                    QStringList{"eval", "--data-dir", dir.file("d"), "1+1"},
                                    QStringList{"--data-dir=" + dir.file("d"), "eval", "1+1"}}) {
        const CliRun r = Cli(args, env);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, "2.00000\n") << args.join(' ').toStdString();
        EXPECT_EQ(r.err, "") << args.join(' ').toStdString();
    }
    const CliRun open = Cli({"--data-dir", dir.file("d"), "open"}, env);
    EXPECT_EQ(open.exitCode, 0);
    EXPECT_EQ(open.err, "");

    const CliRun help = Cli({"--help"}, env);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: tovana-cli")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("render --template"));
    EXPECT_EQ(help.err, "");
    const CliRun one = Cli({"help", "backup"}, env);
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.out, "usage: tovana-cli backup --out ARCHIVE FILE...\n");
    const CliRun unknown = Cli({"nonsense"}, env);
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.startsWith("unknown command: nonsense\n"));
}

// Refusals that used to end with exit 0: a template that does not exist prints nothing, a
// restore into a file restores nothing, an archive over its own input destroys nothing.
TEST(Cli, RefusalsExitWithAChineseMessage) {
    tovana::test::TempDir dir;
    const QString data = dir.file("d");
    ASSERT_EQ(Cli({"open", "--data-dir", data}).exitCode, 0);
    const CliRun render = Cli({"render", "--data-dir", data, "--template", "express_sign_user_999", "--bill",
                               "1", "--out", dir.file("x.pdf")});
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_TRUE(render.err.contains(QStringLiteral("打印模板不存在：express_sign_user_999")))
        << render.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("x.pdf")));

    const QString db = data + "/qh_Tovana.db";
    const qint64 size = QFileInfo(db).size();
    const CliRun self = Cli({"backup", "--out", db, db});
    EXPECT_EQ(self.exitCode, 1);
    EXPECT_TRUE(self.err.contains(QStringLiteral("备份文件不能保存为要备份的文件")))
        << self.err.toStdString();
    EXPECT_EQ(QFileInfo(db).size(), size);

    ASSERT_EQ(Cli({"backup", "--out", dir.file("a.tvb"), db}).exitCode, 0);
    QFile(dir.file("file")).open(QIODevice::WriteOnly);
    const CliRun restore = Cli({"restore", dir.file("a.tvb"), dir.file("file")});
    EXPECT_EQ(restore.exitCode, 1);
    EXPECT_FALSE(restore.err.isEmpty());
    const CliRun missing = Cli({"restore", dir.file("none.tvb"), dir.file("out")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("备份文件不存在："))) << missing.err.toStdString();
}

TEST(Cli, CapturePrintsTheBillAndSavesOnlyWithAutoSave) {
    tovana::test::TempDir dir;
    const QString data = dir.file("data");
    ASSERT_EQ(Cli({"open", "--data-dir", data}).exitCode, 0);
    const auto handOff = [&] {
        const QString file = dir.file("handoff.txt");
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(tovana::test::FixturePath("capture/worked_example.txt"), file));
        return file;
    };
    const auto count = [&] {
        QProcess p;
        p.start("sqlite3", {data + "/qh_Tovana.db", "select count(*) from qh_expressList"});
        p.waitForFinished();
        return p.readAllStandardOutput().trimmed();
    };

    QString file = handOff();
    CliRun r = Cli({"capture", file, "--data-dir", data});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonObject bill = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(bill["ID"].toInt(), 0);
    EXPECT_EQ(bill["clientID"].toString(), QStringLiteral("tb买家01"));
    EXPECT_EQ(bill["toName"].toString(), QStringLiteral("张三"));
    EXPECT_EQ(bill["Postage"].toDouble(), 5);
    EXPECT_EQ(bill["lines"].toArray().size(), 1);
    EXPECT_EQ(bill["lines"][0]["ArtNo"].toString(), "A01");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(count(), "0");

    QProcess set;
    set.start("sqlite3", {data + "/qh_Tovana.db",
                          "insert into comSys(ParName,ParVal) values('AutoSave-OKI','1');"
                          "insert into qh_fromInfo(fromName,fromAdd,isDefault) values('me','here',1)"});
    ASSERT_TRUE(set.waitForFinished());
    file = handOff();
    r = Cli({"capture", file, "--data-dir", data});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    bill = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_GT(bill["ID"].toInt(), 0);
    EXPECT_EQ(count(), "1");

    // The same buyer again: the duplicate question stops the save unless --yes answers it.
    file = handOff();
    r = Cli({"capture", file, "--data-dir", data});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("tb买家01"))) << r.err.toStdString();
    EXPECT_EQ(count(), "1");
    file = handOff();
    EXPECT_EQ(Cli({"capture", file, "--yes", "--data-dir", data}).exitCode, 0);
    EXPECT_EQ(count(), "2");

    r = Cli({"capture", dir.file("missing.txt"), "--data-dir", data});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
}

// A capture killed after its commit, at the moment it deletes the hand-off file (strace stops
// the process with SIGKILL on that unlink), leaves the file behind; the next run answers it
// as done without a second bill.
TEST(Cli, ACaptureKilledAfterItsCommitIsNotCapturedTwice) {
    ASSERT_FALSE(QStandardPaths::findExecutable("strace").isEmpty()) << "strace is needed";
    tovana::test::TempDir dir;
    const QString data = dir.file("data");
    ASSERT_EQ(Cli({"open", "--data-dir", data}).exitCode, 0);
    const auto sql = [&](const QString& statement) {
        QProcess p;
        p.start("sqlite3", {data + "/qh_Tovana.db", statement});
        EXPECT_TRUE(p.waitForFinished());
        EXPECT_EQ(p.exitCode(), 0);
        return QString::fromUtf8(p.readAllStandardOutput().trimmed());
    };
    sql("insert into comSys(ParName,ParVal) values('AutoSave-OKI','1');"
        "insert into qh_fromInfo(fromName,fromAdd,isDefault) values('me','here',1)");
    ASSERT_TRUE(QDir().mkpath(data + "/Tmp"));
    const QString file = data + "/Tmp/20240105100102003.txt";
    ASSERT_TRUE(QFile::copy(tovana::test::FixturePath("capture/worked_example.txt"), file));

    QProcess killed;
    killed.start("strace", {"-f", "-o", "/dev/null", "-P", file, "-e", "trace=unlink,unlinkat", "-e",
                            "inject=unlink,unlinkat:error=EPERM:signal=KILL", TOVANA_CLI, "capture", file,
                            "--data-dir", data});
    ASSERT_TRUE(killed.waitForFinished(60000));
    EXPECT_NE(killed.exitCode(), 0) << killed.readAllStandardError().toStdString();
    EXPECT_TRUE(killed.readAllStandardOutput().isEmpty());  // killed before printing the bill
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_EQ(sql("select count(*) from qh_expressList"), "1");

    const CliRun again = Cli({"capture", file, "--data-dir", data});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(again.out.toUtf8()).object()["ID"].toInt(),
              sql("select ID from qh_expressList").toInt());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(sql("select count(*) from qh_expressList"), "1");
    EXPECT_EQ(sql("select count(*) from qh_expressDetail"), "1");
}

// Damage that reading the tables never meets (the list of free pages) but the check finds.
// After a session that did not end cleanly every command checks the file and refuses it
// before the start-up writes anything; after a clean end a command does not spend the time
// on the check (at a million bills it takes seconds), so `open` only reads the tables.
TEST(Cli, TheFileIsCheckedOnlyAfterASessionThatDidNotEndCleanly) {
    tovana::test::TempDir dir;
    const QString data = dir.file("data");
    ASSERT_EQ(Cli({"open", "--data-dir", data}).exitCode, 0);
    const QString db = data + "/qh_Tovana.db";
    QProcess fill;
    fill.start("sqlite3", {db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
                           "INSERT INTO qh_expressList(FNo,toAdd) SELECT 'SF'||i, printf('%0200d', i) FROM n;"
                           "DELETE FROM qh_expressList;"});
    ASSERT_TRUE(fill.waitForFinished());
    ASSERT_EQ(fill.exitCode(), 0) << fill.readAllStandardError().toStdString();
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray header = f.read(100);
        const auto be = [&](int at, int n) {
            quint32 v = 0;
            for (int i = 0; i < n; ++i)
                v = v << 8 | static_cast<unsigned char>(header[at + i]);
            return v;
        };
        const quint32 pageSize = be(16, 2);
        const quint32 trunk = be(32, 4);
        ASSERT_GT(trunk, 0u) << "no free pages";
        // The first leaf numbers of the trunk page point far past the end of the file.
        f.seek(static_cast<qint64>(trunk - 1) * pageSize + 8);
        f.write(QByteArray(16, '\x7f'));
    }
    const auto hash = [&] {
        QFile f(db);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray before = hash();
    const QString lock = data + "/qh_Tovana.db.lock";
    const auto marker = [&] {
        QFile f(lock);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    ASSERT_EQ(marker(), QByteArray());  // the last command ended cleanly
    const CliRun clean = Cli({"open", "--data-dir", data});
    EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    EXPECT_TRUE(clean.out.contains("qh_expressList\t0")) << clean.out.toStdString();
    EXPECT_EQ(marker(), QByteArray());
    EXPECT_TRUE(hash() == before);

    const struct {
        QStringList args;
    } cases[] = {
        {{"open", "--data-dir", data}},
        {{"import", tovana::test::FixturePath("imports/ExportOrderList_gbk.csv"), "--data-dir", data}},
        {{"import-template", dir.file("none.lmf"), "--data-dir", data}},
    };
    for (const auto& c : cases) {
        {
            // What a process killed while it had the database open leaves.
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("1");
        }
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("数据库文件已损坏"))) << r.err.toStdString();
        EXPECT_TRUE(hash() == before) << c.args.join(' ').toStdString();
    }
}

// An archive replaces the file it is written to: never a file of the data folder in use or
// of a data folder whose database is archived, and never a file that is to be stored.
TEST(Cli, BackupNeverReplacesAFileOfTheDataFolderOrAnInput) {
    tovana::test::TempDir dir;
    const QString data = dir.file("data");
    ASSERT_EQ(Cli({"open", "--data-dir", data}).exitCode, 0);
    const QString db = data + "/qh_Tovana.db";
    const QString input = dir.file("in.txt");
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the seller's notes\n");
    }
    struct Case {
        QStringList args;
        QString target;  // the file refused as the output
    } cases[] = {
        {{"backup", "--out", db, input, "--data-dir", data}, db},
        {{"backup", "--out", db + "-journal", input, "--data-dir", data}, db + "-journal"},
        {{"backup", "--out", data + "/SysPar.ini", db}, data + "/SysPar.ini"},
        {{"backup", "--out", input, dir.file("*.txt")}, input},
        {{"backup", "--out", dir.file("IN.TXT/../in.txt"), dir.file("*.TXT")}, input},
    };
    for (const Case& c : cases) {
        const QMap<QString, QByteArray> before = Tree(dir.path());
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("备份文件不能保存为"))) << r.err.toStdString();
        EXPECT_TRUE(Tree(dir.path()) == before) << c.args.join(' ').toStdString();
    }
    // Beside the data folder, and a file the patterns do not meet.
    const CliRun ok = Cli({"backup", "--out", dir.file("ok.tvb"), db, dir.file("*.txt"), "--data-dir", data});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(": 2 files")) << ok.out.toStdString();
}

// Restoring into a data folder puts the database in the place of the one there, under its
// own name, keeping the replaced one as the safety copy; other files keep the name of the
// file they stand for.
TEST(Cli, RestoreIntoTheDataFolderReplacesItsDatabase) {
    tovana::test::TempDir dir;
    const QString data = dir.file("data");
    ASSERT_EQ(Cli({"open", "--data-dir", data}).exitCode, 0);
    const QString db = data + "/qh_Tovana.db";
    ASSERT_TRUE(RunSqlite(db, "INSERT INTO comSys(ParName,ParVal) VALUES('Marker','archived')"));
    const QString notes = data + "/Notes.TXT";
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("archived notes");
    }
    const QString archive = dir.file("a.tvb");
    ASSERT_EQ(Cli({"backup", "--out", archive, db, notes}).exitCode, 0);
    ASSERT_TRUE(RunSqlite(db, "UPDATE comSys SET ParVal='changed' WHERE ParName='Marker'"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("changed notes");
    }
    const QByteArray replaced = ReadAll(db);

    const CliRun r = Cli({"restore", archive, data});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList entries = QDir(data).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(entries.contains("qh_tovana.db")) << entries.join(' ').toStdString();
    EXPECT_FALSE(entries.contains("notes.txt")) << entries.join(' ').toStdString();
    EXPECT_EQ(ReadAll(notes), "archived notes");
    const CliRun open = Cli({"open", "--data-dir", data});
    ASSERT_EQ(open.exitCode, 0) << open.err.toStdString();
    QProcess q;
    q.start("sqlite3", {db, "SELECT ParVal FROM comSys WHERE ParName='Marker'"});
    ASSERT_TRUE(q.waitForFinished());
    EXPECT_EQ(q.readAllStandardOutput().trimmed(), "archived");
    const QStringList copies = QDir(data).entryList({"qh_Tovana.db_*.bak"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << entries.join(' ').toStdString();
    EXPECT_TRUE(ReadAll(data + "/" + copies.first()) == replaced);
    // Nothing of the unpacking stays behind.
    EXPECT_TRUE(QDir(data).entryList({".tovana-restore-*"}, QDir::Dirs | QDir::Hidden).isEmpty());

    // A program that has the data folder open keeps it: nothing is replaced.
    tovana::FileLock holder(data + "/qh_Tovana.db.lock");
    ASSERT_TRUE(holder.lockShared(0));
    const QByteArray current = ReadAll(db);
    const CliRun busy = Cli({"restore", archive, data});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_TRUE(busy.err.startsWith(QStringLiteral("无法完成数据恢复"))) << busy.err.toStdString();
    EXPECT_TRUE(ReadAll(db) == current);
    EXPECT_EQ(QDir(data).entryList({"qh_Tovana.db_*.bak"}, QDir::Files).size(), 1);
}

// A backup killed at any moment leaves no copy of the database that another user could
// read, and the next backup removes what it left.
TEST(Cli, KilledBackupLeavesNoReadableCopyOfTheDatabase) {
    tovana::test::TempDir dir;
    const QString data = dir.file("data");
    ASSERT_EQ(Cli({"open", "--data-dir", data}).exitCode, 0);
    const QString db = data + "/qh_Tovana.db";
    // Incompressible rows make the backup take a while.
    ASSERT_TRUE(RunSqlite(db,
                          "CREATE TABLE filler(b BLOB);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<48) "
                          "INSERT INTO filler SELECT randomblob(1000000) FROM n"));
    const QString archive = dir.file("out/b.tvb");
    QDir().mkpath(dir.file("out"));
    const auto snapshotFolders = [&] {
        return QDir(data + "/Tmp").entryList({"tovana-snapshot-*"}, QDir::Dirs | QDir::Hidden);
    };
    // Killed while the snapshot is written, and while the archive is written.
    for (const int waitForArchive : {0, 1}) {
        SCOPED_TRACE(waitForArchive ? "killed while the archive is written"
                                    : "killed while the snapshot is taken");
        QProcess p;
        p.start(TOVANA_CLI, {"backup", "--out", archive, db, "--data-dir", data});
        ASSERT_TRUE(p.waitForStarted());
        bool reached = false;
        for (int i = 0; i < 3000 && !reached; ++i) {
            QThread::msleep(5);
            if (waitForArchive) {
                // The archive is written into an unnamed file of its folder until complete.
                const QDir fds(QStringLiteral("/proc/%1/fd").arg(p.processId()));
                for (const QFileInfo& fd :
                     fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
                    reached = reached || fd.symLinkTarget().startsWith(dir.file("out/"));
            } else
                reached = !snapshotFolders().isEmpty();
        }
        ASSERT_TRUE(reached) << "the backup ended before it could be killed";
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished();
        // Whatever is left, nobody but the user can read a byte of it.
        for (const QString& root : {dir.path()}) {
            QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.contains("tovana-snapshot-") && !QFileInfo(path).fileName().startsWith(".b.tvb"))
                    continue;
                struct stat st;
                ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 077, 0u) << path.toStdString() << " mode " << std::oct << st.st_mode;
            }
        }
        EXPECT_FALSE(QFile::exists(archive));
        // Nothing else appeared beside the archive: no unpacked copy of the database.
        for (const QString& name :
             QDir(dir.file("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_TRUE(name.startsWith(".b.tvb")) << name.toStdString();
    }
    EXPECT_FALSE(snapshotFolders().isEmpty());
    const CliRun again = Cli({"backup", "--out", archive, db, "--data-dir", data});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(snapshotFolders().isEmpty()) << snapshotFolders().join(' ').toStdString();
}
