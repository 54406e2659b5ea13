// The settings dialog and the start-with-the-system entry.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QSqlQuery>
#include <QTest>

#include "app/shell/sys_par_dialog.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "platform/autostart.h"
#include "shell_fixture.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"

using namespace tovana;
using namespace tovana::app;
using tovana::test::BoxRecorder;

namespace {

// Runs each case against the shell fixture's data folder and points XDG_CONFIG_HOME at an "xdg"
// folder inside the test directory, so the autostart entry the dialog writes lands there, as the
// path checked in the autostart case shows, and not in the real user configuration.
class SysParTest : public tovana::test::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The previous value is kept for TearDown to put back, since the environment outlives a
        // single test in the same process.
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.file("xdg").toLocal8Bit());
    }
    void TearDown() override {
        // Put back before the base teardown runs, the reverse of the order in SetUp.
        qputenv("XDG_CONFIG_HOME", oldConfig_);
        ShellTest::TearDown();
    }
    // The stored value where the setting lives: the station's own in its SysPar.ini, the
    // shared ones in the database.
    QString Par(const QString& name) {
        if (storage::FindSettingKey(name).place == storage::SettingPlace::Station)
            return ReadIni(paths_.sysParIni, storage::StationSection(), name, QStringLiteral("<none>"));
        return storage::ReadComSys(name, QStringLiteral("<none>"));
    }
    qint64 ComSysRows() {
        // Counts every row in comSys; -1 if the query gives no row, a value no real count can
        // match, so a broken query fails the comparison instead of passing.
        QSqlQuery q = storage::OpenSql(QStringLiteral("SELECT count(*) FROM comSys"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    // The per-window ini file for TfrmMain, where the dialog's sysPar section (NearDayRepeat and
    // NearDayRepeatDays) is written; while it does not exist, that step has not run.
    QString MainIni() const { return paths_.formIniFile(QStringLiteral("TfrmMain")); }
    QByteArray oldConfig_;
};

TEST_F(SysParTest, OpensWithTheDefaultsAndOkWithoutChangesWritesNothing) {
    const qint64 rows = ComSysRows();
    // Checked first because the last two expectations only mean something if the seed holds no
    // AutoSave-OKI.
    const bool hadAutoSave = Par(QStringLiteral("AutoSave-OKI")) != QLatin1String("<none>");
    ASSERT_FALSE(hadAutoSave) << "the seed must not hold AutoSave-OKI for this case";
    BoxRecorder boxes;
    TfrmSysPar dialog(paths_);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("系统设置"));
    EXPECT_EQ(dialog.pages->currentIndex(), 1);  // "快递单及发货单" is selected on opening
    // A new data folder: the box shows what a one-click capture does (fill without saving).
    EXPECT_FALSE(dialog.chkAutoSave->isChecked());
    EXPECT_TRUE(dialog.chkAutoSave->isEnabled());
    EXPECT_FALSE(dialog.chkExitConfirm->isChecked());
    EXPECT_FALSE(dialog.chkAutoRun->isChecked());
    EXPECT_EQ(dialog.rgBillNoNewType->checkedId(), 0);
    EXPECT_EQ(dialog.edtNearDays->text(), QStringLiteral("0"));
    EXPECT_TRUE(dialog.chkNearDayRepeat->isChecked());
    EXPECT_TRUE(dialog.edtNearDayRepeatDays->isEnabled());
    EXPECT_TRUE(dialog.chkTradeStates[1]->isChecked());
    // Apply starts disabled and becomes enabled once a control changes, as the retention case
    // shows.
    EXPECT_FALSE(dialog.btnApply->isEnabled());

    // Shown before clicking, as in every case here that presses OK or Apply.
    dialog.show();
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK without a change adds no comSys row and creates neither the TfrmMain ini nor the
    // autostart file.
    EXPECT_EQ(ComSysRows(), rows);
    EXPECT_FALSE(QFile::exists(MainIni()));
    EXPECT_FALSE(QFile::exists(platform::AutostartFile()));
    EXPECT_EQ(boxes.count(), 0);
    // Still unsaved, and the one-click flow reads it as the dialog showed it.
    EXPECT_EQ(Par(QStringLiteral("AutoSave-OKI")), QStringLiteral("<none>"));
    // With the key absent ReadComSys gives the fallback "0", which compares as unchecked and so
    // matches the box.
    EXPECT_EQ(storage::ReadComSys(QStringLiteral("AutoSave-OKI"), QStringLiteral("0")) == QLatin1String("1"),
              dialog.chkAutoSave->isChecked());
}

// Eight typed values: 0, 7 and 365 are accepted (0 means keep forever, as the range message says);
// 6, 366 and -7 fall outside 7..365 and give the range message; text that is not a number,
// including an empty edit, gives the short one. That -7 gets the range message shows the text is
// parsed as a number first.
TEST_F(SysParTest, RetentionDaysAreCheckedFirstAndKeepWhatWasTyped) {
    struct Case {
        QString typed;
        QString message;  // empty: accepted
    };
    const QString wrong = QStringLiteral("数据保存天数输入有误！");
    const QString range =
        QStringLiteral("数据保存天数输入有误，\n最大365天，最小7天。若想永久保存，请输入0！");
    const Case cases[] = {{"0", {}},      {"7", {}},      {"365", {}}, {"6", range},
                          {"366", range}, {"abc", wrong}, {"", wrong}, {"-7", range}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Both values are reset every round so an accepted case cannot carry its write into the
        // next one.
        storage::WriteComSys(QStringLiteral("OnlySaveNearDays"), QStringLiteral("30"), QStringLiteral("0"));
        storage::WriteSetting(paths_.sysParIni, QStringLiteral("EXITAPPCONFIR"), QStringLiteral("0"));
        BoxRecorder boxes;
        TfrmSysPar dialog(paths_);
        dialog.show();
        dialog.edtNearDays->setText(c.typed);
        // A second change that the save writes after the days; on a failed check it must still
        // read "0", which shows the days are checked before anything is written.
        dialog.chkExitConfirm->setChecked(true);
        EXPECT_TRUE(dialog.btnApply->isEnabled());
        dialog.btnApply->click();
        if (c.message.isEmpty()) {
            EXPECT_EQ(boxes.count(), 0);
            EXPECT_EQ(Par(QStringLiteral("OnlySaveNearDays")), c.typed);
            EXPECT_EQ(Par(QStringLiteral("EXITAPPCONFIR")), QStringLiteral("1"));
            // A successful Apply disables the button again until the next change.
            EXPECT_FALSE(dialog.btnApply->isEnabled());
        } else {
            ASSERT_EQ(boxes.count(), 1);
            EXPECT_EQ(boxes.last().text, c.message);
            EXPECT_EQ(boxes.last().caption, QStringLiteral("青禾软件"));
            // The rejected text is left in the edit for the user to correct.
            EXPECT_EQ(dialog.edtNearDays->text(), c.typed);
            EXPECT_EQ(Par(QStringLiteral("OnlySaveNearDays")), QStringLiteral("30"));
            EXPECT_EQ(Par(QStringLiteral("EXITAPPCONFIR")), QStringLiteral("0"));  // nothing after it ran
            // OK after the failure tries again instead of closing with the changes unsaved.
            dialog.btnOK->click();
            EXPECT_TRUE(dialog.isVisible());
            // The second box is the same check failing again.
            EXPECT_EQ(boxes.count(), 2);
        }
    }
}

// Unlike the days, the trade-state check runs partway through the save: values written before it
// (ShowSelf-OKI, BILLNONEWTYPE, AutoSave-OKI) are stored, the trade states are not, and the
// TfrmMain ini written after it is never created.
TEST_F(SysParTest, NoTradeStateFailsAfterTheOtherValuesWereWritten) {
    BoxRecorder boxes;
    TfrmSysPar dialog(paths_);
    dialog.show();
    // Clearing every trade-state box makes the check fail.
    for (QCheckBox* box : dialog.chkTradeStates)
        box->setChecked(false);
    dialog.chkShowSelf->setChecked(true);
    dialog.rgBillNoNewType->button(3)->setChecked(true);
    dialog.btnApply->click();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("至少应该选择一种交易状态！"));
    EXPECT_EQ(Par(QStringLiteral("ShowSelf-OKI")), QStringLiteral("1"));
    EXPECT_EQ(Par(QStringLiteral("BILLNONEWTYPE")), QStringLiteral("3"));
    EXPECT_EQ(Par(QStringLiteral("AutoSave-OKI")), QStringLiteral("0"));  // as shown on opening
    EXPECT_EQ(Par(QStringLiteral("TradeStateUseForOKI")), QStringLiteral("<none>"));
    EXPECT_FALSE(QFile::exists(MainIni()));  // the step after it did not run

    // Boxes 5 and 0 are checked in that order, yet the stored text is "05": the indexes of the
    // checked boxes in ascending order, one digit each.
    dialog.chkTradeStates[5]->setChecked(true);
    dialog.chkTradeStates[0]->setChecked(true);
    dialog.btnOK->click();
    // This time OK saves and closes the dialog.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Par(QStringLiteral("TradeStateUseForOKI")), QStringLiteral("05"));
}

