#pragma once
// The dialog "批量导入淘宝订单与宝贝": the two marketplace reports, the merging switch, and
// the import with its progress bar. The import runs in steps on the window's thread (the
// database connection lives there), processing the window's events between rows.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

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
    // The import; raises AppError with the message for the user.
    void btnStartImpClick();

    QCheckBox* chkMergeSameBuyer;
    QLineEdit* LEOrderList;
    QLineEdit* LEOrderDetail;
    QPushButton* btnOrderList;
    QPushButton* btnOrderDetail;
    QPushButton* btnStartImp;
    QPushButton* btnClose;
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
};

// Shows the dialog modally; true when an import succeeded.
bool ShowImportDialog(QWidget* parent);

}  // namespace tovana::imports::ui
