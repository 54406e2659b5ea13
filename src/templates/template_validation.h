#pragma once
// The checks a template must pass before it is saved: whatever is saved must read back as
// it was (reading refuses some names and silently clamps or trims other values), and every
// text must fit its column.
#include <QString>
#include <QStringList>

#include "templates/template_model.h"

namespace tovana::templates {

// A grid name that reading accepts: letters, digits and underscores, not starting with a digit.
bool IsValidGridName(const QString& name);

// Every problem of the template, one message each; empty when it can be saved.
QStringList TemplateProblems(const Template& tpl);

// Raises AppError with the first problem of the template.
void ValidateTemplate(const Template& tpl);

}  // namespace tovana::templates
