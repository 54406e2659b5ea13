#pragma once
// A length field in 0.1 mm with two decimals, converting to and from design pixels. It can
// show an empty text for 0 ("not set"), as the label dialog does for several labels.
#include <QDoubleSpinBox>

namespace tovana::designer::ui {

class LengthEdit : public QDoubleSpinBox {
    Q_OBJECT
  public:
    explicit LengthEdit(QWidget* parent = nullptr, double maximum = 99999.99);

    void setBlankAtZero(bool blank);
    // Shows `pixels` of a design resolution of `dpi`.
    void setPixels(int pixels, double dpi);
    // The value converted to design pixels, rounded to the nearest.
    int pixels(double dpi) const;

  protected:
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

  private:
    bool blankAtZero_ = false;
};

}  // namespace tovana::designer::ui
