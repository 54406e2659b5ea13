#include "formula/formula_check.h"

#include "common/errors.h"
#include "formula/evaluator.h"
#include "formula/value.h"

#include <utility>

namespace tovana::formula {

namespace {

// Answers known items with one sample number and notes every other name asked for.
class SampleResolver : public ItemResolver {
  public:
    SampleResolver(const QStringList& known, QString sample, FormulaCheck& check)
        : known_(known), sample_(std::move(sample)), check_(check) {}

    QString GetItemValue(QStringView name, QStringView) override {
        const QString text = name.toString();
        if (known_.contains(text))
            return sample_;
        // The evaluator hands over a call of an unknown function whole ("Foo(1,2").
        const qsizetype paren = text.indexOf(u'(');
        if (paren >= 0) {
            const QString function = text.left(paren).trimmed();
            if (!check_.unknownFunctions.contains(function))
                check_.unknownFunctions << function;
        } else if (!check_.unknownItems.contains(text)) {
            check_.unknownItems << text;
        }
        return MarkText(text);
    }

  private:
    const QStringList& known_;
    QString sample_;
    FormulaCheck& check_;
};

}  // namespace

FormulaCheck CheckFormula(QStringView formula, QStringView numberFormat, const QStringList& knownItems) {
    FormulaCheck check;
    QString errors[2];  // first error result with text samples, with number samples
    for (int kind = 0; kind < 2; ++kind) {
        for (const char* digit : {"1", "0"}) {
            const QString sample = QString::fromLatin1(digit);
            SampleResolver resolver(knownItems, kind == 0 ? MarkText(sample) : sample, check);
            SumList sums;
            try {
                // Values are marked texts or numbers; only the error result starts with "#".
                const QString value = EvalFormula(formula, numberFormat, &sums, &resolver);
                if (value.startsWith(u'#') && errors[kind].isEmpty())
                    errors[kind] = value;
            } catch (const AppError&) {
                // A conversion that fails on the sample value (a date from 1, ...) says
                // nothing about the formula itself.
            }
        }
    }
    if (!errors[0].isEmpty() && !errors[1].isEmpty())
        check.error = errors[0];
    return check;
}

}  // namespace tovana::formula
