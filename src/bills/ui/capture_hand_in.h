#pragma once
// The bill window's side of the one-click capture: stamps are queued until the bill on screen
// is settled, the capture fills the entry through the bill window's commands (new bill, save
// with the window's questions, prints), and the last stamp is kept in the hidden field
// "MaskEdit_GetFromTaobao". The stamp of the program's own command line is captured when the
// window is first shown.
#include <QObject>
#include <QString>

#include <functional>

#include "common/app_paths.h"

class QLineEdit;

namespace tovana::capture {
class CaptureQueue;
}

namespace tovana::bills::ui {

class TfrmBillList;

class CaptureHandIn : public QObject {
    Q_OBJECT
  public:
    // `paths`: the data folder, whose Tmp/ holds the hand-off files of the stamps and whose
    // settings say what a capture does on this station.
    CaptureHandIn(TfrmBillList* window, AppPaths paths);

    // Queues the stamp; `done` runs once its capture has run. Errors are reported here, after
    // the hand-off file is gone.
    void runCapture(const QString& stamp, std::function<void()> done = {});
    int waiting() const;
    QString receivedStamp() const;
    void setStartStamp(const QString& stamp) { startStamp_ = stamp; }
    // The window was shown: the first time, the start stamp is captured.
    void windowShown();

  signals:
    void waitingChanged(int count);

  private:
    void runOne(const QString& stamp);

    TfrmBillList* window_;
    AppPaths paths_;
    capture::CaptureQueue* queue_;
    QLineEdit* edtStamp_;
    QString startStamp_;
    bool shownOnce_ = false;
};

}  // namespace tovana::bills::ui
