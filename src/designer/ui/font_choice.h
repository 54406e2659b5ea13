#pragma once
// The font dialog for an element's stored font. Sizes: a stored height of -h is a character
// height of h design pixels (96 per inch), shown in the dialog as h x 72 / 96 points.
#include <QFont>

#include <optional>

#include "templates/template_model.h"

class QWidget;

namespace tovana::designer::ui {

// The font as the font dialog shows it (point size).
QFont DialogFont(const templates::FontSpec& spec);
// The stored form of a font chosen in the dialog; keeps the colour of `base`.
templates::FontSpec StoredFont(const QFont& font, const templates::FontSpec& base);
// A short description for the dialogs ("宋体 9磅 粗体").
QString FontDescription(const templates::FontSpec& spec);

// Shows the font dialog starting from `current`; the chosen font, or nothing on cancel.
std::optional<templates::FontSpec> ChooseFont(QWidget* parent, const templates::FontSpec& current);

}  // namespace tovana::designer::ui
