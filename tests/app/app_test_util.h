#pragma once
// Answers the program's message boxes and file dialogs in tests and records what was asked.
#include <QMessageBox>
#include <QQueue>
#include <QString>
#include <QVector>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"

namespace tovana::test {

class BoxRecorder {
  public:
    BoxRecorder();
    ~BoxRecorder();
    // Answers given in order; when they run out a box gets OK, or No when it has no OK.
    void answer(QMessageBox::StandardButton button) { answers_.enqueue(button); }
    const QVector<ui::BoxRequest>& boxes() const { return boxes_; }
    int count() const { return static_cast<int>(boxes_.size()); }
    const ui::BoxRequest& last() const { return boxes_.last(); }

  private:
    QVector<ui::BoxRequest> boxes_;
    QQueue<QMessageBox::StandardButton> answers_;
};

class FileChooser {
  public:
    FileChooser();
    ~FileChooser();
    // The next dialog's answer (an empty text is a cancel).
    void choose(const QString& path) { answers_.enqueue(path); }
    const QVector<ui::FileRequest>& requests() const { return requests_; }

  private:
    QVector<ui::FileRequest> requests_;
    QQueue<QString> answers_;
};

}  // namespace tovana::test
