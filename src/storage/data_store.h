#pragma once
// The start-up of the data store, in its fixed order: compaction when due, the main
// connection, the schema upgrade, retention, and the formula fix-up.
#include <QString>

#include "common/app_paths.h"

namespace tovana::storage {

struct DataStoreStartup {
    bool compacted = false;
    int billsDeleted = 0;
    // A failed upgrade or fix-up ends the start-up steps there; the program goes on and shows it.
    QString error;
};

// Raises AppError ("连接数据库失败，错误信息：...") when the connection cannot be opened;
// nothing after that runs then.
DataStoreStartup OpenDataStore(const AppPaths& paths);

}  // namespace tovana::storage
