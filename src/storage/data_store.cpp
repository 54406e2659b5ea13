#include "storage/data_store.h"

#include "common/errors.h"
#include "storage/connection.h"
#include "storage/maintenance.h"
#include "storage/schema_upgrade.h"

namespace tovana::storage {

DataStoreStartup OpenDataStore(const AppPaths& paths) {
    DataStoreStartup result;
    result.compacted = CompactIfDue(paths.dbFileName, paths.sysParIni);
    OpenMainConnection(paths.dbFileName);
    try {
        UpgradeSchema(MainConnection());
        result.billsDeleted = RunRetention(MainConnection());
        RunFormulaFixUp(MainConnection());
    } catch (const AppError& e) {
        result.error = e.message();
    }
    return result;
}

}  // namespace tovana::storage
