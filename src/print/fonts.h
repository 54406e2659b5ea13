#pragma once
// Fonts of template elements. Templates name Windows fonts ("宋体", "黑体", ...); their
// mapping onto the installed CJK fonts lives in common/font_substitutions.
#include <QColor>
#include <QFont>

#include "templates/template_model.h"

namespace tovana::print {

// Registers the substitutions of Windows font names (idempotent).
// Same as tovana::InstallFontSubstitutions.
void InstallFontSubstitutions();

// The font of an element with its pixel size expressed in `unitsPerInch` (design height
// |h| pixels at 96 per inch). Hinting is off so that advances do not depend on the size.
QFont TemplateFont(const templates::FontSpec& spec, double unitsPerInch);

// A stored colour 0x00BBGGRR; system colours (top byte 0x80) print black.
QColor StoredColor(int value);

}  // namespace tovana::print
