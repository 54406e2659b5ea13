#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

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
    EXPECT_EQ(imported.out, "4\n");
    const CliRun again = Cli({"export-template", "4", dir.file("copy.lmf"), "--data-dir", data});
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
    EXPECT_TRUE(Cli({"open", "--data-dir", data}).out.contains("qh_EPFList\t4\n"));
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
    EXPECT_TRUE(self.err.contains(QStringLiteral("无法写入备份文件"))) << self.err.toStdString();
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
