#pragma once
// The dialog "批量导入淘宝订单与宝贝": the two marketplace reports, the merging switch, and
// the import with its progress bar. The import runs on a thread of its own with a
// connection of its own, the same code as `tovana-cli import`; the window stays responsive,
// shows the rows done of the rows in all, and 取消 stops the import and undoes it whole.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>

#include "app/ui/window_ops.h"

namespace tovana::imports::ui {

class TfrmImpFromTaobao : public tovana::ui::TfrmBase {
    Q_OBJECT
  public:
    explicit TfrmImpFromTaobao(QWidget* parent = nullptr);

    // True once an import has succeeded.
    bool imported() const { return imported_; }
    // True while an import runs.
    bool running() const { return running_; }

    // The file choice of the order report (tag 0) or the item report (tag 1).
    void btnOrderListClick(int tag);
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
    void setControlsEnabled(bool enabled);

    bool running_ = false;
    bool imported_ = false;
    std::atomic<bool> cancel_ = false;
};

// Shows the dialog modally; true when an import succeeded.
bool ShowImportDialog(QWidget* parent);

}  // namespace tovana::imports::ui
