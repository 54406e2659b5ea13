#include "app/cli/commands.h"
#include "formula/evaluator.h"
#include "formula/header_values.h"

namespace tovana::cli {

// eval [--pic FORMAT] [--item NAME=VALUE]... FORMULA
// Prints the raw value of the formula: a text keeps its leading "'", a syntax error prints
// "#语法". The items are the named header values of a print job, looked up as a print job
// looks them up (formatted with --pic when they read as dates or numbers, marked as texts;
// an unknown name answers itself).
int RunEval(CliArgs& args) {
    const QString pic = args.takeOption(QStringLiteral("--pic"));
    formula::HeaderValues values;
    for (const QString& item : args.takeOptionAll(QStringLiteral("--item"))) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0)
            throw UsageError{QStringLiteral("--item needs NAME=VALUE: ") + item};
        values.Append(item.left(eq), item.mid(eq + 1));
    }
    if (args.args.size() != 1)
        throw UsageError{QStringLiteral("eval needs exactly one FORMULA")};
    formula::HeaderValuesResolver resolver(values);
    const formula::SumList sums;
    Out(formula::EvalFormula(args.args.first(), pic, &sums, &resolver) + u'\n');
    return 0;
}

}  // namespace tovana::cli
