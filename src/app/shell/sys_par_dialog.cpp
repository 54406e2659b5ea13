/*
 * Builds and runs the 系统设置 dialog: a tree of three page names beside a stack of pages, with 确定, 取消
 * and 应用 below. The constructor lays out the pages and fills them through Load. Only after that
 * does it connect every check box, both edits, the numbering group and the connection page to
 * Changed, which enables 应用. save checks and writes each value in turn: flags through
 * storage::WriteSetting, autostart through the platform layer, the repeat warning into the main
 * window's form ini file, and the connection page last. Apply runs save under ui::Guarded, and
 * accept saves only while 应用 is still enabled.
 */
#include "app/shell/sys_par_dialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/shell/connection_page.h"
#include "app/ui/message_box.h"
#include "capture/order_page.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "common/text_utils.h"
#include "platform/autostart.h"
#include "storage/parameters.h"

namespace tovana::app {
namespace {

// The main window's class name picks the form ini file (paths_.formIniFile) that holds the
// repeat-warning keys under kSection.
const QString kMainWindowClass = QStringLiteral("TfrmMain");
const QString kSection = QStringLiteral("sysPar");

// Turns a check box into the "1"/"0" text that Load compares against "1".
QString Flag(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

QString SettingPlacesNote() {
    return QStringLiteral(
        "本机设置（只对这台电脑有效）：打印时输出为PDF文件、执行灵犀快印之后、重复提示、启动和退出。\n"
        "共用设置（保存在数据库中，所有电脑相同）：快递单号新增方式、数据保存天数、"
        "同时打印发货单、灵犀快印时允许填入的交易状态。");
}

// Autostart launches the executable that is running now.
QString TfrmSysPar::AutostartProgram() {
    return QCoreApplication::applicationFilePath();
}

QStringList TfrmSysPar::AutostartArguments(const AppPaths& paths) {
    // The same data folder as the running program, whatever the environment at log-in.
    return {QStringLiteral("--data-dir"), paths.appPath};
}

TfrmSysPar::TfrmSysPar(const AppPaths& paths, QWidget* parent) : ui::TfrmBase(parent), paths_(paths) {
    setObjectName(QStringLiteral("TfrmSysPar"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Tree item i selects stack page i through the currentItemChanged connection, so items and
    // pages must be added in the same order.
    tvPages = new QTreeWidget(this);
    tvPages->setHeaderHidden(true);
    tvPages->setRootIsDecorated(false);
    tvPages->setFixedWidth(130);
    tvPages->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("常用选项")}));
    tvPages->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("快递单及发货单")}));
    tvPages->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("数据连接")}));
    pages = new QStackedWidget(this);

    // Page 0: 常用选项.
    auto* common = new QWidget(pages);
    auto* commonLayout = new QVBoxLayout(common);
    auto* start = new QGroupBox(QStringLiteral("启动"), common);
    chkAutoRun = new QCheckBox(QStringLiteral("启动计算机时，自动启动本软件"), start);
    (new QVBoxLayout(start))->addWidget(chkAutoRun);
    auto* exit = new QGroupBox(QStringLiteral("退出"), common);
    chkExitConfirm = new QCheckBox(QStringLiteral("退出软件时，弹出确认窗口"), exit);
    (new QVBoxLayout(exit))->addWidget(chkExitConfirm);
    commonLayout->addWidget(start);
    commonLayout->addWidget(exit);
    commonLayout->addStretch();
    pages->addWidget(common);

    // Page 1: 快递单及发货单.
    auto* bills = new QWidget(pages);
    auto* billsLayout = new QVBoxLayout(bills);
    chkBindPrint = new QCheckBox(QStringLiteral("打印快递单时同时打印发货单"), bills);
    billsLayout->addWidget(chkBindPrint);
    // Sellers without a printer (or who print elsewhere) send every print to a PDF file.
    chkPrintToPdf = new QCheckBox(QStringLiteral("打印时输出为PDF文件（不使用打印机）"), bills);
    chkPrintToPdf->setObjectName(QStringLiteral("chkPrintToPdf"));
    billsLayout->addWidget(chkPrintToPdf);

    auto* numbering = new QGroupBox(QStringLiteral("快递单号新增方式"), bills);
    auto* numberingLayout = new QGridLayout(numbering);
    // Button ids are the list positions 0 to 3. save stores the checked id as BILLNONEWTYPE and
    // Load looks the button up by that number, so the order of modes is the stored encoding.
    rgBillNoNewType = new QButtonGroup(this);
    const QStringList modes = {QStringLiteral("最大单号+1"), QStringLiteral("上次单号+1"),
                               QStringLiteral("手工录入"), QStringLiteral("随机生成")};
    for (int i = 0; i < modes.size(); ++i) {
        auto* radio = new QRadioButton(modes[i], numbering);
        rgBillNoNewType->addButton(radio, i);
        numberingLayout->addWidget(radio, 0, i);
    }
    billsLayout->addWidget(numbering);

    const QString retentionHint = QStringLiteral("该数据是指录入的发货单与快递单，不包括打印格式等");
    auto* retention = new QHBoxLayout();
    auto* retentionLabel = new QLabel(QStringLiteral("只保存最近"), bills);
    edtNearDays = new QLineEdit(bills);
    // Three digits are enough for the 365-day ceiling that save enforces.
    edtNearDays->setMaxLength(3);
    edtNearDays->setFixedWidth(44);
    auto* retentionTail = new QLabel(QStringLiteral("天的数据     若想永久保存，请填0(不推荐)"), bills);
    for (QWidget* w : {static_cast<QWidget*>(retentionLabel), static_cast<QWidget*>(edtNearDays),
                       static_cast<QWidget*>(retentionTail)}) {
        w->setToolTip(retentionHint);
        retention->addWidget(w);
    }
    retention->addStretch();
    billsLayout->addLayout(retention);

    auto* repeat = new QHBoxLayout();
    chkNearDayRepeat = new QCheckBox(QStringLiteral("最近"), bills);
    edtNearDayRepeatDays = new QLineEdit(bills);
    // save writes "0" here when the box is checked and the text is not an integer; the tooltip
    // says 0 always warns.
    edtNearDayRepeatDays->setMaxLength(4);
    edtNearDayRepeatDays->setFixedWidth(52);
    edtNearDayRepeatDays->setToolTip(QStringLiteral("输入0总是提示"));
    repeat->addWidget(chkNearDayRepeat);
    repeat->addWidget(edtNearDayRepeatDays);
    repeat->addWidget(new QLabel(QStringLiteral("天内存在相同的客户网名或姓名时提示"), bills));
    repeat->addStretch();
    billsLayout->addLayout(repeat);

    auto* oneClick = new QGroupBox(QStringLiteral("执行灵犀快印之后"), bills);
    auto* oneClickLayout = new QGridLayout(oneClick);
    chkAutoSave = new QCheckBox(QStringLiteral("自动保存"), oneClick);
    chkPrintExpress = new QCheckBox(QStringLiteral("立即打印快递单"), oneClick);
    chkPrintShipBill = new QCheckBox(QStringLiteral("立即打印发货单"), oneClick);
    chkShowSelf = new QCheckBox(QStringLiteral("激活软件"), oneClick);
    oneClickLayout->addWidget(chkAutoSave, 0, 0);
    oneClickLayout->addWidget(chkPrintExpress, 0, 1);
    oneClickLayout->addWidget(chkPrintShipBill, 0, 2);
    oneClickLayout->addWidget(chkShowSelf, 0, 3);
    billsLayout->addWidget(oneClick);

    auto* states = new QGroupBox(QStringLiteral("灵犀快印时允许填入的交易状态"), bills);
    auto* statesLayout = new QGridLayout(states);
    const QStringList names = capture::TradeStateNames();
    for (int i = 0; i < names.size(); ++i) {
        auto* box = new QCheckBox(names[i], states);
        chkTradeStates << box;
        // Three boxes per row, so index 4 lands at row 1, column 1. The index is also the digit
        // stored in TradeStateUseForOKI.
        statesLayout->addWidget(box, i / 3, i % 3);
    }
    billsLayout->addWidget(states);
    billsLayout->addStretch();
    // Which settings this station keeps for itself and which every station shares.
    auto* places = new QLabel(SettingPlacesNote(), bills);
    places->setObjectName(QStringLiteral("lblSettingPlaces"));
    places->setWordWrap(true);
    places->setStyleSheet(QStringLiteral("color:#1b3d6b;"));
    billsLayout->addWidget(places);
    const QString station = QStringLiteral("本机设置：只对这台电脑有效");
    const QString shared = QStringLiteral("共用设置：保存在数据库中，所有电脑相同");
    for (QWidget* w :
         {static_cast<QWidget*>(chkPrintToPdf), static_cast<QWidget*>(oneClick),
          static_cast<QWidget*>(chkNearDayRepeat), static_cast<QWidget*>(start), static_cast<QWidget*>(exit)})
        w->setToolTip(station);
    for (QWidget* w : {static_cast<QWidget*>(chkBindPrint), static_cast<QWidget*>(numbering),
                       static_cast<QWidget*>(states)})
        w->setToolTip(shared);
    pages->addWidget(bills);

    // Page 2: 数据连接.
    connectionPage = new ConnectionPage(paths_, pages);
    pages->addWidget(connectionPage);

    auto* body = new QHBoxLayout();
    body->addWidget(tvPages);
    body->addWidget(pages, 1);

    auto* note = new QLabel(QStringLiteral("有*号部分在重新启动本软件后生效"), this);
    note->setStyleSheet(QStringLiteral("color:red;"));
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnApply = new QPushButton(QStringLiteral("应用"), this);
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(note);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // item is null when the selection is cleared. Otherwise the item's row is the page index.
    connect(tvPages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            pages->setCurrentIndex(tvPages->indexOfTopLevelItem(item));
    });
    connect(btnOK, &QPushButton::clicked, this, &TfrmSysPar::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // After a failed save 应用 stays enabled, so a later 确定 tries the save again.
    connect(btnApply, &QPushButton::clicked, this, [this] {
        if (Apply())
            btnApply->setEnabled(false);
    });

    // Load runs before any change signal is connected, so filling the controls does not enable 应用.
    Load();

    // Every check box in the dialog, the trade-state boxes included, marks the dialog as changed.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, &TfrmSysPar::Changed);
    for (QLineEdit* edit : {edtNearDays, edtNearDayRepeatDays})
        connect(edit, &QLineEdit::textEdited, this, &TfrmSysPar::Changed);
    connect(rgBillNoNewType, &QButtonGroup::idToggled, this, &TfrmSysPar::Changed);
    connect(connectionPage, &ConnectionPage::edited, this, &TfrmSysPar::Changed);
    connect(chkPrintExpress, &QCheckBox::toggled, this, &TfrmSysPar::OneClickDependency);
    connect(chkPrintShipBill, &QCheckBox::toggled, this, &TfrmSysPar::OneClickDependency);
    connect(chkNearDayRepeat, &QCheckBox::toggled, this, &TfrmSysPar::NearDayDependency);

    // The dialog opens on 快递单及发货单. OneClickDependency may check chkAutoSave here. loading_ is
    // still set, so Changed ignores that, and 应用 is disabled again before loading_ is cleared.
    tvPages->setCurrentItem(tvPages->topLevelItem(1));
    OneClickDependency();
    btnApply->setEnabled(false);
    loading_ = false;
    // The dialog is fixed at the layout's size hint, but never smaller than 640×400.
    setFixedSize(sizeHint().expandedTo(QSize(640, 400)));
}

