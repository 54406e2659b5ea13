// The check of a formula before it is stored: syntax errors and names that no print job
// answers.
#include "formula/formula_check.h"

#include <gtest/gtest.h>

namespace tovana::formula {
namespace {

struct CheckCase {
    const char* formula;
    const char* error;      // expected error result, "" for none
    const char* unknown;    // expected unknown items joined with ",", "" for none
    const char* functions;  // expected unknown functions joined with ","
};

TEST(FormulaCheck, FindsSyntaxErrorsAndUnknownNames) {
    const QStringList known{QStringLiteral("收件人姓名"), QStringLiteral("运费"), QStringLiteral("数量"),
                            QStringLiteral("打印日期"), QStringLiteral("实收金额")};
    const CheckCase cases[] = {
        {"收件人姓名", "", "", ""},
        {"", "", "", ""},
        {"'到付'", "", "", ""},
        {"运费*数量+1", "", "", ""},
        {"SmallToBig(实收金额)", "", "", ""},
        {"Max(运费,10)", "", "", ""},
        {"Spacer(收件人姓名,' ')", "", "", ""},
        {"if(,,)", "#语法", "", ""},
        {"运费,", "#语法", "", ""},
        {"(运费", "#语法", "", ""},
        {"收件人名字", "", "收件人名字", ""},
        {"收件人名字+收件人姓名+寄件人", "", "收件人名字,寄件人", ""},
        // Right for number fields of goods lines though wrong for texts: no error.
        {"Round(运费)", "", "", ""},
        {"'元'+1+", "#语法", "", ""},
        // Both branches are visited: the sample values make the condition true and false.
        {"if(运费>0,甲,乙)", "", "甲,乙", ""},
        {"Foo(运费)", "", "", "Foo"},
    };
    for (const CheckCase& c : cases) {
        const FormulaCheck check = CheckFormula(QString::fromUtf8(c.formula), u"", known);
        EXPECT_EQ(check.error, QString::fromUtf8(c.error)) << c.formula;
        EXPECT_EQ(check.unknownItems.join(u','), QString::fromUtf8(c.unknown)) << c.formula;
        EXPECT_EQ(check.unknownFunctions.join(u','), QString::fromUtf8(c.functions)) << c.formula;
        EXPECT_EQ(check.ok(), !*c.error && !*c.unknown && !*c.functions) << c.formula;
    }
}

TEST(FormulaCheck, ConversionFailuresOfSampleValuesAreNoError) {
    // DateToChi of the sample number fails as a conversion (AppError), not as syntax.
    const FormulaCheck check =
        CheckFormula(u"DateToChi(打印日期,'yyyy年m月d日')", u"", {QStringLiteral("打印日期")});
    EXPECT_TRUE(check.ok()) << check.error.toStdString();
}

}  // namespace
}  // namespace tovana::formula
