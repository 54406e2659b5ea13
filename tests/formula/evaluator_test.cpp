// Scan, precedence and operators of the formula language, through EvalFormula.
#include "formula/evaluator.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "common/errors.h"
#include "formula/test_resolver.h"
#include "formula/value.h"

namespace tovana::formula {
namespace {

// One table row: a formula and the exact string EvalFormula must return for it. As the
// expectations show, text results carry a leading quote mark, while numbers computed by an
// operator come back with five decimals.
struct Case {
    const char* formula;
    const char* expected;
};

// The values beginning with a quote mark are texts. "3" and "12.5" read as numbers, and "1x" is
// neither. The keys with a blank inside or non-ASCII characters let the scan cases check where a
// name ends.
TableResolver MakeResolver() {
    return TableResolver({{QStringLiteral("a"), QStringLiteral("'x")},
                          {QStringLiteral("数量"), QStringLiteral("3")},
                          {QStringLiteral("单价"), QStringLiteral("12.5")},
                          {QStringLiteral("收件人 姓名"), QStringLiteral("'张三")},
                          {QStringLiteral("abc"), QStringLiteral("'hello")},
                          {QStringLiteral("bad"), QStringLiteral("1x")},
                          {QStringLiteral("億元"), QStringLiteral("'亿元")}});
}

// Builds a new resolver for each case, so the recorded calls of one case never pile up into the
// next. Each failure message names the formula.
void CheckTable(const std::initializer_list<Case>& cases) {
    for (const Case& c : cases) {
        TableResolver resolver = MakeResolver();
        // Passes an empty number format and no sum list. Only the operators, the built-in
        // functions and the resolver shape the result.
        EXPECT_EQ(EvalFormula(QString::fromUtf8(c.formula), u"", nullptr, &resolver),
                  QString::fromUtf8(c.expected))
            << "formula: " << c.formula;
    }
}

// The expectations show the following. A lone or leading "=" is skipped. A bare number such as
// "007" comes back as written. A blank beside a name is accepted, as in "数量 + 1". A blank after a
// closing quote or parenthesis is a syntax error. A doubled quote inside a literal stands for one
// quote. CR LF between operands is ignored.
TEST(FormulaScan, BlanksLiteralsAndLineBreaks) {
    CheckTable({
        {"", ""},
        {"   ", ""},
        {"=", ""},
        {" = 1+2 ", "3.00000"},
        {"007", "007"},
        {"'It''s'", "'It's"},
        {"''''", "''"},
        {"'abc", "#语法"},
        {"' a '", "' a"},  // trailing blanks of a literal are lost with the trimming
        {"' '", "'"},
        {"'a'+'b'", "'ab"},
        {"'a' + 'b'", "#语法"},  // blank before a literal, and a blank operand after one
        {"a='x'", "'TRUE"},
        {"a = 'x'", "#语法"},
        {"a'x'", "#语法"},
        {"数量 + 1", "4.00000"},
        {"(数量)+1", "4.00000"},
        {"(数量) + 1", "#语法"},
        {"1 + (2)", "#语法"},  // " (2" is a call of a function without a name
        {"MAX(1,2)+1", "3.00000"},
        {"MAX(1,2) + 1", "#语法"},
        {"数量\r\n*单价", "37.50000"},
        {"收件人 姓名", "'张三"},
        {"收件人 姓名+'先生'", "'张三先生"},
        {"億元", "'亿元"},  // 億 is 83 7C in GBK: its second byte is no "|" operator
        {"SUBSTR('億a',1,2)", "'億"},
        {"1,2", "#语法"},
        {"(1,2)", "#语法"},
        {"1,", "#语法"},
        {"TRUE", "'TRUE"},
        {"false", "'FALSE"},
        {"1!=2", "#语法"},  // "!" is an operand character: "1!" is a name
        {"1=<2", "#语法"},
    });
}

// "-" and "+" act as signs only at the start of the formula or of a group; "2*-3" and "a>-1" fail.
// A parenthesised number passes through unformatted, so "((2))" gives "2". "|" binds looser than
// "&". For example, "0|1&0" is 0|(1&0), which is false.
TEST(FormulaScan, PrecedenceUnaryAndParentheses) {
    CheckTable({
        {"1+2*3", "7.00000"},     {"(1+2)*3", "9.00000"}, {"10-4-3", "3.00000"}, {"-2*3", "-6.00000"},
        {"-2+3", "1.00000"},      {"2*(-3)", "-6.00000"}, {"+5", "5.00000"},     {"-'a'", "'a"},
        {"2*-3", "#语法"},        {"a>-1", "#语法"},      {"*3", "#语法"},       {"1+", "#语法"},
        {"()", "#语法"},          {"(1", "#语法"},        {"1)", "#语法"},       {"((2))", "2"},
        {"1>0&2>1", "#语法"},                                                   // & binds like *: (1>(0&2))>1
        {"(1>0)&(2>1)", "'TRUE"}, {"1<2<3", "#语法"},     {"0|1&0", "'FALSE"},  // 0|(1&0)
        {"1|1&0", "'TRUE"},
    });
}

// "+" joins two texts. It adds when the left side is a number and the right side reads as one
// ("1+'2'" gives 3.00000). "=" on texts tests for a prefix and "==" tests for equality. "-" on
// texts joins them with a hyphen. Dividing by zero gives an unformatted "0". A product beyond the
// fixed range is written with 18 significant digits and an exponent.
TEST(FormulaOperators, TextsAndNumbers) {
    CheckTable({
        {"1+2", "3.00000"},       {"7/2", "3.50000"},
        {"0-1.5", "-1.50000"},    {"7/0", "0"},
        {"1/3", "0.33333"},       {"1e3+1", "1001.00000"},
        {"0.1+0.2", "0.30000"},   {"'1'+'2'", "'12"},
        {"1+'2'", "3.00000"},     {"'a'+1", "#语法"},
        {"'6'*'2'", "12.00000"},  {"'6'/'x'", "#语法"},
        {"'abc'='ab'", "'TRUE"},  {"'abc'=='ab'", "'FALSE"},
        {"'ab'='abc'", "'FALSE"}, {"'ab'=''", "'TRUE"},
        {"5=5.00000", "'TRUE"},   {"5==5.00000", "'TRUE"},
        {"'a'-''", "'a"},         {"'a'-'b'", "'a-b"},
        {"'b'>'a'", "'TRUE"},     {"'B'<'a'", "'TRUE"},
        {"'张'<'李'", "'FALSE"},  // code-page order: 张 D5C5 after 李 C0EE
        {"'😀'=='😁'", "'FALSE"},   // no GBK form: still different texts
        {"1<>2", "'TRUE"},        {"2>=2", "'TRUE"},
        {"2<=1", "'FALSE"},       {"'x'|0", "'FALSE"},
        {"1|abc", "'TRUE"},       {"'true'&1", "'TRUE"},
        {"bad&1", "'FALSE"},  // an unreadable value is false for & and |
        {"bad+1", "#语法"},       {"数量*单价", "37.50000"},
        {"abc+'!'", "'hello!"},   {"123456789012345678*10", "1.23456789012345678E18"},
    });
}

// Built-in functions return marked texts. Arithmetic still reads those texts as numbers, which is
// how "SUBSTR('12345',2,2)+1" turns "'23" into 24.00000.
TEST(FormulaOperators, FunctionResultsInsideExpressions) {
    CheckTable({
        {"CASE(1,5,7)*2", "14.00000"},          // marked "7" still reads as a number
        {"SUBSTR('12345',2,2)+1", "24.00000"},  // "'23" + 1
        {"SUBSTR('ab',1,1)-'c'", "'a-c"},       // function texts join with a hyphen
        {"IF(1,'12','x')+1", "13.00000"},       // IF passes its value unmarked
        {"IF(1,'x','y')+'z'", "#语法"},         // unmarked x is neither text nor number
        {"MAX(1,2)='2'", "'TRUE"},              // two texts: prefix test on "2.00000"
        {"LEVEL(75,60,70)+CASE(0,'级')", "'2级"},
        {"CASE(0,'第')+LEVEL(75,60,70)+CASE(0,'级')", "'第2级"},
    });
}

// For a plain name, the resolver gets the name together with the caller's format. Its answer "3"
// is returned without being reformatted to "0.00". An unknown function goes to the resolver as its
// text up to the closing parenthesis, with an empty format. Its answer is given one quote mark
// unless it already starts with one. A blank before "(" stops SUBSTR from being taken as the
// built-in function.
TEST(FormulaResolver, NamesFormatsAndUnknownFunctions) {
    TableResolver resolver({{QStringLiteral("数量"), QStringLiteral("3")},
                            {QStringLiteral("Known(1"), QStringLiteral("'v")},
                            {QStringLiteral("Num(1"), QStringLiteral("5")}});
    EXPECT_EQ(EvalFormula(u"数量", u"0.00", nullptr, &resolver), QStringLiteral("3"));
    EXPECT_EQ(EvalFormula(u"Foo(1, 2)", u"0.00", nullptr, &resolver), QStringLiteral("'Foo(1, 2"));
    EXPECT_EQ(EvalFormula(u"Known(1)", u"", nullptr, &resolver), QStringLiteral("'v"));  // marked once
    EXPECT_EQ(EvalFormula(u"Num(1)", u"", nullptr, &resolver), QStringLiteral("'5"));
    EXPECT_EQ(EvalFormula(u"SUBSTR (数量,1,2)", u"", nullptr, &resolver),
              QStringLiteral("'SUBSTR (数量,1,2"));
    // One entry per resolver call, in evaluation order, each written as name, "|", format.
    EXPECT_EQ(resolver.calls, QStringList({QStringLiteral("数量|0.00"), QStringLiteral("Foo(1, 2|"),
                                           QStringLiteral("Known(1|"), QStringLiteral("Num(1|"),
                                           QStringLiteral("SUBSTR (数量,1,2|")}));
}

// With no resolver, any name or unknown function is a syntax error. Arithmetic and built-in
// functions still work, and IF's result stays unmarked.
TEST(FormulaResolver, WithoutResolverNamesAreSyntaxErrors) {
    EXPECT_EQ(EvalFormula(u"abc", u"", nullptr, nullptr), QStringLiteral("#语法"));
    EXPECT_EQ(EvalFormula(u"Foo(1)", u"", nullptr, nullptr), QStringLiteral("#语法"));
    EXPECT_EQ(EvalFormula(u"1+2", u"", nullptr, nullptr), QStringLiteral("3.00000"));
    EXPECT_EQ(EvalFormula(u"IF(1,'a','b')", u"", nullptr, nullptr), QStringLiteral("a"));
}

// Fifty nested IF calls evaluate to "7", while five thousand give a syntax error instead of an
// unbounded descent.
TEST(FormulaLimits, DeepNestingAndHugeTextsAreSyntaxErrors) {
    auto nested = [](int depth) {
        // Builds "IF(1," repeated depth times, then 7, then the same number of closing
        // parentheses.
        return QStringLiteral("IF(1,").repeated(depth) + u'7' + QStringLiteral(")").repeated(depth);
    };
    EXPECT_EQ(EvalFormula(nested(50), u"", nullptr, nullptr), QStringLiteral("7"));
    EXPECT_EQ(EvalFormula(nested(5000), u"", nullptr, nullptr), QStringLiteral("#语法"));
    // Each SPACER level multiplies the length by three.
    QString spacer = QStringLiteral("'abcdefgh'");
    // Each SPACER level puts "xy" between every two characters, so a text of n characters becomes
    // 3n-2. Starting from 8 characters, twenty levels would reach roughly 8·3^20, about 2.8e10
    // characters.
    for (int i = 0; i < 20; ++i)
        spacer = QStringLiteral("SPACER(") + spacer + QStringLiteral(",'xy')");
    EXPECT_EQ(EvalFormula(spacer, u"", nullptr, nullptr), QStringLiteral("#语法"));
    // Many groups are no recursion and stay fine.
    const QString groups = QStringLiteral("(").repeated(100000) + u'2' + QStringLiteral(")").repeated(100000);
    // As with "((2))", a parenthesised number comes back unformatted.
    EXPECT_EQ(EvalFormula(groups, u"", nullptr, nullptr), QStringLiteral("2"));
}

// A template read from a file may hold a formula of a megabyte: "+" on texts grows one
// text instead of copying the left side each time (that took minutes), and a result past
// the limit every text shares is a syntax error.
TEST(FormulaLimits, LongTextChainsAreLinearAndCapped) {
    // 150000 joins of "'abcd'" and a final "'e'". The expected length is one quote mark, plus
    // 4·150000 characters, plus "e": 600002 in all.
    const QString chain = QStringLiteral("'abcd'+").repeated(150000) + QStringLiteral("'e'");
    QElapsedTimer timer;
    timer.start();
    const QString result = EvalFormula(chain, u"", nullptr, nullptr);
    // The 20-second bound only catches a time that grows with the square of the chain length; it
    // is not a tight measure.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(result.size(), 1 + 4 * 150000 + 1);
    EXPECT_TRUE(result.startsWith(QStringLiteral("'abcdabcd")));
    EXPECT_TRUE(result.endsWith(QStringLiteral("abcde")));
    // Hyphen joins of 120000 eight-character texts give about 9·120000 = 1.08 million characters.
    // That length is expected to fail, while the 600002 characters above pass.
    const QString tooLong = QStringLiteral("'abcdefgh'-").repeated(120000) + QStringLiteral("'x'");
    EXPECT_EQ(EvalFormula(tooLong, u"", nullptr, nullptr), QStringLiteral("#语法"));
}

// EvalExpression evaluates one argument up to a top-level comma. It consumes that comma and leaves
// the view at the text after it. A comma inside a literal does not end the argument. Empty input
// gives a null QString.
TEST(FormulaArguments, EvalExpressionAndSkipArgument) {
    const EvalContext context;
    QStringView text = u"1+2,rest";
    EXPECT_EQ(EvalExpression(text, context), QStringLiteral("3.00000"));
    EXPECT_EQ(text, u"rest");
    text = u"MAX(1,2),x";
    EXPECT_EQ(EvalExpression(text, context), QStringLiteral("'2.00000"));
    EXPECT_EQ(text, u"x");
    text = u"'a,b',c";
    EXPECT_EQ(EvalExpression(text, context), QStringLiteral("'a,b"));
    EXPECT_EQ(text, u"c");
    text = u"";
    EXPECT_EQ(EvalExpression(text, context), QString());

    // SkipArgument moves past one argument and its comma without evaluating it. With no comma
    // left, as for "abc", the view ends up empty. A leading comma skips an empty argument.
    const struct {
        const char16_t* in;
        const char16_t* rest;
    } skips[] = {{u"'a,b',c", u"c"}, {u"f(1,2),3", u"3"}, {u"abc", u""}, {u"'It''s',x", u"x"}, {u",y", u"y"}};
    for (const auto& s : skips) {
        QStringView t = s.in;
        SkipArgument(t);
        EXPECT_EQ(t.toString(), QString::fromUtf16(s.rest)) << QString::fromUtf16(s.in).toStdString();
    }
    // An unclosed quote or parenthesis makes SkipArgument throw FormulaError instead of running to
    // the end.
    for (const char16_t* bad : {u"'abc", u"(1,2"}) {
        QStringView t = bad;
        EXPECT_THROW(SkipArgument(t), FormulaError);
    }
}

// ParseNumber accepts leading blanks, a sign, a bare leading or trailing point, and an exponent.
// It rejects trailing blanks, grouping commas, hex, a quote mark, a dangling "e" and an exponent
// past the long double range.
TEST(FormulaValues, ParseNumber) {
    const struct {
        const char16_t* text;
        bool ok;
        long double value;
    } cases[] = {
        {u"12", true, 12},    {u" 12", true, 12}, {u"12 ", false, 0},
        {u"1,000", false, 0}, {u"", false, 0},    {u".", false, 0},
        {u".5", true, 0.5},   {u"5.", true, 5},   {u"-1e3", true, -1000},
        {u"1e", false, 0},    {u"+3", true, 3},   {u"1e99999", false, 0},
        {u"0x10", false, 0},  {u"'5", false, 0},  {u"0.000000000000000000000000000001", true, 1e-30L},
    };
    for (const auto& c : cases) {
        const auto v = ParseNumber(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << QString::fromUtf16(c.text).toStdString();
        // The value is compared only when a number was both expected and produced, so a wrong
        // has_value reports once.
        if (v && c.ok) {
            EXPECT_EQ(*v, c.value) << QString::fromUtf16(c.text).toStdString();
        }
    }
}

// WriteComputed rounds to five decimals, half away from zero. A result that rounds to zero carries
// no minus sign. It keeps at most 18 significant digits: the 14 integer digits of
// 12345678901234.56789 leave four decimals, 5679, padded to 56790. 1e20 is written in exponent
// form.
TEST(FormulaValues, ComputedNumbersHaveFiveDecimals) {
    const struct {
        long double value;
        const char* text;
    } cases[] = {
        {3, "3.00000"},
        {-1.5L, "-1.50000"},
        {2.0L / 3.0L, "0.66667"},
        {0.000005L, "0.00001"},
        {-0.000001L, "0.00000"},
        {0.015625L, "0.01563"},  // an exact tie rounds away from zero
        {99999.999999L, "100000.00000"},
        {123456789012.345678L, "123456789012.34568"},
        {12345678901234.56789L, "12345678901234.56790"},  // 18 significant digits
        {1e20L, "1E20"},
        {123456789012.1234549L, "123456789012.12346"},  // 18 digits ...123455, then half up
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteComputed(c.value), QString::fromLatin1(c.text)) << c.text;
}

}  // namespace
}  // namespace tovana::formula