void TfrmSysPar::Load() {
    // Each name is read from paths_.sysParIni through storage::ReadSetting.
    const auto read = [this](const char* name) {
        return storage::ReadSetting(paths_.sysParIni, QLatin1String(name));
    };
    const auto flag = [&read](const char* name) { return read(name) == QLatin1String("1"); };
    chkExitConfirm->setChecked(flag("EXITAPPCONFIR"));
    // This box shows the platform's current autostart registration, not a stored flag.
    chkAutoRun->setChecked(platform::AutostartEnabled());
    // For an unparsable or out-of-range value, button() returns null and no numbering radio is
    // checked; save then stores 0.
    const int mode = read("BILLNONEWTYPE").toInt();
    if (QAbstractButton* radio = rgBillNoNewType->button(mode))
        radio->setChecked(true);
    chkBindPrint->setChecked(flag("ExpressShipBillBindPrint"));
    chkPrintToPdf->setChecked(flag("PrintToPdf"));
    chkShowSelf->setChecked(flag("ShowSelf-OKI"));
    // Read with the default the one-click flow uses, so that a data folder where it was never
    // saved shows what a capture does: fill the bill without saving it.
    chkAutoSave->setChecked(flag("AutoSave-OKI"));
    chkPrintExpress->setChecked(flag("PrintExpress-OKI"));
    chkPrintShipBill->setChecked(flag("PrintShipBill-OKI"));
    edtNearDays->setText(read("OnlySaveNearDays"));
    const QString states = read("TradeStateUseForOKI");
    // Each digit is the index of an allowed state. For example, "024" checks the first, third and
    // fifth boxes. Characters that are not digits and indices past the list are skipped.
    for (const QChar c : states) {
        const int index = c.digitValue();
        if (index >= 0 && index < chkTradeStates.size())
            chkTradeStates[index]->setChecked(true);
    }
    const QString ini = paths_.formIniFile(kMainWindowClass);
    // A missing key reads as "1", so the repeat warning starts on.
    chkNearDayRepeat->setChecked(
        ReadIni(ini, kSection, QStringLiteral("NearDayRepeat"), QStringLiteral("1")) == QLatin1String("1"));
    edtNearDayRepeatDays->setText(ReadIni(ini, kSection, QStringLiteral("NearDayRepeatDays")));
    // NearDayDependency is not connected yet, so the edit's enabled state is set directly here.
    edtNearDayRepeatDays->setEnabled(chkNearDayRepeat->isChecked());
}

