/*
 * Derives every file and folder location of the application from one data folder, and formats the
 * build version as two dotted pairs.
 */
#include "common/app_paths.h"

#include <QDir>

#include "common/file_utils.h"
#include "common/version.h"

namespace tovana {
AppPaths AppPaths::ForDataFolder(const QString& folder) {
    AppPaths p;
    // The folder is made absolute and cleaned and then ends in a slash, so the names below can
    // simply be appended; for example, "/data/x/.." becomes "/data/", and the config folder
    // becomes "/data/config/".
    p.appPath = WithTrailingSlash(QDir::cleanPath(QDir(folder).absolutePath()));
    p.configPath = p.appPath + QStringLiteral("config/");
    p.tmpPath = p.appPath + QStringLiteral("Tmp/");
    p.imagesPath = p.appPath + QStringLiteral("images/");
    p.dbFileName = p.appPath + QStringLiteral("qh_Tovana.db");
    p.sysParIni = p.appPath + QStringLiteral("SysPar.ini");
    return p;
}

QString AppPaths::formIniFile(const QString& windowClass) const {
    // A default AppPaths has no config folder and yields an empty name rather than a bare file
    // name.
    if (configPath.isEmpty())
        return {};
    return configPath + windowClass + QStringLiteral(".ini");
}

QString AppVersionMajorMinor() {
    return QStringLiteral("%1.%2").arg(TOVANA_VERSION_MAJOR).arg(TOVANA_VERSION_MINOR);
}

QString AppVersionReleaseBuild() {
    return QStringLiteral("%1.%2").arg(TOVANA_VERSION_PATCH).arg(TOVANA_VERSION_TWEAK);
}

}  // namespace tovana
