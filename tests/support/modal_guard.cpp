#include "support/modal_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace tovana::test {

namespace {

// One armed OnNextModal action. `done` is set once the action ran; `dropped` at the end of
// the test that armed it.
struct PendingAction {
    std::function<void(QDialog*)> action;
    QPointer<QWidget> current;
    bool hasCurrent = false;
    bool done = false;
    bool dropped = false;
};

std::vector<std::shared_ptr<PendingAction>>& Pending() {
    static std::vector<std::shared_ptr<PendingAction>> pending;
    return pending;
}

QString Describe(QWidget* w) {
    QString text =
        QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(w))
        text += QStringLiteral(": ") + box->text();
    return text;
}

void Close(QWidget* w) {
    if (auto* dialog = qobject_cast<QDialog*>(w))
        dialog->reject();
    else
        w->close();
}

void Poll(const std::shared_ptr<PendingAction>& p) {
    QTimer::singleShot(10, qApp, [p] {
        if (p->dropped)
            return;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || (p->hasCurrent && dialog == p->current.data())) {
            Poll(p);
            return;
        }
        p->done = true;
        QPointer<QDialog> guard(dialog);
        p->action(dialog);
        if (guard && guard->isVisible() && ::testing::Test::HasFailure())
            guard->reject();
    });
}

// Watches the open windows while any event loop runs.
class ModalWatchdog : public QObject {
  public:
    ModalWatchdog() : QObject(qApp) {
        timer_.setInterval(100);
        connect(&timer_, &QTimer::timeout, this, [this] { check(); });
        timer_.start();
    }

  private:
    void check() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                ADD_FAILURE() << "an unexpected message box showed: " << Describe(box).toStdString();
                Close(box);
            }
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != watched_) {
            watched_ = modal;
            since_.start();
            return;
        }
        if (modal && since_.elapsed() > ModalTimeoutMs()) {
            ADD_FAILURE() << "a modal window stayed open for " << ModalTimeoutMs() / 1000
                          << " s without an answer: " << Describe(modal).toStdString();
            Close(modal);
            watched_ = nullptr;
        }
    }

    QTimer timer_;
    QPointer<QWidget> watched_;
    QElapsedTimer since_;
};

class PendingActionCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (const auto& p : Pending()) {
            if (!p->done)
                ADD_FAILURE() << "a dialog that the test waited for never opened";
            p->dropped = true;
        }
        Pending().clear();
    }
};

}  // namespace

void OnNextModal(std::function<void(QDialog*)> action, QWidget* current) {
    auto p = std::make_shared<PendingAction>();
    p->action = std::move(action);
    p->current = current;
    p->hasCurrent = current != nullptr;
    Pending().push_back(p);
    Poll(p);
}

int ModalTimeoutMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TOVANA_TEST_MODAL_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : 20000;
}

void InstallModalGuard() {
    new ModalWatchdog;
    // Appended last, it hears of a test's end before the result printer does, so that its
    // failures count for that test.
    ::testing::UnitTest::GetInstance()->listeners().Append(new PendingActionCheck);
}

}  // namespace tovana::test