TEST_F(SysParTest, StoredValuesSetTheControls) {
    // "025" checks boxes 0, 2 and 5 of the six, as the list below shows.
    storage::WriteComSys(QStringLiteral("TradeStateUseForOKI"), QStringLiteral("025"), QStringLiteral("1"));
    storage::WriteComSys(QStringLiteral("BILLNONEWTYPE"), QStringLiteral("2"), QStringLiteral("0"));
    storage::WriteComSys(QStringLiteral("AutoSave-OKI"), QStringLiteral("0"), QStringLiteral("0"));
    storage::WriteComSys(QStringLiteral("PrintShipBill-OKI"), QStringLiteral("1"), QStringLiteral("0"));
    storage::WriteComSys(QStringLiteral("PrintToPdf"), QStringLiteral("1"), QStringLiteral("0"));
    // NearDayRepeat "0" with an empty NearDayRepeatDays leaves the repeat box unchecked and its
    // days edit disabled.
    WriteIni(MainIni(), QStringLiteral("sysPar"),
             {QStringLiteral("NearDayRepeat"), QStringLiteral("NearDayRepeatDays")},
             {QStringLiteral("0"), QString()});
    TfrmSysPar dialog(paths_);
    QList<bool> states;
    for (QCheckBox* box : dialog.chkTradeStates)
        states << box->isChecked();
    EXPECT_EQ(states, (QList<bool>{true, false, true, false, false, true}));
    EXPECT_EQ(dialog.rgBillNoNewType->checkedId(), 2);
    // Printing after a one-click capture needs the bill saved: "自动保存" is forced on.
    EXPECT_TRUE(dialog.chkAutoSave->isChecked());
    // Although AutoSave-OKI is stored as "0", PrintShipBill-OKI "1" checks the box and disables
    // it.
    EXPECT_FALSE(dialog.chkAutoSave->isEnabled());
    EXPECT_FALSE(dialog.chkNearDayRepeat->isChecked());
    EXPECT_FALSE(dialog.edtNearDayRepeatDays->isEnabled());
    // Printing to PDF instead of a printer is switched off again and saved.
    EXPECT_TRUE(dialog.chkPrintToPdf->isChecked());
    BoxRecorder boxes;
    dialog.show();
    dialog.chkPrintToPdf->setChecked(false);
    dialog.btnApply->click();
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(Par(QStringLiteral("PrintToPdf")), QStringLiteral("0"));
}

