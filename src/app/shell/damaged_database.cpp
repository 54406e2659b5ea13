/*
 * Offers a restore when the database turns out damaged, and watches the running program for damage
 * noted later. OfferRestoreOfDamagedDatabase asks the user once, then drives DataBackup through
 * hooks that answer its questions on the user's behalf, and reports success or failure.
 * DamageWatch polls storage::KnownDamage on a timer, calls the offer at most once, and passes the
 * outcome to its restored or lost callback.
 */
#include "app/shell/damaged_database.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "backup/data_backup.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_store.h"

namespace tovana::app {

bool OfferRestoreOfDamagedDatabase(QWidget* parent, const AppPaths& paths,
                                   const storage::DamagedDatabaseError& damage) {
    // Empty when no backup is recorded for this database; both the question and the file hook
    // switch on it.
    const QString newest = NewestBackup(paths.dbFileName);
    QString question = damage.message() + QStringLiteral("\n\n");
    if (newest.isEmpty()) {
        question += QStringLiteral("没有找到最近一次备份的记录。是否选择一个备份文件（*.tvb）恢复数据？");
    } else {
        // Shows the path with native separators and the backup file's modification time to the
        // minute.
        question += QStringLiteral("最近一次备份：%1（%2）\n是否立即用这个备份恢复数据？")
                        .arg(QDir::toNativeSeparators(newest),
                             QFileInfo(newest).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    question += QStringLiteral("\n损坏的数据库文件会另存为备份副本，不会被删除。");
    if (!ui::AskYesNo(parent, question, QStringLiteral("数据库已损坏")))
        return false;

    DataBackupHooks hooks;
    // Every confirmation DataBackup asks for is answered yes, since the user already agreed above.
    hooks.ask = [](const QString&, const QString&) { return true; };
    // newest is copied into the lambda; a file dialog appears only when no backup is recorded.
    hooks.chooseOpenFile = [parent, newest] {
        return newest.isEmpty() ? ui::ChooseOpenFile(parent, QStringLiteral("青禾软件备份文件 (*.tvb)"))
                                : newest;
    };
    hooks.archiveError = [parent](int code, const QString&) {
        ui::ShowError(parent, ArchiveErrorMessage(code));
    };
    // The next volume of an archive split over several files.
    hooks.needDisk = [parent](int volume) {
        return ui::ShowBox(parent, QMessageBox::Information, QStringLiteral("提示"), InsertDiskText(volume),
                           QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // Lets DataBackup close the main connection before the file is replaced.
    hooks.closeConnection = [] { storage::CloseMainConnection(); };
    try {
        DataBackup backup(paths.dbFileName, paths.tmpPath, std::move(hooks));
        // A false result from OpenArchive or Restore ends the offer without a message from here.
        if (!backup.OpenArchive())
            return false;
        if (!backup.Restore())
            return false;
    } catch (const AppError& e) {
        ui::ShowError(parent, e.message());
        return false;
    }
    ui::ShowInfo(parent, QStringLiteral("数据恢复成功，损坏的数据库已另存为备份副本。"),
                 QStringLiteral("提示"));
    return true;
}

DamageWatch::DamageWatch(QWidget* window, AppPaths paths, bool check, std::function<void()> restored,
                         std::function<void()> lost)
    : window_(window), paths_(std::move(paths)), restored_(std::move(restored)), lost_(std::move(lost)) {
    // Without check no background check object exists; the polling below runs either way.
    if (check)
        check_ = std::make_unique<storage::BackgroundCheck>(paths_.dbFileName);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &DamageWatch::poll);
    timer_.start();
}

DamageWatch::~DamageWatch() = default;

void DamageWatch::poll() {
    const std::optional<QString> damage = storage::KnownDamage(paths_.dbFileName);
    // Returns while no damage is known; once answered, later ticks do nothing.
    if (!damage || answered_)
        return;
    answered_ = true;
    timer_.stop();
    // The question may come up inside another window's modal loop: the main connection
    // turns read-only at once, whatever the answer.
    storage::MainConnection();
    if (OfferRestoreOfDamagedDatabase(window_, paths_,
                                      storage::DamagedDatabaseError(paths_.dbFileName, *damage))) {
        // After a restore restored_ runs; otherwise lost_ runs only when no main connection
        // remains, so a declined offer with the connection still open leaves the program running
        // with polling stopped.
        if (restored_)
            restored_();
    } else if (!storage::IsMainConnected() && lost_) {
        lost_();
    }
}

}  // namespace tovana::app
