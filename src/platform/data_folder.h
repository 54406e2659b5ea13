#pragma once
// Where the program keeps its data, and the checks made before anything else runs.
#include <QString>

#include "common/app_paths.h"

namespace tovana::platform {

// The data folder: `explicitDir` (--data-dir) when given, else $TOVANA_HOME, else the
// program's folder when it holds the database file (portable use), else
// $XDG_DATA_HOME/tovana (~/.local/share/tovana).
QString ResolveDataFolder(const QString& explicitDir, const QString& programFolder);

enum class FolderStatus {
    Ready,            // folder and database present (sub-folders made when missing)
    Created,          // the folder did not exist and was made with the seed database
    MissingDatabase,  // the folder exists without the database file
};

// Makes a missing data folder with the seed database, then the sub-folders config/,
// Tmp/ and images/ when missing. Raises AppError when the folder cannot be created.
FolderStatus PrepareDataFolder(const AppPaths& paths);

// Writes a new database file with the current schema and the seed rows.
void CreateSeedDatabase(const QString& dbFile);

// Proves that Tmp/ of the data folder can be written: writes a scratch ini file and
// deletes it. Raises AppError with WriteTestFailedMessage() when it cannot.
void RunWriteTest(const AppPaths& paths);
QString WriteTestFailedMessage(const AppPaths& paths);

// Texts of the start-up checks.
QString MissingDatabaseMessage();  // "数据库文件不存在，程序无法运行！"

}  // namespace tovana::platform
