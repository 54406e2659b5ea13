// libFuzzer target: arbitrary bytes as a formula (UTF-8), evaluated with a resolver that
// knows a few items, a sum list and a number format taken from the input. Any result or
// an AppError is fine; a crash, hang, other exception or memory error is a finding.
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/errors.h"
#include "formula/evaluator.h"
#include "formula/header_values.h"
#include "formula/number_format.h"
#include "formula/value.h"

using namespace tovana;
using namespace tovana::formula;

namespace {

class FuzzResolver : public ItemResolver {
  public:
    QString GetItemValue(QStringView name, QStringView numberFormat) override {
        if (auto v = header_.Lookup(name, numberFormat))
            return *v;
        if (name == u"数量")
            return QStringLiteral("3");
        if (name == u"单价")
            return QStringLiteral("12.5");
        if (name == u"big")
            return QStringLiteral("1e4000");
        return MarkText(name.toString());
    }

  private:
    HeaderValues header_{QStringLiteral("收件人@张三|日期@2008-05-12|实收金额@1234.56|运费@-0.5")};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "formula_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    // Input: number format, a NUL byte, formula. Without a NUL the whole input is the formula.
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t split = 0;
    while (split < size && bytes[split] != '\0')
        ++split;
    QString pic;
    QString formula;
    if (split < size) {
        pic = QString::fromUtf8(bytes, static_cast<qsizetype>(split));
        formula = QString::fromUtf8(bytes + split + 1, static_cast<qsizetype>(size - split - 1));
    } else {
        formula = QString::fromUtf8(bytes, static_cast<qsizetype>(size));
    }

    SumList sums;
    sums.SetValue(QStringLiteral("CountByPage@"), QStringLiteral("2"));
    sums.SetValue(QStringLiteral("SumByPage@金额"), QStringLiteral("12.5"));
    FuzzResolver resolver;
    try {
        const QString result = EvalFormula(formula, pic, &sums, &resolver);
        if (!IsText(result))
            (void)FormatNumberText(result, pic);
    } catch (const AppError&) {
        // conversion errors of SUBSTR, SMALLTOBIG and DATETOCHI are ordinary errors
    }
    try {
        (void)EvalFormula(formula, pic, nullptr, nullptr);
    } catch (const AppError&) {
    }
    // The number picture on its own, over a value read from the formula text.
    if (const auto x = ParseNumber(formula))
        (void)FormatNumberPicture(*x, pic);
    return 0;
}