// Checking either print box forces auto-save on and disables it; it stays disabled while the other
// print box is still checked, and is enabled again, still checked, once both are cleared.
TEST_F(SysParTest, ControlsDependOnEachOther) {
    TfrmSysPar dialog(paths_);
    dialog.chkAutoSave->setChecked(false);
    dialog.chkPrintExpress->setChecked(true);
    EXPECT_TRUE(dialog.chkAutoSave->isChecked());
    EXPECT_FALSE(dialog.chkAutoSave->isEnabled());
    dialog.chkPrintShipBill->setChecked(true);
    dialog.chkPrintExpress->setChecked(false);
    EXPECT_FALSE(dialog.chkAutoSave->isEnabled());
    dialog.chkPrintShipBill->setChecked(false);
    EXPECT_TRUE(dialog.chkAutoSave->isEnabled());
    EXPECT_TRUE(dialog.chkAutoSave->isChecked());  // keeps its state

    dialog.edtNearDayRepeatDays->setText(QStringLiteral("30"));
    // Unchecking repeat clears the days edit as well as disabling it.
    dialog.chkNearDayRepeat->setChecked(false);
    EXPECT_TRUE(dialog.edtNearDayRepeatDays->text().isEmpty());
    EXPECT_FALSE(dialog.edtNearDayRepeatDays->isEnabled());
    dialog.chkNearDayRepeat->setChecked(true);
    EXPECT_TRUE(dialog.edtNearDayRepeatDays->isEnabled());
    // Checked with an empty days edit: saved as "0" (always warn).
    dialog.save();
    EXPECT_EQ(ReadIni(MainIni(), QStringLiteral("sysPar"), QStringLiteral("NearDayRepeat")),
              QStringLiteral("1"));
    EXPECT_EQ(ReadIni(MainIni(), QStringLiteral("sysPar"), QStringLiteral("NearDayRepeatDays")),
              QStringLiteral("0"));

    BoxRecorder boxes;
    dialog.show();
    // Selecting a top-level item of the page tree switches the page stack to the same index; a
    // screenshot of each page is saved.
    dialog.tvPages->setCurrentItem(dialog.tvPages->topLevelItem(0));
    EXPECT_EQ(dialog.pages->currentIndex(), 0);
    tovana::test::SaveScreenshot(&dialog, QStringLiteral("settings_common"));
    dialog.tvPages->setCurrentItem(dialog.tvPages->topLevelItem(1));
    tovana::test::SaveScreenshot(&dialog, QStringLiteral("settings_bills"));
}

