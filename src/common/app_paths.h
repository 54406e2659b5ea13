#pragma once
// The places of one data folder. main() derives them once at start and hands them to the
// windows and services that read or write inside the folder.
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

    // The settings file of a window class, configPath + class + ".ini"; empty when there is
    // no data folder (nothing is then read or written).
    QString formIniFile(const QString& windowClass) const;
};

// The program version "a.b.c.d" as two texts: "a.b" and "c.d".
QString AppVersionMajorMinor();
QString AppVersionReleaseBuild();

}  // namespace tovana
