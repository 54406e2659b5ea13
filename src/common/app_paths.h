#pragma once
// Process-wide places, set once at start from the data folder and read everywhere.
#include <QString>

namespace tovana {

struct AppPaths {
    QString appPath;     // the data folder, with a trailing "/"
    QString configPath;  // appPath + "config/": one settings file per window class
    QString tmpPath;     // appPath + "Tmp/": hand-off files, scratch files
    QString imagesPath;  // appPath + "images/"
    QString dbFileName;  // appPath + "qh_Tovana.db"
    QString sysParIni;   // appPath + "SysPar.ini"
    // The PostgreSQL server the stations share ("postgresql://user@host:port/db"); empty
    // when the database is the data folder's file dbFileName.
    QString serverUrl;

    // All places derived from one data folder.
    static AppPaths ForDataFolder(const QString& folder);
};

// The paths of this process; empty until SetAppPaths ran.
const AppPaths& Paths();
void SetAppPaths(const AppPaths& paths);

// ConfigPath + window class name + ".ini".
QString FormIniFile(const QString& windowClass);

// The program version "a.b.c.d" as two texts: "a.b" and "c.d".
QString AppVersionMajorMinor();
QString AppVersionReleaseBuild();

}  // namespace tovana
