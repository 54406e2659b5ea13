/*
 * Implements the built-in functions of the formula language behind RunFunction, which picks one by
 * its name with ASCII case ignored. Each function gets the raw text after its "(" and consumes it
 * one argument at a time. EvalExpression evaluates up to the next top-level comma and shortens the
 * view; SkipArgument drops an argument without evaluating it. Most results come back marked as
 * text, and numeric results first go through FormatNumberText with the element's number format.
 * Malformed input raises a syntax error through ThrowSyntax, while SUBSTR's bad position texts
 * raise AppError.
 */
#include "formula/functions.h"

#include <cmath>

#include "common/errors.h"
#include "common/gbk.h"
#include "formula/chinese_numerals.h"
#include "formula/number_format.h"
#include "formula/value.h"

namespace tovana::formula {

// The offending text is quoted into the message as written, so SUBSTR(x,a,2) reports 'a'.
void ThrowNotInteger(QStringView text) {
    throw AppError(QStringLiteral("'%1'不是有效的整数。").arg(text));
}

void ThrowNotNumber(QStringView text) {
    throw AppError(QStringLiteral("'%1'不是有效的数值。").arg(text));
}

namespace {

// Evaluates and consumes the next argument; a value that ParseNumber rejects is a syntax error,
// not an AppError.
long double NumberArgument(QStringView& args, const EvalContext& context) {
    const QString v = EvalExpression(args, context);
    const auto x = ParseNumber(v);
    if (!x)
        ThrowSyntax();
    return *x;
}

// A text condition is true only when it equals TRUE (ASCII case ignored), and a number is true
// only when nonzero. A false condition skips the then-branch unevaluated, so only the chosen
// branch is ever evaluated. IF(0,a) with no else branch evaluates the empty remainder.
QString If(QStringView args, const EvalContext& context) {
    const QString condition = EvalExpression(args, context);
    bool truth = false;
    if (IsText(condition)) {
        truth = EqualsAsciiNoCase(condition, QLatin1StringView("'TRUE"));
    } else {
        const auto x = ParseNumber(condition);
        if (!x)
            ThrowSyntax();
        truth = *x != 0.0L;
    }
    if (!truth)
        SkipArgument(args);
    // The chosen branch comes back unmarked, unlike the other functions' marked results.
    return Unmark(EvalExpression(args, context));
}

// The first argument is a zero-based index, and a missing or negative one counts as 0.
// CASE(2,a,b,c) skips a and b and gives c. An index past the last choice empties args, so the
// empty remainder is evaluated.
QString Case(QStringView args, const EvalContext& context) {
    const int n = IntegerPartOf(EvalExpression(args, context)).value_or(0);
    for (int i = 0; i < n && !args.isEmpty(); ++i)
        SkipArgument(args);
    return MarkOnce(EvalExpression(args, context));
}

// Counts the arguments after the first that do not exceed it, stopping at the first one that does.
// LEVEL(5,1,3,7,2) counts 1 and 3, breaks at 7 and gives "0" plus 2, i.e. "2". Arguments after the
// break are never evaluated.
QString Level(QStringView args, const EvalContext& context) {
    int count = 0;
    if (!args.isEmpty()) {
        const long double v = NumberArgument(args, context);
        while (!args.isEmpty()) {
            if (NumberArgument(args, context) > v)
                break;
            ++count;
        }
    }
    return MarkText(QString::number(count));
}

// With no arguments the result is 0; otherwise the first argument seeds the result, and every
// argument must be a number.
QString MaxMin(QStringView args, const EvalContext& context, bool max) {
    long double result = 0.0L;
    bool first = true;
    while (!args.isEmpty()) {
        const long double x = NumberArgument(args, context);
        if (first || (max ? x > result : x < result))
            result = x;
        first = false;
    }
    return MarkText(FormatNumberText(WriteComputed(result), context.numberFormat));
}

// t is raised by one for a fraction of at least one half and lowered by one for one of at
// most minus one half: rounding half away from zero.
long double RoundHalfAway(long double v) {
    long double t = truncl(v);
    const long double f = v - t;
    if (f >= 0.5L)
        t += 1.0L;
    if (f <= -0.5L)
        t -= 1.0L;
    return t;
}

// The second argument is the number of decimals and defaults to 0. With a negative count the value
// is rounded to a multiple of a power of ten: ROUND(1250,-2) gives 12.5 rounded to 13, times 100,
// which is 1300.
QString Round(QStringView args, const EvalContext& context) {
    const long double v = NumberArgument(args, context);
    int d = 0;
    if (!args.isEmpty())
        d = IntegerPartOf(EvalExpression(args, context)).value_or(0);
    long double result = 0.0L;
    if (d < 0) {
        const long double scale = powl(10.0L, -static_cast<long double>(d));
        // Beyond the extended range every value rounds to a multiple of zero size: 0.
        result = std::isfinite(scale) ? RoundHalfAway(v / scale) * scale : 0.0L;
    } else {
        // Decimals are capped at 4. The whole part is split off so that only the fraction is
        // scaled: ROUND(-2.5) keeps -2 and rounds -0.5 to -1, giving -3.
        const long double scale = powl(10.0L, static_cast<long double>(qMin(d, 4)));
        const long double whole = truncl(v);
        result = whole + RoundHalfAway((v - whole) * scale) / scale;
    }
    return MarkText(FormatNumberText(WriteComputed(result), context.numberFormat));
}

// The argument text is used unevaluated as the label. SUMBYPAGE(金额) reads "SumByPage@金额". The
// upper-case COUNT keys still find "CountByPage@" because SumList ignores ASCII case. A null sum
// list or a missing entry gives an empty value to format.
QString SumEntry(QLatin1StringView key, QStringView args, const EvalContext& context) {
    QString name = key;
    name += u'@';
    name += args;
    const QString value = context.sums ? context.sums->Value(name) : QString();
    return MarkText(FormatNumberText(value, context.numberFormat));
}

// The separator is the rest of the argument text with its first and last character cut off, e.g.
// the quotes of a literal. So SPACER(123,'-') gives "1-2-3".
QString Spacer(QStringView args, const EvalContext& context) {
    const QString value = FormatNumberText(Unmark(EvalExpression(args, context)), context.numberFormat);
    const QStringView separator = args.size() >= 2 ? args.mid(1, args.size() - 2) : QStringView();
    // Nested SPACER calls multiply the length; a result beyond any printable text is refused
    // as a syntax error rather than exhausting memory.
    if (static_cast<double>(value.size()) * static_cast<double>(separator.size() + 1) >
        static_cast<double>(kMaxTextLength))
        ThrowSyntax();
    // A surrogate pair is copied as one character, so no separator ever splits it.
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i > 0)
            out += separator;
        out += value[i];
        if (value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate())
            out += value[++i];
    }
    return MarkText(out);
}

