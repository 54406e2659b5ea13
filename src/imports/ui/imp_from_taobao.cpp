/*
 * Collects the two report paths and the merging switch, then runs ImportReports on a thread of its
 * own with its own connection while a local event loop keeps the window responsive, and finally
 * shows a summary of what was stored. running_ is the shared guard: it blocks a second start,
 * closing, the clear button, and cancelling when nothing runs. cancel_ is the atomic flag the
 * import thread reads. The thread reaches the window only through queued calls: progress is
 * posted, and the question about orders already stored blocks the thread until the window's thread
 * answers. btnStartImpClick returns only after the thread has ended, and ShowImportDialog reads
 * imported_ and summary_ after exec.
 */
#include "imports/ui/imp_from_taobao.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "imports/report_import.h"
#include "storage/connection.h"

namespace tovana::imports::ui {
namespace {

// The text breaks its lines with "\r\n" and goes through BoxText before it is shown.
const QString kHelpText = QStringLiteral(
    "　　该功能仅适用于淘宝卖家，用于将从淘宝生成的报表导入到本软件中来。操作方法是：\r\n"
    "　　1、打开“已卖出的宝贝”页面，点击“批量导出”，再点“生成报表”；\r\n"
    "　　2、等淘宝生成报表成功以后，点击“下载订单报表”和“下载宝贝报表”，会得到两个CSV文件。"
    "如非必要，请不要对这两个文件做任何手动修改，否则可能导入失败；\r\n"
    "　　3、回到本窗口中来，点击“选择”分别打开刚才下载的两个文件，即可开始导入。");

// The window class picks the settings file (through AppPaths::formIniFile), and the section and
// key below keep the folder of the last report chosen.
const QString kWindowClass = QStringLiteral("TfrmImpFromTaobao");
const QString kFolderSection = QStringLiteral("Reports");
const QString kFolderKey = QStringLiteral("LastFolder");

// Messages break lines with "\r"; a box breaks them at "\n".
QString BoxText(QString text) {
    // "\r\n" must be replaced before a lone "\r"; otherwise "a\r\nb" would become "a\n\nb", with
    // an empty line. In this order, "a\r\nb\rc" becomes "a\nb\nc".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

}  // namespace

TfrmImpFromTaobao::TfrmImpFromTaobao(QString settingsFile, QWidget* parent)
    : tovana::ui::TfrmBase(parent), settingsFile_(std::move(settingsFile)) {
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

    // Builds one grid row: the caption in column 0, the read-only path edit in column 1 and the 选择
    // button in column 2. The edit and the button are handed back through the reference
    // parameters, so the caller's member pointers are set.
    const auto pathRow = [this](const char* name, const QString& label, const char* buttonName, int row,
                                QGridLayout* grid, QLineEdit*& edit, QPushButton*& button) {
        auto* caption = new QLabel(label, this);
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setMinimumWidth(280);  // the rows stay as wide as the help text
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
    btnClearOrderDetail = new QPushButton(QStringLiteral("清除"), this);
    btnClearOrderDetail->setObjectName(QStringLiteral("btnClearOrderDetail"));
    btnClearOrderDetail->setEnabled(false);
    grid->addWidget(btnClearOrderDetail, 1, 3);
    // The clear button follows the item report's path, but it stays disabled while an import runs;
    // setControlsEnabled applies the same rule when the run ends.
    connect(LEOrderDetail, &QLineEdit::textChanged, this,
            [this](const QString& path) { btnClearOrderDetail->setEnabled(!running_ && !path.isEmpty()); });
    connect(btnClearOrderDetail, &QPushButton::clicked, this, &TfrmImpFromTaobao::btnClearOrderDetailClick);

    pBar = new QProgressBar(this);
    pBar->setObjectName(QStringLiteral("pBar"));
    pBar->setRange(0, 100);
    pBar->setValue(0);
    pBar->setFormat(QStringLiteral("%v / %m"));
    pBar->setTextVisible(true);

    btnStartImp = new QPushButton(QStringLiteral("开始导入"), this);
    btnStartImp->setObjectName(QStringLiteral("btnStartImp"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(chkMergeSameBuyer);
    buttons->addStretch();
    buttons->addWidget(btnStartImp);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHelp);
    layout->addLayout(grid);
    layout->addWidget(pBar);
    layout->addLayout(buttons);
    // The dialog's size follows its layout, so the help label's fixed width of 540 sets how wide
    // the window is.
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
                    // Rethrows the error with its "\r" breaks turned into "\n", keeping its
                    // caption and icon, before Guarded receives it.
                    throw AppError(BoxText(e.message()), e.caption(), e.icon());
                }
            },
            this);
    });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmImpFromTaobao::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmImpFromTaobao::reject);
}

