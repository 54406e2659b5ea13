#include "imports/ui/imp_from_taobao.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "common/errors.h"
#include "imports/report_import.h"

namespace tovana::imports::ui {
namespace {

const QString kHelpText = QStringLiteral(
    "　　该功能仅适用于淘宝卖家，用于将从淘宝生成的报表导入到本软件中来。操作方法是：\r\n"
    "　　1、打开“已卖出的宝贝”页面，点击“批量导出”，再点“生成报表”；\r\n"
    "　　2、等淘宝生成报表成功以后，点击“下载订单报表”和“下载宝贝报表”，会得到两个CSV文件。"
    "如非必要，请不要对这两个文件做任何手动修改，否则可能导入失败；\r\n"
    "　　3、回到本窗口中来，点击“选择”分别打开刚才下载的两个文件，即可开始导入。");

// Messages break lines with "\r"; a box breaks them at "\n".
QString BoxText(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

}  // namespace

TfrmImpFromTaobao::TfrmImpFromTaobao(QWidget* parent) : tovana::ui::TfrmBase(parent) {
    setObjectName(QStringLiteral("TfrmImpFromTaobao"));
    setWindowTitle(QStringLiteral("批量导入淘宝订单与宝贝"));

    lblHelp = new QLabel(BoxText(kHelpText), this);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setWordWrap(true);
    lblHelp->setFrameShape(QFrame::StyledPanel);
    lblHelp->setMargin(6);
    lblHelp->setFixedWidth(540);

    chkMergeSameBuyer = new QCheckBox(QStringLiteral("自动合并同一买家的数据"), this);
    chkMergeSameBuyer->setObjectName(QStringLiteral("chkMergeSameBuyer"));
    chkMergeSameBuyer->setChecked(true);

    const auto pathRow = [this](const char* name, const QString& label, const char* buttonName, int row,
                                QGridLayout* grid, QLineEdit*& edit, QPushButton*& button) {
        auto* caption = new QLabel(label, this);
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setMinimumWidth(360);
        caption->setBuddy(edit);
        button = new QPushButton(QStringLiteral("选择"), this);
        button->setObjectName(QString::fromLatin1(buttonName));
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(button, row, 2);
    };
    auto* grid = new QGridLayout();
    pathRow("LEOrderList", QStringLiteral("订单报表"), "btnOrderList", 0, grid, LEOrderList, btnOrderList);
    pathRow("LEOrderDetail", QStringLiteral("宝贝报表"), "btnOrderDetail", 1, grid, LEOrderDetail,
            btnOrderDetail);
    btnOrderDetail->setProperty("tag", 1);

    pBar = new QProgressBar(this);
    pBar->setObjectName(QStringLiteral("pBar"));
    pBar->setRange(0, 100);
    pBar->setValue(0);
    pBar->setTextVisible(false);

    btnStartImp = new QPushButton(QStringLiteral("开始导入"), this);
    btnStartImp->setObjectName(QStringLiteral("btnStartImp"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(chkMergeSameBuyer);
    buttons->addStretch();
    buttons->addWidget(btnStartImp);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHelp);
    layout->addLayout(grid);
    layout->addWidget(pBar);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOrderList, &QPushButton::clicked, this,
            [this] { tovana::ui::Guarded([this] { btnOrderListClick(0); }, this); });
    connect(btnOrderDetail, &QPushButton::clicked, this,
            [this] { tovana::ui::Guarded([this] { btnOrderListClick(1); }, this); });
    connect(btnStartImp, &QPushButton::clicked, this, [this] {
        tovana::ui::Guarded(
            [this] {
                try {
                    btnStartImpClick();
                } catch (const AppError& e) {
                    throw AppError(BoxText(e.message()), e.caption(), e.icon());
                }
            },
            this);
    });
    connect(btnClose, &QPushButton::clicked, this, &TfrmImpFromTaobao::reject);
}

void TfrmImpFromTaobao::btnOrderListClick(int tag) {
    const QString filter = tag == 1
                               ? QStringLiteral("淘宝宝贝报表 (ExportOrderDetailList*.csv);;全部文件 (*)")
                               : QStringLiteral("淘宝订单报表 (ExportOrderList*.csv);;全部文件 (*)");
    const QString file = tovana::ui::ChooseOpenFile(this, filter);
    if (file.isEmpty())
        return;
    (tag == 1 ? LEOrderDetail : LEOrderList)->setText(file);
}

void TfrmImpFromTaobao::btnStartImpClick() {
    if (running_)  // an import already runs (events are processed while it does)
        return;
    if (LEOrderList->text().isEmpty())
        tovana::ui::FailInput(QStringLiteral("请先选择订单报表！"), btnOrderList);
    ImportRequest request;
    request.orderReport = LEOrderList->text();
    request.itemReport = LEOrderDetail->text();
    request.mergeSameBuyer = chkMergeSameBuyer->isChecked();

    running_ = true;
    setControlsEnabled(false);
    pBar->setValue(0);
    struct Restore {
        TfrmImpFromTaobao* dialog;
        ~Restore() {
            dialog->running_ = false;
            dialog->setControlsEnabled(true);
        }
    } restore{this};
    ImportReports(request, [this](int done, int total) {
        pBar->setMaximum(std::max(total, 1));
        pBar->setValue(done);
        // Paints and timers only: input waits (the controls are off anyway), and so does a
        // one-click hand-off, whose bill must not land inside this transaction.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
    });
    imported_ = true;
    tovana::ui::ShowBox(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("导入完毕！"));
}

void TfrmImpFromTaobao::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{chkMergeSameBuyer, btnOrderList, btnOrderDetail,
                                                      btnStartImp, btnClose})
        w->setEnabled(enabled);
}

void TfrmImpFromTaobao::reject() {
    if (!running_)
        tovana::ui::TfrmBase::reject();
}

void TfrmImpFromTaobao::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        return;
    }
    tovana::ui::TfrmBase::closeEvent(event);
}

bool ShowImportDialog(QWidget* parent) {
    TfrmImpFromTaobao dialog(parent);
    dialog.exec();
    return dialog.imported();
}

}  // namespace tovana::imports::ui
