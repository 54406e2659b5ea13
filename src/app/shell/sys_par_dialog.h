#pragma once
// The settings dialog "系统设置": the system parameters in comSys, the repeat warning in
// the main window's settings file, the start with the system and the data folder's choice
// of database.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "app/ui/window_ops.h"
#include "common/app_paths.h"

namespace tovana::app {

class ConnectionPage;

// The note of 系统设置 saying which settings stay on this station and which the stations
// share in the database.
QString SettingPlacesNote();

class TfrmSysPar : public ui::TfrmBase {
    Q_OBJECT
  public:
    // `paths`: the data folder whose settings the dialog shows and changes.
    explicit TfrmSysPar(const AppPaths& paths, QWidget* parent = nullptr);

    // Saves in the fixed order; raises AppError with the message of a failed check (what
    // was saved before it stays saved).
    void save();

    // The program and arguments written into the start-with-the-system entry.
    static QString AutostartProgram();
    static QStringList AutostartArguments(const AppPaths& paths);

    QTreeWidget* tvPages;
    QStackedWidget* pages;
    // 常用选项
    QCheckBox* chkAutoRun;
    QCheckBox* chkExitConfirm;
    // 快递单及发货单
    QCheckBox* chkBindPrint;
    QCheckBox* chkPrintToPdf;
    QButtonGroup* rgBillNoNewType;
    QLineEdit* edtNearDays;
    QCheckBox* chkNearDayRepeat;
    QLineEdit* edtNearDayRepeatDays;
    QCheckBox* chkAutoSave;
    QCheckBox* chkPrintExpress;
    QCheckBox* chkPrintShipBill;
    QCheckBox* chkShowSelf;
    QList<QCheckBox*> chkTradeStates;
    // 数据连接
    ConnectionPage* connectionPage;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnApply;

  public slots:
    void accept() override;

  private:
    void Load();
    void OneClickDependency();
    void NearDayDependency();
    void Changed();
    bool Apply();
    AppPaths paths_;
    bool loading_ = true;
};

}  // namespace tovana::app
