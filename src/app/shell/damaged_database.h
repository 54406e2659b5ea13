#pragma once
// What the start-up shows when the database fails its check: the damage, and the offer to
// put the newest backup in its place (the damaged file is kept as the restore's safety
// copy).
#include <QWidget>

#include "common/app_paths.h"
#include "storage/data_store.h"

namespace tovana::app {

// Shows the message and, when the user agrees, restores the newest backup (or one the
// user chooses when none is recorded). True when a backup was restored and the start-up
// may try again; false when the program must end.
bool OfferRestoreOfDamagedDatabase(QWidget* parent, const AppPaths& paths,
                                   const storage::DamagedDatabaseError& damage);

}  // namespace tovana::app
