#pragma once
// The bill window's side of the one-click capture: stamps are queued until the bill on screen
// is settled, the capture fills the entry through the bill window's commands (new bill, save
// with the window's questions, prints), and the last stamp is kept in the hidden field
// "MaskEdit_GetFromTaobao". The stamp of the program's own command line is captured when the
// window is first shown.
#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

namespace tovana::capture {
class CaptureQueue;
}

namespace tovana::bills::ui {

class TfrmBillList;

class CaptureHandIn : public QObject {
    Q_OBJECT
  public:
    // `tmpFolder`: the data folder's Tmp/, where the hand-off files of the stamps lie.
    CaptureHandIn(TfrmBillList* window, QString tmpFolder);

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
    QString tmpFolder_;
    capture::CaptureQueue* queue_;
    QLineEdit* edtStamp_;
    QString startStamp_;
    bool shownOnce_ = false;
};

}  // namespace tovana::bills::ui
