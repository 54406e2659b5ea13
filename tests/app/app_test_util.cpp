#include "app_test_util.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace tovana::test {

namespace {

// Sees every widget of type W that is shown and hands it over once its event loop runs.
template <typename W>
class ShowWatcher : public QObject {
  public:
    explicit ShowWatcher(std::function<void(W*)> shown) : shown_(std::move(shown)) {
        qApp->installEventFilter(this);
    }
    ~ShowWatcher() override {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* w = qobject_cast<W*>(object); w && w->isModal()) {
                QPointer<W> open(w);
                QMetaObject::invokeMethod(
                    w,
                    [this, open] {
                        if (open && open->isVisible())
                            shown_(open.data());
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

  private:
    std::function<void(W*)> shown_;
};

}  // namespace

BoxRecorder::BoxRecorder(Handler handler) : handler_(std::move(handler)) {
    watcher_ = std::make_unique<ShowWatcher<QMessageBox>>([this](QMessageBox* box) {
        BoxRequest r;
        r.icon = box->icon();
        r.caption = box->windowTitle();
        r.text = box->text();
        r.buttons = box->standardButtons();
        if (box->defaultButton())
            r.defaultButton = box->standardButton(box->defaultButton());
        r.detail = box->detailedText();
        const QPointer<QMessageBox> open(box);
        const QMessageBox::StandardButton answer = respond(r);
        if (!open)
            return;
        if (QAbstractButton* button = open->button(answer))
            button->click();
        else
            open->done(answer);
    });
}

BoxRecorder::~BoxRecorder() = default;

QMessageBox::StandardButton BoxRecorder::respond(const BoxRequest& request) {
    boxes_ << request;
    if (handler_)
        return handler_(request);
    if (!answers_.isEmpty())
        return answers_.dequeue();
    return (request.buttons & QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
}

FileChooser::FileChooser() {
    watcher_ = std::make_unique<ShowWatcher<QFileDialog>>([this](QFileDialog* dialog) {
        if (delayMs_ <= 0) {
            answer(dialog);
            return;
        }
        const QPointer<QFileDialog> open(dialog);
        QTimer::singleShot(delayMs_, dialog, [this, open] {
            if (open && open->isVisible())
                answer(open.data());
        });
    });
}

void FileChooser::answer(QFileDialog* dialog) {
    FileRequest r;
    r.filter = dialog->nameFilters().join(QStringLiteral(";;"));
    r.folder = dialog->directory().absolutePath();
    if (dialog->acceptMode() == QFileDialog::AcceptSave) {
        r.kind = FileDialogKind::Save;
        // The name as the dialog shows it in its file name box.
        const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        r.proposedName = name ? name->text() : QFileInfo(dialog->selectedFiles().value(0)).fileName();
    } else {
        r.kind = FileDialogKind::Open;
        r.proposedName = dialog->directory().absolutePath();
    }
    r.inFront = QApplication::activeModalWidget() == dialog;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != dialog && w->isVisible())
            r.otherVisibleWindows << (w->objectName().isEmpty()
                                          ? QString::fromLatin1(w->metaObject()->className())
                                          : w->objectName());
    requests_ << r;
    const QString path = answers_.isEmpty() ? QString() : answers_.dequeue();
    if (path.isEmpty()) {
        dialog->reject();
        return;
    }
    // Closed as accepted without the dialog's own checks (a file that does not exist
    // yet, one that would be overwritten), as the caller then sees the choice.
    dialog->selectFile(path);
    // Once the dialog has read its folder the name box keeps what it showed: the whole path
    // is typed there as well.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
}

FileChooser::~FileChooser() = default;

}  // namespace tovana::test
