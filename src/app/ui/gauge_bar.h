#pragma once
// The progress window of long jobs: a main and a detail gauge with their labels and the
// time the job has taken so far.
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

namespace tovana::ui {

class TFrmGaugeBar : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmGaugeBar(QWidget* parent = nullptr);

    // Sets the window up (height 135 with the detail gauge, 95 without), the main
    // maximum and text (kept when blank), both gauges at 0; shows it and starts the clock.
    void ShowProgress(int maximum, const QString& mainText, bool withDetail);

    // Moves a gauge (and its label when the text is given), repaints at once.
    void setMain(int position, const QString& text = {});
    void setDetail(int position, int maximum, const QString& text = {});

    // "耗时：" + the elapsed time, shown whenever the window paints.
    QString elapsedText() const;

    QLabel* lblM;
    QProgressBar* gM;
    QLabel* lblD;
    QProgressBar* gD;
    QLabel* lblTimes;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Repaint();
    QElapsedTimer clock_;
};

}  // namespace tovana::ui
