#pragma once
// The loading window shown while the database is opened and brought up to date.
#include <QPixmap>
#include <QWidget>

namespace tovana::app {

// The splash picture, 500 × 320, drawn by the program.
QPixmap SplashPicture();
// The parcel of the splash picture alone, for the about dialog.
QPixmap ParcelPicture();

class TfrmLoading : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmLoading(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

}  // namespace tovana::app
