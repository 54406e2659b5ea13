#pragma once
// What the start-up shows when the database fails its check: the damage, and the offer to
// put the newest backup in its place (the damaged file is kept as the restore's safety
// copy).
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "common/app_paths.h"
#include "storage/data_store.h"

namespace tovana::app {

// Shows the message and, when the user agrees, restores the newest backup (or one the
// user chooses when none is recorded). True when a backup was restored and the start-up
// may try again; false when the program must end.
bool OfferRestoreOfDamagedDatabase(QWidget* parent, const AppPaths& paths,
                                   const storage::DamagedDatabaseError& damage);

// Watches the database of the running program: runs the check of the start in the
// background (the start itself stays quick) and looks twice a second whether damage was
// noted, by that check or by any statement. Damage is answered once, with the message and
// the restore offer; from then on nothing writes to the file. After a restore `restored`
// runs (the program starts again); when the restore left the program without its
// database, `lost` runs (the program ends).
class DamageWatch : public QObject {
  public:
    // `check`: run the check in the background (not when the start has just checked).
    DamageWatch(QWidget* window, AppPaths paths, bool check, std::function<void()> restored,
                std::function<void()> lost);
    ~DamageWatch() override;

    // True once the damage was answered.
    bool answered() const { return answered_; }

  private:
    void poll();

    QPointer<QWidget> window_;
    AppPaths paths_;
    std::function<void()> restored_;
    std::function<void()> lost_;
    std::unique_ptr<storage::BackgroundCheck> check_;
    QTimer timer_;
    bool answered_ = false;
};

}  // namespace tovana::app
