/*
 * Converts between a stored font (negative pixel height at 96 per inch, low four style bits) and
 * the QFont the font dialog works with. ChooseFont runs DialogFont, then QFontDialog, then
 * StoredFont, so a confirmed choice keeps the base spec's other fields.
 */
#include "designer/ui/font_choice.h"

#include <QFontDialog>

#include <cmath>

#include "common/text_utils.h"
#include "print/fonts.h"

namespace tovana::designer::ui {

QFont DialogFont(const templates::FontSpec& spec) {
    print::InstallFontSubstitutions();
    QFont font(spec.name.isEmpty() ? QStringLiteral("宋体") : spec.name);
    // A height of 0 means 12 pixels, and the sign is ignored: -12 and 12 both give 12 px, which is
    // 9 pt.
    const int pixels = spec.height == 0 ? 12 : std::abs(spec.height);
    font.setPointSizeF(pixels * 72.0 / 96.0);
    // Only the low four style bits reach the font.
    ApplyFontStyleBits(font, spec.style & 0x0F);
    return font;
}

templates::FontSpec StoredFont(const QFont& font, const templates::FontSpec& base) {
    templates::FontSpec spec = base;
    spec.name = font.family();
    // A font sized in pixels reports a point size of -1, so the pixel size is converted instead.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    // 9 pt gives 12 px, stored as -12; the floor of 1 keeps the height from reaching 0, which
    // would mean 12 px on reading.
    spec.height = -std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
    spec.style = FontStyleBits(font);
    return spec;
}

QString FontDescription(const templates::FontSpec& spec) {
    // 'g' with 4 digits: -12 shows as "9磅", -11 as "8.25磅".
    QString text = spec.name + u' ' + QString::number(std::abs(spec.height) * 72.0 / 96.0, 'g', 4) +
                   QStringLiteral("磅");
    if (spec.style & 1)
        text += QStringLiteral(" 粗体");
    if (spec.style & 2)
        text += QStringLiteral(" 斜体");
    if (spec.style & 4)
        text += QStringLiteral(" 下划线");
    if (spec.style & 8)
        text += QStringLiteral(" 删除线");
    return text;
}

std::optional<templates::FontSpec> ChooseFont(QWidget* parent, const templates::FontSpec& current) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, DialogFont(current), parent, QStringLiteral("字体"));
    if (!ok)
        return std::nullopt;
    return StoredFont(font, current);
}

}  // namespace tovana::designer::ui
