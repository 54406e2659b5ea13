#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "support/temp_dir.h"

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun Cli(const QStringList& args) {
    QProcess p;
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
    EXPECT_EQ(lines.size(), 10);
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
