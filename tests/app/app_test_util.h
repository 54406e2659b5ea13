#pragma once
// Answers the program's message boxes and file dialogs in tests as a user would, and
// records what was asked: while a recorder lives, every QMessageBox (or QFileDialog) that
// is shown is read and answered from inside its own event loop.
#include <QMessageBox>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"

class QFileDialog;

namespace tovana::test {

// What a shown message box says.
struct BoxRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString detail;  // behind the box's details button
};

class BoxRecorder {
  public:
    // With a handler, the handler answers each box (it runs while the box is open);
    // otherwise the queued answers do.
    using Handler = std::function<QMessageBox::StandardButton(const BoxRequest&)>;
    explicit BoxRecorder(Handler handler = {});
    ~BoxRecorder();
    // Answers given in order; when they run out a box gets OK, or No when it has no OK.
    void answer(QMessageBox::StandardButton button) { answers_.enqueue(button); }
    const QVector<BoxRequest>& boxes() const { return boxes_; }
    int count() const { return static_cast<int>(boxes_.size()); }
    const BoxRequest& last() const { return boxes_.last(); }

  private:
    QMessageBox::StandardButton respond(const BoxRequest& request);

    Handler handler_;
    QVector<BoxRequest> boxes_;
    QQueue<QMessageBox::StandardButton> answers_;
    std::unique_ptr<QObject> watcher_;
};

enum class FileDialogKind { Save, Open };

// What a shown file dialog asks: for a save dialog the proposed file name, for an open
// dialog its starting folder; and the filters as given ("Excel文档 (*.xlsx)").
struct FileRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString proposedName;
    QString filter;
    QString folder;  // the folder the dialog shows
    // When it was answered: the dialog was the modal window in front (nothing covered it),
    // and the other windows then visible (by object name, else class name).
    bool inFront = true;
    QStringList otherVisibleWindows;
};

class FileChooser {
  public:
    FileChooser();
    ~FileChooser();
    // The next dialog's answer (an empty text is a cancel).
    void choose(const QString& path) { answers_.enqueue(path); }
    // Answers each dialog only after it has been open this long, as a person would.
    void answerAfter(int milliseconds) { delayMs_ = milliseconds; }
    const QVector<FileRequest>& requests() const { return requests_; }

  private:
    void answer(QFileDialog* dialog);

    QVector<FileRequest> requests_;
    QQueue<QString> answers_;
    int delayMs_ = 0;
    std::unique_ptr<QObject> watcher_;
};

}  // namespace tovana::test
