#pragma once
// The built-in functions of the formula language (internal to the evaluator).
#include <QString>
#include <QStringView>

#include "formula/evaluator.h"

namespace tovana::formula {

[[noreturn]] void ThrowSyntax();

// The longest text a formula may produce (SPACER's result, a chain of "+"): far beyond any
// printable text; a longer one is a syntax error rather than memory exhausted.
inline constexpr qsizetype kMaxTextLength = 1 << 20;

// Runs the built-in function `name` (as written before "(", any case) over the argument
// text (everything after the "(", without the closing parenthesis). False when there is no
// such function.
bool RunFunction(QStringView name, QStringView arguments, const EvalContext& context, QString* result);

// The ordinary error of a text that should be an integer or a number.
[[noreturn]] void ThrowNotInteger(QStringView text);
[[noreturn]] void ThrowNotNumber(QStringView text);

}  // namespace tovana::formula
