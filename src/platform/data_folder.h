#pragma once
// Where the program keeps its data, and the checks made before anything else runs.
#include <QSqlDatabase>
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

// A server no station used yet (no express company, template or bill) gets the rows a new
// data folder starts with, as one transaction under the upgrade's advisory lock, so stations
// starting together seed it once. The seed is made in a scratch file under `scratchFolder`
// and copied over. True when the server was seeded; nothing happens on a file or a server
// that holds any of those rows.
bool SeedEmptyServer(QSqlDatabase db, const QString& scratchFolder);

// Proves that Tmp/ of the data folder can be written: writes a scratch ini file and
// deletes it. Raises AppError with WriteTestFailedMessage() when it cannot.
void RunWriteTest(const AppPaths& paths);
QString WriteTestFailedMessage(const AppPaths& paths);

// Texts of the start-up checks.
QString MissingDatabaseMessage();  // "数据库文件不存在，程序无法运行！"

}  // namespace tovana::platform
