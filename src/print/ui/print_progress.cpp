#include "print/ui/print_progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

#include <memory>

namespace tovana::print::ui {

namespace {

// How long pages are drawn before the window appears.
constexpr qint64 kShowAfterMs = 500;

// The window exists only while pages are drawn: it is made when drawing has lasted long
// enough, never before the first page (the job may still be asking the seller for a file or
// a printer) and never over a window that waits for the seller; it goes with the last page.
class ProgressState {
  public:
    explicit ProgressState(QWidget* parent) : parent_(parent) {}
    ~ProgressState() { close(); }
    ProgressState(const ProgressState&) = delete;
    ProgressState& operator=(const ProgressState&) = delete;

    bool pageDrawn(int done, int total) {
        if (!drawing_.isValid())
            drawing_.start();
        if (done >= total) {
            close();
            return true;
        }
        if (!dialog_ && drawing_.elapsed() >= kShowAfterMs && nothingElseWaits())
            open();
        if (!dialog_)
            return true;
        dialog_->setMaximum(total);
        dialog_->setValue(done);
        dialog_->setLabelText(QStringLiteral("正在打印：已完成 %1 页，共 %2 页").arg(done).arg(total));
        QCoreApplication::processEvents();
        return !dialog_ || !dialog_->wasCanceled();
    }

  private:
    // No other modal window is in front of the one the job runs for.
    bool nothingElseWaits() const {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return true;
        return parent_ && (modal == parent_->window() || modal->isAncestorOf(parent_));
    }

    void open() {
        auto* d = new QProgressDialog(QStringLiteral("正在打印…"), QStringLiteral("取消"), 0, 0, parent_);
        d->setObjectName(QStringLiteral("dlgPrintProgress"));
        d->setWindowTitle(QStringLiteral("打印"));
        d->setWindowModality(Qt::WindowModal);
        d->setAutoReset(false);
        d->setAutoClose(false);
        // Shown now, by this job, not by the dialog's own timer.
        d->reset();
        d->show();
        dialog_ = d;
    }

    void close() {
        if (dialog_) {
            dialog_->hide();
            dialog_->deleteLater();
        }
        dialog_ = nullptr;
    }

    QPointer<QWidget> parent_;
    QElapsedTimer drawing_;
    QPointer<QProgressDialog> dialog_;
};

}  // namespace

std::function<bool(int, int)> PrintProgressWindow(QWidget* parent) {
    // Shared by the callback's copies; the window goes with the last one.
    auto state = std::make_shared<ProgressState>(parent);
    return [state](int done, int total) { return state->pageDrawn(done, total); };
}

}  // namespace tovana::print::ui
