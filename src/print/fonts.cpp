/*
 * Converts a template's stored font and colour specs into Qt objects. TemplateFont registers the
 * name substitutions before building each font, so they are in place whenever a font is made.
 */
#include "print/fonts.h"

#include <cmath>

#include "common/font_substitutions.h"
#include "common/text_utils.h"

namespace tovana::print {

void InstallFontSubstitutions() {
    tovana::InstallFontSubstitutions();
}

QFont TemplateFont(const templates::FontSpec& spec, double unitsPerInch) {
    InstallFontSubstitutions();
    QFont font(spec.name.isEmpty() ? QStringLiteral("宋体") : spec.name);
    const int designPixels = spec.height == 0 ? 12 : std::abs(spec.height);
    // E.g. height -16 at 600 units per inch gives 16 * 600 / 96 = 100 pixels, never below 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(designPixels * unitsPerInch / 96.0))));
    ApplyFontStyleBits(font, spec.style & 0x0F);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QColor StoredColor(int value) {
    const quint32 v = static_cast<quint32>(value);
    if ((v >> 24) != 0)
        return Qt::black;
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

}  // namespace tovana::print
