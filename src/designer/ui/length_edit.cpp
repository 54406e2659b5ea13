/*
 * Edits a length in tenths of a millimetre as a buttonless spin box with two decimals. It uses the
 * C locale, so the decimal separator is a dot whatever the system locale is. setPixels and pixels
 * convert through the given dpi. In blank-at-zero mode, zero shows as an empty field, and the
 * text, value and validate overrides keep that empty field readable as zero.
 */
#include "designer/ui/length_edit.h"

#include <QLineEdit>

#include "designer/ui/dialog_context.h"

namespace tovana::designer::ui {

LengthEdit::LengthEdit(QWidget* parent, double maximum) : QDoubleSpinBox(parent) {
    setDecimals(2);
    setRange(0, maximum);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignRight);
    setLocale(QLocale::c());
}

void LengthEdit::setBlankAtZero(bool blank) {
    blankAtZero_ = blank;
    setValue(value());
    // Rewriting the text applies the new mode to the value already shown.
    lineEdit()->setText(textFromValue(value()));
}

void LengthEdit::setPixels(int pixels, double dpi) {
    setValue(PixelsToTenthMm(pixels, dpi));
}

int LengthEdit::pixels(double dpi) const {
    return TenthMmToPixels(value(), dpi);
}

QString LengthEdit::textFromValue(double value) const {
    if (blankAtZero_ && value == 0)
        return {};
    return QDoubleSpinBox::textFromValue(value);
}

double LengthEdit::valueFromText(const QString& text) const {
    if (blankAtZero_ && text.trimmed().isEmpty())
        return 0;
    return QDoubleSpinBox::valueFromText(text);
}

QValidator::State LengthEdit::validate(QString& text, int& pos) const {
    if (blankAtZero_ && text.trimmed().isEmpty())
        return QValidator::Acceptable;
    return QDoubleSpinBox::validate(text, pos);
}

}  // namespace tovana::designer::ui
