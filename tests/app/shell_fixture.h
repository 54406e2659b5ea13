#pragma once
// A data folder with a fresh seed database as the main connection, for tests of the
// program's windows.
#include <gtest/gtest.h>

#include "app_test_util.h"
#include "common/app_paths.h"
#include "support/temp_dir.h"

namespace tovana::test {

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    TempDir dir_;
    AppPaths paths_;
};

// Saves the window's picture as PNG into $TOVANA_SCREENSHOT_DIR (when set); returns the
// picture.
QImage SaveScreenshot(QWidget* window, const QString& name);

}  // namespace tovana::test