// Any edit enables 应用, except while the constructor is still loading.
void TfrmSysPar::Changed() {
    if (!loading_)
        btnApply->setEnabled(true);
}

// Either immediate-print box forces 自动保存 on and locks it. Clearing both print boxes unlocks 自动保存
// but leaves it checked.
void TfrmSysPar::OneClickDependency() {
    if (chkPrintExpress->isChecked() || chkPrintShipBill->isChecked()) {
        chkAutoSave->setChecked(true);
        chkAutoSave->setEnabled(false);
    } else {
        chkAutoSave->setEnabled(true);
    }
}

// Unticking the box clears the days, so save then writes NearDayRepeat "0" with an empty
// NearDayRepeatDays.
void TfrmSysPar::NearDayDependency() {
    edtNearDayRepeatDays->setEnabled(chkNearDayRepeat->isChecked());
    if (!chkNearDayRepeat->isChecked())
        edtNearDayRepeatDays->clear();
}

// The steps run in a fixed order. A failed check first switches the tree to the page holding the
// bad field, then ui::FailInput stops the save, and the steps before it are already written.
void TfrmSysPar::save() {
    // Each where it lives: the station's own choices in its SysPar.ini, the shared ones in
    // the database.
    const auto write = [this](const QString& name, const QString& value) {
        storage::WriteSetting(paths_.sysParIni, name, value);
    };
    // 1. Retention days.
    qint64 days = 0;
    // Blank or non-integer text fails here, before the range check.
    if (!IsIntText(edtNearDays->text()) || !ParseIntText(edtNearDays->text(), &days)) {
        tvPages->setCurrentItem(tvPages->topLevelItem(1));
        ui::FailInput(QStringLiteral("数据保存天数输入有误！"), edtNearDays);
    }
    // Only 0 (keep forever) or 7 to 365 are accepted. For example, 5 and 400 fail, while 0 and 7
    // pass.
    if (days > 365 || (days != 0 && days < 7)) {
        tvPages->setCurrentItem(tvPages->topLevelItem(1));
        ui::FailInput(QStringLiteral("数据保存天数输入有误，\n最大365天，最小7天。若想永久保存，请输入0！"),
                      edtNearDays);
    }
    write(QStringLiteral("OnlySaveNearDays"), edtNearDays->text());
    // 2. Start with the system.
    if (chkAutoRun->isChecked())
        platform::EnableAutostart(AutostartProgram(), AutostartArguments(paths_),
                                  platform::InstallAppIconFile(paths_.imagesPath));
    else
        platform::DisableAutostart();
    // 3. The flags and the numbering mode.
    write(QStringLiteral("EXITAPPCONFIR"), Flag(chkExitConfirm));
    // checkedId is -1 when no radio is checked; qMax stores mode 0 instead.
    write(QStringLiteral("BILLNONEWTYPE"), QString::number(qMax(0, rgBillNoNewType->checkedId())));
    write(QStringLiteral("ExpressShipBillBindPrint"), Flag(chkBindPrint));
    write(QStringLiteral("PrintToPdf"), Flag(chkPrintToPdf));
    write(QStringLiteral("AutoSave-OKI"), Flag(chkAutoSave));
    write(QStringLiteral("PrintExpress-OKI"), Flag(chkPrintExpress));
    write(QStringLiteral("PrintShipBill-OKI"), Flag(chkPrintShipBill));
    write(QStringLiteral("ShowSelf-OKI"), Flag(chkShowSelf));
    // 4. Allowed order states.
    QString states;
    for (int i = 0; i < chkTradeStates.size(); ++i) {
        if (chkTradeStates[i]->isChecked())
            states += QString::number(i);
    }
    // At least one state must be allowed. Otherwise the save stops here and points at the first
    // box.
    if (states.isEmpty()) {
        tvPages->setCurrentItem(tvPages->topLevelItem(1));
        ui::FailInput(QStringLiteral("至少应该选择一种交易状态！"), chkTradeStates.first());
    }
    write(QStringLiteral("TradeStateUseForOKI"), states);
    // 5./6. The repeat warning, in the main window's settings file.
    if (chkNearDayRepeat->isChecked() && !IsIntText(edtNearDayRepeatDays->text()))
        edtNearDayRepeatDays->setText(QStringLiteral("0"));
    // Both repeat keys go to the main window's form ini in one WriteIni call, not to SysPar.ini.
    WriteIni(paths_.formIniFile(kMainWindowClass), kSection,
             {QStringLiteral("NearDayRepeat"), QStringLiteral("NearDayRepeatDays")},
             {Flag(chkNearDayRepeat), edtNearDayRepeatDays->text()});
    // The choice of database, last: it only takes effect at the next start.
    if (connectionPage->isModified()) {
        // The connection page is brought forward before it saves.
        tvPages->setCurrentItem(tvPages->topLevelItem(pages->indexOf(connectionPage)));
        connectionPage->save();
    }
}

bool TfrmSysPar::Apply() {
    // A failed save keeps the dialog open with what was typed and "应用" enabled: the
    // values after the failed check are not saved yet.
    return ui::Guarded([this] { save(); }, this);
}

// While 应用 is disabled, nothing has changed since loading or the last successful apply, so the
// dialog closes without saving. Otherwise a failed save keeps the dialog open.
void TfrmSysPar::accept() {
    if (btnApply->isEnabled() && !Apply())
        return;
    QDialog::accept();
}

}  // namespace tovana::app
