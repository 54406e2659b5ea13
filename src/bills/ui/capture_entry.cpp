// The bill window's side of the one-click capture: the capture fills the entry tab through
// this editor, saves and prints with the window's own commands.
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <exception>

#include "app/ui/message_box.h"
#include "bills/ui/bill_window.h"
#include "capture/capture_flow.h"
#include "capture/capture_queue.h"
#include "capture/headless_editor.h"
#include "common/errors.h"

namespace tovana::bills::ui {

using tovana::ui::ComboValue;

class WindowCaptureEditor : public capture::DocumentCaptureEditor {
  public:
    WindowCaptureEditor(TfrmBillList* window, SaveQuestions& questions)
        : DocumentCaptureEditor(*window->document_, questions), w_(window) {}

    void showEntry() override { w_->tabs_->setCurrentIndex(1); }
    // The file is read and its pages parsed on a worker thread; the window keeps handling
    // its events until the reading is back.
    capture::CaptureReading readHandOff(const std::function<capture::CaptureReading()>& read) override {
        capture::CaptureReading reading;
        std::exception_ptr failure;
        QEventLoop loop;
        QThread* worker = QThread::create([&] {
            try {
                reading = read();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
        delete worker;
        if (failure)
            std::rethrow_exception(failure);
        return reading;
    }
    void newBill() override { w_->NewBill(); }
    // The window's save: its duplicate question, the focus on a refused field.
    void save(const std::function<void(qint64 billId)>& alsoInTransaction) override {
        w_->saveEntry(alsoInTransaction);
    }
    void printExpressWaybill() override {
        if (w_->cbxEhPrintFormat_->count() == 0)
            throw AppError(QStringLiteral("请先进入“管理”界面新增一种打印格式后再做此操作！"));
        const QString key = ComboValue(w_->cbxEhPrintFormat_, QStringLiteral("k"));
        if (key.isEmpty())
            throw AppError(QStringLiteral("请先选择一种打印格式再做此操作！"));
        w_->PrintBill(templates::FormMode::Print, key, false);
    }
    void printDeliveryNote() override { w_->btnPrintClick(22); }
    void focusExpressNo() override { w_->LEExpressNo_->setFocus(); }
    void showProgram() override {
        QWidget* top = w_->window();
        if (top->isMinimized())
            top->showNormal();
        top->raise();
        top->activateWindow();
    }

  private:
    TfrmBillList* w_;
};

void TfrmBillList::runCapture(const QString& stamp, std::function<void()> done) {
    captures_->submit(stamp, std::move(done));
}

int TfrmBillList::waitingCaptures() const {
    return captures_->waiting();
}

void TfrmBillList::runOneCapture(const QString& stamp) {
    edtStamp_->setText(stamp.trimmed());
    tovana::ui::Guarded(
        [this, &stamp] {
            WindowQuestions questions(this);
            WindowCaptureEditor editor(this, questions);
            capture::CaptureOrder(stamp, editor);
        },
        this);
}

QString TfrmBillList::receivedStamp() const {
    return edtStamp_->text();
}

void TfrmBillList::showEvent(QShowEvent* event) {
    TfrmMDIChildBase::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Started with a stamp of its own: the capture runs once the window is up.
    if (edtStamp_->text().isEmpty() && !startStamp_.trimmed().isEmpty())
        QTimer::singleShot(0, this, [this] { runCapture(startStamp_); });
}

}  // namespace tovana::bills::ui
