// tovana-cli import, run as a separate process on fresh data folders.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "support/temp_dir.h"

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun Cli(const QStringList& args) {
    // A runtime folder of the user's own, as a desktop session has one.
    static QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TOVANA_CLI, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString Fixture(const char* name) {
    return tovana::test::FixturePath(QStringLiteral("imports/") + QString::fromLatin1(name));
}

}  // namespace

TEST(ImportCli, ImportsMergedOrNotAndRefusesBadInput) {
    tovana::test::TempDir dir;
    const QString orders = Fixture("ExportOrderList_gbk.csv");
    const QString items = Fixture("ExportOrderDetailList_gbk.csv");
    struct Case {
        QStringList args;
        int exitCode;
        QString out;    // standard output, or the start of standard error on failure
        QString bills;  // the bills in the data folder afterwards, as `open` lists them
    } cases[] = {
        {{"import", orders, items, "--data-dir", dir.file("a")},
         0,
         "orders\t4\nbills\t3\ngoods lines\t5\nmerged orders\t1\n",
         "qh_expressList\t3"},
        {{"import", "--no-merge", orders, items, "--data-dir", dir.file("b")},
         0,
         "orders\t4\nbills\t4\ngoods lines\t5\n",
         "qh_expressList\t4"},
        // An order number listed again is imported once; the repeats are counted.
        {{"import", Fixture("ExportOrderList_repeated_gbk.csv"), items, "--data-dir", dir.file("c")},
         0,
         "orders\t4\nbills\t3\ngoods lines\t5\nmerged orders\t1\nrepeated orders\t2\n",
         "qh_expressList\t3"},
        // Nothing more is stored by a failed import.
        {{"import", orders, Fixture("ExportOrderDetailList_missing.csv"), "--data-dir", dir.file("a")},
         1,
         QStringLiteral("读取宝贝报表失败！如果已打开，请先关闭。\n文件不存在："),
         "qh_expressList\t3"},
        {{"import", "--data-dir", dir.file("a")}, 1, "import needs ORDERS.csv", "qh_expressList\t3"},
        {{"import", orders, "--merge", "--data-dir", dir.file("a")},
         1,
         "unknown option --merge",
         "qh_expressList\t3"},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << r.err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(r.err.startsWith(c.out)) << r.err.toStdString();
        }
        const CliRun open = Cli({"open", "--data-dir", c.args.last()});
        EXPECT_TRUE(open.out.split('\n').contains(c.bills)) << open.out.toStdString();
    }
}
