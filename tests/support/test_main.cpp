// Shared main of the test binaries: the Qt application object must exist before tests
// touch the SQL drivers, fonts or widgets. Windows render offscreen unless told otherwise,
// also when ctest runs the binary at build time to list its tests. Freed memory is filled
// with a pattern, so that a use after free fails at once instead of now and then. Window
// tests get a guard against dialogs that nobody answers (support/modal_guard.h).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#ifdef TOVANA_TEST_GUI
#include <QApplication>

#include "support/modal_guard.h"
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    mallopt(M_PERTURB, 0xa5);
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TOVANA_TEST_GUI
    tovana::test::InstallModalGuard();
#endif
    return RUN_ALL_TESTS();
}