// Positions and lengths count bytes of the GBK form, so a Chinese character takes two.
// A character cut by either end of the byte range is left out rather than printed as
// half a character.
QString Substr(QStringView args, const EvalContext& context) {
    const QString value = Unmark(EvalExpression(args, context));
    const qsizetype comma = args.indexOf(u',');
    const QStringView startText = comma < 0 ? args : args.left(comma);
    const QStringView lengthText = comma < 0 ? QStringView() : args.mid(comma + 1);
    const auto start = ParseIntLiteral(startText);
    if (!start)
        ThrowNotInteger(startText);
    const auto length = ParseIntLiteral(lengthText);
    if (!length)
        ThrowNotInteger(lengthText);
    // A start below 1 counts as 1. The last position is computed in 64 bits, so a huge length
    // cannot overflow. A length of 0 or less puts last before first and yields an empty text.
    const qint64 first = qMax(*start, 1);
    const qint64 last = first + static_cast<qint64>(*length) - 1;  // inclusive byte position
    QString out;
    qint64 position = 1;
    // Example with the value "a中b": SUBSTR(x,2,2) spans bytes 2..3 and gives "中". SUBSTR(x,3,2)
    // spans bytes 3..4 and gives "b", because 中 starts at byte 2 and is cut by the range.
    for (qsizetype i = 0; i < value.size() && position <= last;) {
        qsizetype units = 1;
        if (value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate())
            units = 2;
        const QString ch = value.mid(i, units);
        const int width = value[i].unicode() < 0x80 ? 1 : GbkLength(ch);
        if (position >= first && position + width - 1 <= last)
            out += ch;
        position += width;
        i += units;
    }
    return MarkText(out);
}

// The value is formatted with the number format before conversion, so SmallToBig sees it already
// shaped by that format.
QString SmallToBigFunction(QStringView args, const EvalContext& context) {
    const QString value = FormatNumberText(Unmark(EvalExpression(args, context)), context.numberFormat);
    return MarkText(SmallToBig(value));
}

// The argument text after the date is handed to DateToChi unevaluated.
QString DateToChiFunction(QStringView args, const EvalContext& context) {
    const QString date = Unmark(EvalExpression(args, context));
    return MarkText(DateToChi(date, args));
}

}  // namespace

// Names of length 2 or 3 are settled in the switch. No name in the chain below has those lengths.
bool RunFunction(QStringView name, QStringView args, const EvalContext& context, QString* result) {
    auto is = [&](const char* word) { return EqualsAsciiNoCase(name, QLatin1StringView(word)); };
    switch (name.size()) {
        case 2:
            if (is("IF")) {
                *result = If(args, context);
                return true;
            }
            return false;
        case 3:
            if (is("MAX")) {
                *result = MaxMin(args, context, true);
                return true;
            }
            if (is("MIN")) {
                *result = MaxMin(args, context, false);
                return true;
            }
            return false;
        default:
            break;
    }
    // XIAOJI and LEIJI are aliases of SUMBYPAGE and SUMBYTOTAL.
    if (is("CASE")) {
        *result = Case(args, context);
    } else if (is("LEVEL")) {
        *result = Level(args, context);
    } else if (is("ROUND")) {
        *result = Round(args, context);
    } else if (is("SMALLTOBIG")) {
        *result = SmallToBigFunction(args, context);
    } else if (is("SUMBYPAGE") || is("XIAOJI")) {
        *result = SumEntry(QLatin1StringView("SumByPage"), args, context);
    } else if (is("SUMBYTOTAL") || is("LEIJI")) {
        *result = SumEntry(QLatin1StringView("SumByTotal"), args, context);
    } else if (is("COUNTBYPAGE")) {
        *result = SumEntry(QLatin1StringView("COUNTBYPAGE"), args, context);
    } else if (is("COUNTBYTOTAL")) {
        *result = SumEntry(QLatin1StringView("COUNTBYTOTAL"), args, context);
    } else if (is("SPACER")) {
        *result = Spacer(args, context);
    } else if (is("SUBSTR")) {
        *result = Substr(args, context);
    } else if (is("DATETOCHI")) {
        *result = DateToChiFunction(args, context);
    } else {
        // A false return lets the evaluator hand the whole call to the item resolver.
        return false;
    }
    return true;
}

}  // namespace tovana::formula
