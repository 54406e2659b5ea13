// Stations sharing one database: what each station chooses for itself in 系统设置 stays in
// its data folder, what all of them share stays in the database.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

#include "app/shell/sys_par_dialog.h"
#include "app_test_util.h"
#include "common/app_paths.h"
#include "print/print_job.h"
#include "storage/parameters.h"
#include "support/storage_fixture.h"

using namespace tovana;

namespace {

class StationSettingsTest : public test::UpgradedEngineTest {
  protected:
    void SetUp() override {
        UpgradedEngineTest::SetUp();
        if (IsSkipped())
            return;
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.file("xdg").toLocal8Bit());
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", oldConfig_);
        UpgradedEngineTest::TearDown();
    }
    AppPaths Station(const QString& name) const {
        AppPaths paths = AppPaths::ForDataFolder(dir_.file(name));
        for (const QString& sub : {paths.configPath, paths.tmpPath, paths.imagesPath})
            QDir().mkpath(sub);
        return paths;
    }
    QByteArray oldConfig_;
};

}  // namespace

TOVANA_INSTANTIATE_ENGINES(StationSettingsTest);

TEST_P(StationSettingsTest, PrintingAndCaptureStepsStayOnTheStationNumberingIsShared) {
    // What an earlier version kept in the database is taken over by each station once.
    storage::WriteComSys("PrintToPdf", "1", "0");
    storage::WriteComSys("AutoSave-OKI", "1", "0");
    const AppPaths a = Station("a");
    const AppPaths b = Station("b");
    test::BoxRecorder boxes;
    {
        app::TfrmSysPar dialog(a);
        EXPECT_TRUE(dialog.chkPrintToPdf->isChecked());
        EXPECT_TRUE(dialog.chkAutoSave->isChecked());
        EXPECT_TRUE(dialog.findChild<QLabel*>("lblSettingPlaces")->text().contains("本机设置"));
        dialog.chkPrintToPdf->setChecked(false);
        dialog.chkAutoSave->setChecked(false);
        dialog.chkShowSelf->setChecked(true);
        dialog.rgBillNoNewType->button(1)->setChecked(true);
        dialog.save();
    }
    {
        // The other station keeps what it had; the numbering is the one both share.
        app::TfrmSysPar dialog(b);
        EXPECT_TRUE(dialog.chkPrintToPdf->isChecked());
        EXPECT_TRUE(dialog.chkAutoSave->isChecked());
        EXPECT_FALSE(dialog.chkShowSelf->isChecked());
        EXPECT_EQ(dialog.rgBillNoNewType->checkedId(), 1);
    }
    {
        app::TfrmSysPar dialog(a);
        EXPECT_FALSE(dialog.chkPrintToPdf->isChecked());
        EXPECT_FALSE(dialog.chkAutoSave->isChecked());
        EXPECT_TRUE(dialog.chkShowSelf->isChecked());
    }
    EXPECT_FALSE(print::PdfOutputChosen(a.sysParIni));
    EXPECT_TRUE(print::PdfOutputChosen(b.sysParIni));
    EXPECT_EQ(storage::ReadComSys("BILLNONEWTYPE", "0"), "1");
    EXPECT_EQ(boxes.count(), 0);
}
