/*
 * Builds each window test's data folder inside the fixture's temporary directory. The paths are
 * derived from it, the config, tmp and images folders are created, and a seed database is written
 * and opened as the main connection, which TearDown closes. SaveScreenshot grabs a widget and
 * optionally writes it as PNG.
 */
#include "shell_fixture.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include "platform/data_folder.h"
#include "storage/connection.h"

namespace tovana::test {

void ShellTest::SetUp() {
    paths_ = AppPaths::ForDataFolder(dir_.path());
    for (const QString& sub : {paths_.configPath, paths_.tmpPath, paths_.imagesPath})
        QDir().mkpath(sub);
    platform::CreateSeedDatabase(paths_.dbFileName);
    storage::OpenMainConnection(paths_.dbFileName);
}

void ShellTest::TearDown() {
    storage::CloseMainConnection();
}

QImage SaveScreenshot(QWidget* window, const QString& name) {
    const QImage image = window->grab().toImage();
    const QString folder = qEnvironmentVariable("TOVANA_SCREENSHOT_DIR");
    // When the variable is unset or empty nothing is written, but the grabbed image is still
    // returned for checks.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

}  // namespace tovana::test
