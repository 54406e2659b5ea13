// The functions of the formula language and the Chinese numeral conversions.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "formula/chinese_numerals.h"
#include "formula/evaluator.h"
#include "formula/header_values.h"
#include "formula/test_resolver.h"

namespace tovana::formula {
namespace {

// The picture defaults to empty and is passed to EvalFormula as the number format.
struct Case {
    const char* formula;
    const char* expected;
    const char* pic = "";
};

// Keys are a group name, "@", and the raw argument text. The count groups use an empty argument.
SumList MakeSums() {
    SumList sums;
    sums.SetValue(QStringLiteral("CountByPage@"), QStringLiteral("3"));
    sums.SetValue(QStringLiteral("CountByTotal@"), QStringLiteral("7"));
    sums.SetValue(QStringLiteral("SumByPage@金额"), QStringLiteral("12.5"));
    sums.SetValue(QStringLiteral("SumByTotal@金额"), QStringLiteral("30"));
    return sums;
}

// The sum list is shared read-only across cases. The resolver is rebuilt each time. "实收金额" is a
// marked text that still reads as 12.5.
void CheckTable(const std::initializer_list<Case>& cases) {
    const SumList sums = MakeSums();
    for (const Case& c : cases) {
        TableResolver resolver({{QStringLiteral("abc"), QStringLiteral("'hello")},
                                {QStringLiteral("实收金额"), QStringLiteral("'12.5")}});
        EXPECT_EQ(EvalFormula(QString::fromUtf8(c.formula), QString::fromUtf8(c.pic), &sums, &resolver),
                  QString::fromUtf8(c.expected))
            << "formula: " << c.formula << " pic: " << c.pic;
    }
}

// IF treats 'TRUE in any letter case and non-zero numbers as true. "'x" and the text answered for
// abc are false. Only the chosen branch is evaluated, but the skipped branch must still be
// balanced, so "IF(zz(,1,2)" fails. CASE picks the argument at the truncated zero-based index, so
// 2.9 gives 'c'. A negative or non-number index gives the first argument, and an index past the
// end gives an empty text.
TEST(FormulaFunctions, IfAndCase) {
    CheckTable({
        {"IF('TRUE','a','b')", "a"},
        {"if('true','a','b')", "a"},
        {"IF(0,'a','b')", "b"},
        {"IF('x','a','b')", "b"},
        {"IF(abc,1,2)", "2"},
        {"IF(1,'a')", "a"},
        {"IF(0,'a')", ""},
        {"IF(,,)", "#语法"},
        {"IF(zz(,1,2)", "#语法"},
        {"IF(1,'a',1/0+'zz')", "a"},  // only the chosen branch is evaluated
        {"IF(0,'a'+,'b')", "b"},
        {"IF(0,'a,b','c')", "c"},
        {"IF(2>1,IF(0,'x','y'),'z')", "y"},
        {"CASE(1,'a','b','c')", "'b"},
        {"CASE(0,'a','b')", "'a"},
        {"CASE(5,'a')", "'"},
        {"CASE('x','a','b')", "'a"},
        {"CASE(2.9,'a','b','c')", "'c"},
        {"CASE(1,5,7)", "'7"},
        {"CASE(-1,'a','b')", "'a"},
        {"CASE(2147483647,'a')", "'"},
    });
}

// LEVEL counts the limits that the value reaches, stopping at the first one it doesn't reach. For
// LEVEL(75,60,70,80,90), 60 and 70 count and 80 stops, giving 2. ROUND goes half away from zero
// and keeps at most four decimals. Negative places round to the left, so 1250 with -2 gives 1300.
// A picture replaces the five decimals, so "0.0" gives "'2.0".
TEST(FormulaFunctions, LevelMaxMinRound) {
    CheckTable({
        {"LEVEL(60,60,70)", "'1"},
        {"LEVEL(75,60,70,80,90)", "'2"},
        {"LEVEL(5)", "'0"},
        {"LEVEL()", "'0"},
        {"LEVEL('5',1)", "#语法"},
        {"LEVEL(75,60,80,'x')", "'1"},  // limits after the stopping one are not evaluated
        {"LEVEL(75,60,'x')", "#语法"},
        {"MAX()", "'0.00000"},
        {"MAX('3',4)", "#语法"},
        {"MAX(3,-4,7.5)", "'7.50000"},
        {"MIN(3,-4,7.5)", "'-4.00000"},
        {"Max(1,2)", "'2.0", "0.0"},
        {"ROUND(2.5)", "'3.00000"},
        {"ROUND(-2.5)", "'-3.00000"},
        {"ROUND(-0.5)", "'-1.00000"},
        {"ROUND(0.125,2)", "'0.13000"},
        {"ROUND(1.2345,2)", "'1.23000"},
        {"ROUND(1.23456,7)", "'1.23460"},  // at most four decimals
        {"ROUND(1250,-2)", "'1300.00000"},
        {"ROUND(-1250,-2)", "'-1300.00000"},
        {"ROUND(5,-9999)", "'0.00000"},
        {"ROUND(5,-2147483648)", "'0.00000"},
        {"ROUND(12.34,'1')", "'12.00000"},  // a text count of decimals is no integer: 0
        {"ROUND('x')", "#语法"},
        {"ROUND(12.3)", "'12.00", "0.00"},
    });
}

// XIAOJI and LEIJI read the same sums as SumByPage and SumByTotal, and function names ignore
// letter case. A key that is missing, or an absent sum list, gives an empty marked text.
// ResetGroup sets every key of the named group to "0", whatever its letter case, and leaves the
// other groups alone.
TEST(FormulaFunctions, SumsAndCounts) {
    CheckTable({
        {"SumByPage(金额)", "'12.5"},
        {"XIAOJI(金额)", "'12.5"},
        {"SUMBYTOTAL(金额)", "'30"},
        {"leiji(金额)", "'30"},
        {"SUMBYPAGE( 金额 )", "'"},  // the raw argument text is the key
        {"COUNTBYPAGE()", "'3"},
        {"CountByTotal()", "'7"},
        {"SumByPage(金额)", "'12.50", "0.00"},
        {"SumByPage(运费)", "'"},
    });
    TableResolver resolver;
    EXPECT_EQ(EvalFormula(u"SumByPage(金额)", u"", nullptr, &resolver), QStringLiteral("'"));
    SumList sums = MakeSums();
    sums.ResetGroup(u"SUMBYPAGE");
    EXPECT_EQ(sums.Value(u"sumbypage@金额"), QStringLiteral("0"));
    EXPECT_EQ(sums.Value(u"SumByTotal@金额"), QStringLiteral("30"));
}

// SPACER formats a number argument with the picture before splitting it, so 12 becomes "12.0" and
// then "1-2-.-0". SUBSTR counts positions in two-byte units for these Chinese characters, so start
// 3, length 4 covers the second and third. A start of 0 acts like 1.
TEST(FormulaFunctions, SpacerAndSubstr) {
    CheckTable({
        {"SPACER('ABC','-')", "'A-B-C"},
        {"SPACER('中国',' ')", "'中 国"},
        {"SPACER('',' ')", "'"},
        {"SPACER('A',' ')", "'A"},
        {"SPACER('AB','')", "'AB"},
        {"SPACER(12,'-')", "'1-2-.-0", "0.0"},
        {"SUBSTR('abcdef',2,3)", "'bcd"},
        {"SUBSTR('abc',5,2)", "'"},
        {"SUBSTR('abc',0,2)", "'ab"},
        {"SUBSTR('abc',2,-1)", "'"},
        {"SUBSTR('收件人',3,4)", "'件人"},
        {"SUBSTR('收件人',2,2)", "'"},  // both halves cut: no half characters
        {"SUBSTR('a收',1,2)", "'a"},
        {"SUBSTR(abc, 2, 3)", "'ell"},
    });
    TableResolver resolver;
    // A wrong argument count and a non-integer position both throw AppError instead of returning
    // "#语法".
    EXPECT_THROW(EvalFormula(u"SUBSTR('abc',2)", u"", nullptr, &resolver), AppError);
    EXPECT_THROW(EvalFormula(u"SUBSTR('abc',x,1)", u"", nullptr, &resolver), AppError);
    EXPECT_THROW(EvalFormula(u"SUBSTR('abc',1.5,1)", u"", nullptr, &resolver), AppError);
}

// 壹 before 拾 is dropped at the start ("10" gives 拾元整) but kept inside (10010 gives 壹万零壹拾元整). Runs
// of zeros become one 零. A third decimal is written in 厘. Signs, exponents and leading blanks are
// read first.
TEST(ChineseNumerals, SmallToBigAmounts) {
    const struct {
        const char* amount;
        const char* expected;
    } cases[] = {
        {"0", "零整"},
        {"0.5", "零伍角整"},
        {"0.05", "零伍分"},
        {"10", "拾元整"},
        {"12.5", "拾贰元伍角整"},
        {"12.05", "拾贰元零伍分"},
        {"12.50", "拾贰元伍角整"},
        {"101", "壹佰零壹元整"},
        {"1005", "壹仟零伍元整"},
        {"10010", "壹万零壹拾元整"},
        {"105000", "拾万零伍仟元整"},
        {"1000001", "壹佰万零壹元整"},
        {"100000001", "壹亿零壹元整"},
        {"-12.5", "负拾贰元伍角整"},
        {"12.345", "拾贰元叁角肆分伍厘"},
        {"10.5", "拾元零伍角整"},
        {"+12", "拾贰元整"},
        {"1.5E3", "壹仟伍佰元整"},
        {" 7", "柒元整"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmallToBig(QString::fromUtf8(c.amount)), QString::fromUtf8(c.expected)) << c.amount;
    // Only the lower sixteen integer digits are converted.
    EXPECT_TRUE(
        SmallToBig(QStringLiteral("1234567890123456789"))
            .startsWith(QStringLiteral("肆仟伍佰陆拾柒兆捌仟玖佰零壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元")));
    for (const char* bad : {"", "abc", "1,234", "12元"})
        EXPECT_THROW(SmallToBig(QString::fromUtf8(bad)), AppError) << bad;
}

// The marked "'12.5" still converts. 1/3 first becomes 0.33333; the digits past 厘 are written
// without units.
TEST(ChineseNumerals, SmallToBigInFormulas) {
    CheckTable({
        {"SmallToBig(实收金额)", "'拾贰元伍角整"},
        {"SMALLTOBIG(12.5)", "'拾贰元伍角整", "0.00"},
        {"SMALLTOBIG(1/3)", "'零叁角叁分叁厘叁叁"},
    });
    TableResolver resolver;
    // A format that adds grouping makes the text unreadable as a number: an ordinary error.
    EXPECT_THROW(EvalFormula(u"SMALLTOBIG(1234)", u"#,##0", nullptr, &resolver), AppError);
    EXPECT_THROW(EvalFormula(u"SMALLTOBIG('')", u"", nullptr, &resolver), AppError);
}

// Each date digit becomes a numeral, with 0 as 零. Days and months are spoken as numbers, so 12 is
// 壹拾贰. A two-letter field pads a one-digit value with 零 and writes 30 as 零叁拾, while 31 stays 叁拾壹.
// A month or day out of range is written as ERROR in its place. Quotes around the pattern are
// dropped, letter case is ignored, and "/" in the date is accepted.
TEST(ChineseNumerals, DateToChiPatterns) {
    const struct {
        const char* date;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"2008-05-12", "YYYY年MM月DD日", "贰零零捌年零伍月壹拾贰日"},
        {"2008-05-12", "YYYY年M月D日", "贰零零捌年伍月壹拾贰日"},
        {"2008-05-12", "YY-MM-DD", "零捌-零伍-壹拾贰"},
        {"2008-05-12", "MM月DD日", "零伍月壹拾贰日"},
        {"2008-05-12", "'yyyy年mm月dd日'", "贰零零捌年零伍月壹拾贰日"},
        {"2008/05/12", "YYYY.MM.DD", "贰零零捌.零伍.壹拾贰"},
        {"2008-10-20", "YYYY年MM月DD日", "贰零零捌年零壹拾月零贰拾日"},
        {"2008-05-10", "YYYY年M月D日", "贰零零捌年伍月壹拾日"},
        {"2008-05-30", "DD", "零叁拾"},
        {"2008-05-31", "DD", "叁拾壹"},
        {"2008-13-01", "YYYY年MM月DD日", "贰零零捌年ERROR月零壹日"},
        {"2008-05-32", "YYYY年MM月DD日", "贰零零捌年零伍月ERROR日"},
        {"2008-05-12", "YYYYMMDD", "贰零零捌零伍壹拾贰"},
        {"2008-05-12", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateToChi(QString::fromUtf8(c.date), QString::fromUtf8(c.pattern)),
                  QString::fromUtf8(c.expected))
            << c.date << " " << c.pattern;
    }
    // Checks the exact message, which EXPECT_THROW cannot do.
    try {
        DateToChi(QStringLiteral("20080512"), u"YYYY");
        ADD_FAILURE() << "an 8-byte date must fail";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("日期源串长度不对，应为十位长度。"));
    }
    EXPECT_THROW(DateToChi(QStringLiteral("2008-0a-12"), u"YYYY"), AppError);
    EXPECT_THROW(DateToChi(QStringLiteral("20x8-05-12"), u"YYYY"), AppError);
    EXPECT_THROW(DateToChi(QStringLiteral("二〇-05-12"), u"YYYY"), AppError);  // 10 bytes, no digits
    // Inside a formula, the pattern argument is taken as raw unquoted text.
    CheckTable({{"DATETOCHI('2008-05-12',YYYY年MM月DD日)", "'贰零零捌年零伍月壹拾贰日"}});
}

TEST(HeaderValues, LookupFormatsAndMarks) {
    // Entries are "name@value" separated by "|". The value is everything after the first "@", and
    // an entry without "@" defines no name.
    HeaderValues values(QStringLiteral("收件人@张三|运费@12|日期@2008-5-12|运费@99|备注@a@b|空@|坏"));
    const struct {
        const char16_t* name;
        const char16_t* pic;
        const char16_t* expected;
    } cases[] = {
        {u"收件人", u"", u"'张三"},
        {u"收件人", u"0.00", u"'张三"},
        {u"运费", u"", u"'12"},  // the first entry of a name counts
        {u"运费", u" 0.00 ", u"'12.00"},
        {u"运费", u"0%", u"'12%"},  // no percent rule here: "%" is copied
        {u"日期", u"yyyy年mm月dd日", u"'2008年05月12日"},
        {u"备注", u"", u"'a@b"},
        {u"空", u"0.00", u"'"},
    };
    for (const auto& c : cases) {
        // Lookup matches whole names only, so "收件" finds nothing. It trims the picture and applies
        // it when the value reads as a number or date, and it marks every result as text.
        const auto v = values.Lookup(c.name, c.pic);
        ASSERT_TRUE(v.has_value()) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(*v, QString::fromUtf16(c.expected)) << QString::fromUtf16(c.name).toStdString();
    }
    EXPECT_FALSE(values.Lookup(u"坏", u"").has_value());
    EXPECT_FALSE(values.Lookup(u"收件", u"").has_value());

    // Through the resolver, a header value of '12 still multiplies to 24.00000. An unknown name
    // answers itself as a marked text.
    HeaderValuesResolver resolver(values);
    EXPECT_EQ(EvalFormula(u"运费*2", u"", nullptr, &resolver), QStringLiteral("24.00000"));
    EXPECT_EQ(EvalFormula(u"收件人+'先生'", u"", nullptr, &resolver), QStringLiteral("'张三先生"));
    EXPECT_EQ(EvalFormula(u"收件仁", u"", nullptr, &resolver), QStringLiteral("'收件仁"));
}

}  // namespace
}  // namespace tovana::formula
