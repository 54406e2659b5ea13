#include "bills/ui/capture_hand_in.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <exception>

#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "bills/ui/bill_entry_form.h"
#include "bills/ui/bill_print_controller.h"
#include "bills/ui/bill_window.h"
#include "bills/ui/form_helpers.h"
#include "capture/capture_flow.h"
#include "capture/capture_queue.h"
#include "capture/headless_editor.h"
#include "common/errors.h"

namespace tovana::bills::ui {

namespace {

// Brings the window of `w` in front of the others, restored when it was minimized.
void BringForward(QWidget* w) {
    QWidget* top = w->window();
    if (top->isMinimized())
        top->showNormal();
    top->raise();
    top->activateWindow();
}

// The capture's editor on the bill window: the window's own commands.
class WindowCaptureEditor : public capture::DocumentCaptureEditor {
  public:
    WindowCaptureEditor(TfrmBillList* window, SaveQuestions& questions)
        : DocumentCaptureEditor(*window->document(), questions), w_(window) {}

    void showEntry() override { w_->showEntryTab(); }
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
    void newBill() override { w_->newBill(); }
    // Asked in the same yes/no box as the save's questions.
    bool confirmUnpaid(const QString& question) override { return questions_.confirmDuplicate(question); }
    // The window's save: its duplicate question, the focus on a refused field.
    void save(const std::function<void(qint64 billId)>& alsoInTransaction) override {
        w_->saveBill(alsoInTransaction);
    }
    // The waybill a capture prints: through the chosen template, never with the delivery
    // note bound to it.
    void printExpressWaybill() override {
        const BillEntryForm* form = w_->entryForm();
        if (form->templateCount() == 0)
            throw AppError(QStringLiteral("请先进入“管理”界面新增一种打印格式后再做此操作！"));
        if (form->templateKey().isEmpty())
            throw AppError(QStringLiteral("请先选择一种打印格式再做此操作！"));
        w_->printWaybill(form->templateKey());
    }
    void printDeliveryNote() override {
        w_->printEntry(PrintedForm::DeliveryNote, templates::FormMode::Print);
    }
    void focusExpressNo() override { w_->entryForm()->focusExpressNo(); }
    void showProgram() override { BringForward(w_); }

  private:
    TfrmBillList* w_;
};

}  // namespace

CaptureHandIn::CaptureHandIn(TfrmBillList* window, AppPaths paths)
    : QObject(window), window_(window), paths_(std::move(paths)) {
    queue_ = new capture::CaptureQueue(
        *window->document(), [this](const QString& stamp) { runOne(stamp); }, this);
    connect(queue_, &capture::CaptureQueue::waitingChanged, this, &CaptureHandIn::waitingChanged);
    // The stamp of a one-click hand-off arrives here; the field stays out of sight.
    edtStamp_ = MakeEdit(window, "MaskEdit_GetFromTaobao", 20);
    edtStamp_->setReadOnly(true);
    edtStamp_->setEnabled(false);
    edtStamp_->setGeometry(-200, -100, 10, 10);
    edtStamp_->hide();
}

void CaptureHandIn::runCapture(const QString& stamp, std::function<void()> done) {
    queue_->submit(stamp, std::move(done));
    // A capture that only joined the queue brings the program forward, where the entry tab
    // says what it waits for: the seller in the browser would otherwise see nothing happen.
    if (queue_->waiting() > 0)
        BringForward(window_);
}

int CaptureHandIn::waiting() const {
    return queue_->waiting();
}

void CaptureHandIn::runOne(const QString& stamp) {
    edtStamp_->setText(stamp.trimmed());
    tovana::ui::Guarded(
        [this, &stamp] {
            WindowQuestions questions(window_, *window_->document());
            WindowCaptureEditor editor(window_, questions);
            capture::CaptureOrder(paths_, stamp, editor);
        },
        window_);
}

QString CaptureHandIn::receivedStamp() const {
    return edtStamp_->text();
}

void CaptureHandIn::windowShown() {
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Started with a stamp of its own: the capture runs once the window is up.
    if (edtStamp_->text().isEmpty() && !startStamp_.trimmed().isEmpty())
        QTimer::singleShot(0, this, [this] { runCapture(startStamp_); });
}

}  // namespace tovana::bills::ui