// OK with the box checked writes the desktop entry, reopening shows the box checked, and OK with
// the box cleared deletes the file.
TEST_F(SysParTest, StartWithTheSystemWritesAndRemovesTheAutostartEntry) {
    {
        TfrmSysPar dialog(paths_);
        dialog.show();
        dialog.chkAutoRun->setChecked(true);
        dialog.btnOK->click();
    }
    const QString entry = platform::AutostartFile();
    EXPECT_EQ(entry, dir_.file("xdg/autostart/Lumaro_prime.desktop"));
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(platform::AutostartEnabled());
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The Exec line holds the program path as DesktopExecArgument quotes it, and the data folder
    // option follows it.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=") +
                              platform::DesktopExecArgument(TfrmSysPar::AutostartProgram())));
    EXPECT_TRUE(text.contains(QStringLiteral(" --data-dir ")));
    // The entry shows the program's own icon, a copy of it in the data folder.
    const QString icon = paths_.imagesPath + QStringLiteral("tovana.svg");
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + icon + QStringLiteral("\n"))) << text.toStdString();
    // The copied icon must load as an image, not merely exist.
    EXPECT_FALSE(QIcon(icon).pixmap(32).isNull());
    {
        TfrmSysPar dialog(paths_);
        EXPECT_TRUE(dialog.chkAutoRun->isChecked());
        dialog.show();
        dialog.chkAutoRun->setChecked(false);
        dialog.btnOK->click();
    }
    EXPECT_FALSE(QFile::exists(entry));
}

TEST(Autostart, ArgumentsAreQuotedSoNoneCanAddAnother) {
    struct Case {
        QString arg;
        QString quoted;
    };
    const Case cases[] = {
        {"/usr/bin/tovana", "/usr/bin/tovana"},
        {"/home/a b/tovana", "\"/home/a b/tovana\""},
        {"/x/$(rm -rf ~)", "\"/x/\\$(rm -rf ~)\""},
        {"/x/a\"b`c\\d", "\"/x/a\\\"b\\`c\\\\d\""},
        {"/x/100%", "/x/100%%"},
        {"", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::DesktopExecArgument(c.arg), c.quoted) << c.arg.toStdString();

    tovana::test::TempDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    // A line break in the program path is refused with AppError before any file is written, since
    // it would start a new line, and so a new key, in the entry.
    EXPECT_THROW(platform::EnableAutostart(QStringLiteral("/x/a\nHidden=true")), AppError);
    EXPECT_FALSE(QFile::exists(platform::AutostartFile()));
    // The options after the program need no quoting and are written bare.
    platform::EnableAutostart(QStringLiteral("/opt/a\\b/tovana"),
                              {QStringLiteral("--data-dir"), QStringLiteral("/d")});
    QFile f(platform::AutostartFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The backslash is escaped once for the argument and once for the file.
    EXPECT_TRUE(f.readAll().contains("Exec=\"/opt/a\\\\\\\\b/tovana\" --data-dir /d\n"));
    qputenv("XDG_CONFIG_HOME", old);
}

}  // namespace
