#pragma once
// The dialog "批量导入淘宝订单与宝贝": the two marketplace reports, the merging switch, and
// the import with its progress bar. The import runs on a thread of its own with a
// connection of its own, the same code as `tovana-cli import`; the window stays responsive,
// shows the rows done of the rows in all, and 取消 stops the import and undoes it whole.
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <optional>
#include <utility>

#include "app/ui/window_ops.h"
#include "common/app_paths.h"
#include "imports/report_import.h"

namespace tovana::imports::ui {

class TfrmImpFromTaobao : public tovana::ui::TfrmBase {
    Q_OBJECT
  public:
    // `settingsFile`: the window's settings file (AppPaths::formIniFile), where the folder of
    // the last report chosen is kept; empty keeps nothing.
    explicit TfrmImpFromTaobao(QString settingsFile, QWidget* parent = nullptr);

    // True once an import has succeeded; what the last one did.
    bool imported() const { return imported_; }
    const ImportSummary& summary() const { return summary_; }
    // True while an import runs.
    bool running() const { return running_; }

    // The file choice of the order report (tag 0) or the item report (tag 1). The dialog
    // opens in the folder of the chosen report, else in the folder chosen last (kept in the
    // window's settings file), else in the user's download folder.
    void btnOrderListClick(int tag);
    // Empties the item report's path: the bills are imported without goods lines.
    void btnClearOrderDetailClick();
    // The import; raises AppError with the message for the user. Returns when the import
    // has ended (the window's events are handled meanwhile).
    void btnStartImpClick();
    // Stops a running import; nothing of it is stored.
    void btnCancelClick();

    QCheckBox* chkMergeSameBuyer;
    QLineEdit* LEOrderList;
    QLineEdit* LEOrderDetail;
    QPushButton* btnOrderList;
    QPushButton* btnOrderDetail;
    QPushButton* btnClearOrderDetail;  // "清除", enabled while the item report's path is set
    QPushButton* btnStartImp;
    QPushButton* btnClose;
    QPushButton* btnCancel;  // "取消", enabled while an import runs
    QProgressBar* pBar;
    QLabel* lblHelp;

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QString settingsFile_;
    void setControlsEnabled(bool enabled);

    QString startFolder() const;
    // Asks, on the window's thread, what to do with `present` orders already stored.
    PresentOrders askPresent(int present);

    bool running_ = false;
    bool imported_ = false;
    ImportSummary summary_;
    std::atomic<bool> cancel_ = false;
};

// Shows the dialog modally. When an import succeeded: the first and last deal day of the
// bills it stored (invalid dates when it stored none, all its orders skipped).
std::optional<std::pair<QDate, QDate>> ShowImportDialog(QWidget* parent, const AppPaths& paths);

}  // namespace tovana::imports::ui