void TfrmImpFromTaobao::btnOrderListClick(int tag) {
    // Tag 1 chooses the item report's filter and edit; any other tag chooses the order report's.
    const QString filter = tag == 1
                               ? QStringLiteral("淘宝宝贝报表 (ExportOrderDetailList*.csv);;全部文件 (*)")
                               : QStringLiteral("淘宝订单报表 (ExportOrderList*.csv);;全部文件 (*)");
    const QString file = tovana::ui::ChooseOpenFile(this, filter, QString(), startFolder());
    if (file.isEmpty())
        return;
    (tag == 1 ? LEOrderDetail : LEOrderList)->setText(file);
    // The folder is remembered only when a settings file was given, and startFolder reads it back.
    if (!settingsFile_.isEmpty())
        WriteIni(settingsFile_, kFolderSection, {kFolderKey}, {QFileInfo(file).absolutePath()});
}

void TfrmImpFromTaobao::btnClearOrderDetailClick() {
    if (!running_)
        LEOrderDetail->clear();
}

// Candidates in order: the order report's folder, the item report's folder, the folder stored
// last, the download location, then home. Each one except home must still be an existing folder,
// so a deleted folder falls through to the next.
QString TfrmImpFromTaobao::startFolder() const {
    for (const QLineEdit* edit : {LEOrderList, LEOrderDetail}) {
        if (!edit->text().isEmpty()) {
            const QString folder = QFileInfo(edit->text()).absolutePath();
            if (QFileInfo(folder).isDir())
                return folder;
        }
    }
    const QString last =
        settingsFile_.isEmpty() ? QString() : ReadIni(settingsFile_, kFolderSection, kFolderKey);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

// Yes, which is the default, skips the stored orders; No imports them again; any other answer
// raises SilentAbort, which stops the import.
PresentOrders TfrmImpFromTaobao::askPresent(int present) {
    const QMessageBox::StandardButton answer =
        tovana::ui::ShowBox(this, QMessageBox::Question, QStringLiteral("询问"),
                            QStringLiteral("订单报表中有%1个订单已经导入过（已有相同订单编号的单据）。\n"
                                           "是否跳过这些订单，只导入其余的订单？\n"
                                           "“是”跳过它们，“否”再导入一次，“取消”不导入。")
                                .arg(present),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return PresentOrders::Skip;
    if (answer == QMessageBox::No)
        return PresentOrders::Import;
    throw SilentAbort();
}

void TfrmImpFromTaobao::btnStartImpClick() {
    // loop.exec below handles input while the import runs, so a second click could otherwise start
    // a nested import.
    if (running_)  // an import already runs (events are handled while it does)
        return;
    if (LEOrderList->text().isEmpty())
        tovana::ui::FailInput(QStringLiteral("请先选择订单报表！"), btnOrderList);
    ImportRequest request;
    request.orderReport = LEOrderList->text();
    request.itemReport = LEOrderDetail->text();
    request.mergeSameBuyer = chkMergeSameBuyer->isChecked();
    // The window may be gone by the time the thread asks, so it is held by a QPointer rather than
    // a raw pointer.
    QPointer<TfrmImpFromTaobao> asker(this);
    // Asked from the import's thread; the window's thread answers while the import waits.
    request.askPresent = [asker](int present) {
        std::optional<PresentOrders> choice;
        // BlockingQueuedConnection makes the import thread wait until the window's thread has run
        // the lambda. That is why the lambda may write `choice`, a local of the waiting thread, by
        // reference. SilentAbort is caught on the window's thread, and an unset `choice` is turned
        // back into SilentAbort on the import thread.
        QMetaObject::invokeMethod(
            asker,
            [asker, present, &choice] {
                try {
                    choice = asker->askPresent(present);
                } catch (const SilentAbort&) {
                }
            },
            Qt::BlockingQueuedConnection);
        if (!choice)
            throw SilentAbort();
        return *choice;
    };
    // The file name is read here on the window's thread; the thread then opens its own connection
    // to the same file instead of using the main one.
    const QString dbFile = storage::MainConnection().databaseName();

    // State is set before the thread starts. Restore's destructor undoes it on every way out,
    // including the cancel return and the rethrown error below.
    running_ = true;
    cancel_ = false;
    setControlsEnabled(false);
    btnCancel->setEnabled(true);
    pBar->setValue(0);
    struct Restore {
        TfrmImpFromTaobao* dialog;
        ~Restore() {
            dialog->running_ = false;
            dialog->btnCancel->setEnabled(false);
            dialog->setControlsEnabled(true);
        }
    } restore{this};

    // What the import thread hands back.
    struct Outcome {
        ImportSummary summary;
        bool cancelled = false;
        std::optional<AppError> error;
    } outcome;
    QPointer<TfrmImpFromTaobao> self(this);
    // `outcome` is captured by reference; this is valid because this function does not return
    // before the thread has ended.
    std::unique_ptr<QThread> worker(QThread::create([&outcome, request, dbFile, self, this] {
        QSqlDatabase db;
        try {
            db = storage::OpenOwnConnection(dbFile, QStringLiteral("import"));
            outcome.summary = ImportReports(
                db, request,
                [self](int done, int total) {
                    // Shown by the window's thread; dropped once the window is gone.
                    QMetaObject::invokeMethod(
                        self,
                        [self, done, total] {
                            // With a total of 0, the range 0..0 would turn the bar into a busy
                            // indicator; a maximum of 1 shows "0 / 1" instead.
                            self->pBar->setMaximum(std::max(total, 1));
                            self->pBar->setValue(done);
                        },
                        Qt::QueuedConnection);
                },
                &cancel_);
        } catch (const AppError& e) {
            // Exceptions are caught on the thread and carried back in Outcome, because they cannot
            // propagate to the window's thread.
            outcome.error = e;
        } catch (const SilentAbort&) {
            outcome.cancelled = true;
        } catch (const std::exception& e) {
            // Any other exception becomes an AppError whose message starts on a new line ("\r")
            // after the failure text.
            outcome.error =
                AppError(QStringLiteral("导入失败，错误信息：\r") + QString::fromLocal8Bit(e.what()));
        }
        // Only a connection that was actually opened is closed; OpenOwnConnection may have thrown
        // first.
        if (db.isValid())
            storage::CloseOwnConnection(db);
    }));
    // Paints, timers and input (取消) are handled while the import runs; a one-click hand-off
    // waits until it has ended, so that its bill is not written meanwhile.
    QEventLoop loop;
    // finished is emitted from the worker thread, and the queued connection delivers it to this
    // thread, where it quits the loop.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeSocketNotifiers);
    // The loop may end before run() has fully returned. Waiting makes sure the thread is over
    // before `outcome` is read and before the unique_ptr destroys the QThread, because destroying
    // a running QThread is fatal.
    worker->wait();
    // The progress the thread sent before it ended.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);

    // Both a cancel and an error leave nothing stored, so the bar goes back to 0.
    if (outcome.cancelled || outcome.error)
        pBar->setValue(0);  // nothing of it was stored
    if (outcome.cancelled)
        return;
    if (outcome.error)
        throw *outcome.error;
    // ShowImportDialog reads these after exec returns.
    imported_ = true;
    summary_ = outcome.summary;
    const ImportSummary& done = outcome.summary;
    QString text =
        QStringLiteral("导入完毕！\n导入了%1个订单，生成%2张单据").arg(done.orders).arg(done.bills);
    if (done.mergedOrders > 0)
        text += QStringLiteral("（%1个订单合并到同一收货地址和快递公司的单据中）").arg(done.mergedOrders);
    text += QStringLiteral("。");
    if (done.repeatedOrders > 0)
        text += QStringLiteral("\n订单报表中有%1行的订单编号与前面的行重复，每个订单只导入了第一行。")
                    .arg(done.repeatedOrders);
    // When orders were skipped, the count of orders re-imported would be 0, so only one of the two
    // lines is shown.
    if (done.skippedOrders > 0)
        text += QStringLiteral("\n跳过了%1个已经导入过的订单。").arg(done.skippedOrders);
    else if (done.presentOrders > 0)
        text += QStringLiteral("\n其中%1个订单是再次导入的。").arg(done.presentOrders);
    if (done.orphanLines > 0)
        text += QStringLiteral("\n宝贝报表中有%1行的订单不在订单报表中，没有导入（订单报表可能不完整）。")
                    .arg(done.orphanLines);
    if (done.unknownCompanies > 0)
        text += QStringLiteral(
                    "\n有%1张单据的物流公司没有对应的快递单模板，已使用默认模板，"
                    "报表中的物流公司记在备注中。")
                    .arg(done.unknownCompanies);
    tovana::ui::ShowBox(this, QMessageBox::Information, QStringLiteral("提示"), text);
}

void TfrmImpFromTaobao::btnCancelClick() {
    if (running_)
        cancel_ = true;
}

// btnCancel is not in this list; btnStartImpClick and Restore switch it in the opposite direction.
void TfrmImpFromTaobao::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{chkMergeSameBuyer, btnOrderList, btnOrderDetail,
                                                      btnStartImp, btnClose})
        w->setEnabled(enabled);
    btnClearOrderDetail->setEnabled(enabled && !LEOrderDetail->text().isEmpty());
}

// Ignoring reject while running keeps Escape and 关闭 from ending the dialog while a connection and
// thread are still working.
void TfrmImpFromTaobao::reject() {
    if (!running_)
        tovana::ui::TfrmBase::reject();
}

// Closing from the title bar is refused while running, for the same reason.
void TfrmImpFromTaobao::closeEvent(QCloseEvent* event) {
    if (running_) {
        event->ignore();
        return;
    }
    tovana::ui::TfrmBase::closeEvent(event);
}

// The dialog's settings file is named after the window class. The dates come from the first ten
// characters, "yyyy-MM-dd", of the summary's deal times.
std::optional<std::pair<QDate, QDate>> ShowImportDialog(QWidget* parent, const AppPaths& paths) {
    TfrmImpFromTaobao dialog(paths.formIniFile(kWindowClass), parent);
    dialog.exec();
    if (!dialog.imported())
        return std::nullopt;
    const auto day = [](const QString& dealTime) {
        return QDate::fromString(dealTime.left(10), QStringLiteral("yyyy-MM-dd"));
    };
    return std::pair{day(dialog.summary().firstDealTime), day(dialog.summary().lastDealTime)};
}

}  // namespace tovana::imports::ui
