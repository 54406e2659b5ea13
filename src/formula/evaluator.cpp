/*
 * Evaluates formula text to a string value. Scan cuts one expression, up to the first comma
 * outside a call's parentheses or a literal, into operand, literal and operator tokens.
 * EvalExpression runs an operator-precedence pass over them with an operator stack and a value
 * stack, evaluating each operand through EvalOperand and combining pairs through Apply. Values
 * stay strings throughout, and texts carry a marker that IsText detects. Errors are thrown as
 * FormulaError, which EvalFormula turns into "#" and the message; SumList is a separate list of
 * named values matched without regard to ASCII case.
 */
#include "formula/evaluator.h"

#include <QVarLengthArray>

#include "common/errors.h"
#include "common/gbk.h"
#include "formula/functions.h"
#include "formula/value.h"

namespace tovana::formula {

[[noreturn]] void ThrowSyntax() {
    throw FormulaError(QStringLiteral("语法"));
}

// ---- sum list ---------------------------------------------------------------------------

namespace {

// Only a-z is folded, so any other letter must match exactly.
bool SameNameNoCase(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

qsizetype SumList::Find(QStringView name) const {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (SameNameNoCase(entries_[i].first, name))
            return i;
    }
    return -1;
}

// An existing entry keeps the spelling of its first name; only the value changes.
void SumList::SetValue(const QString& name, const QString& value) {
    const qsizetype i = Find(name);
    if (i >= 0) {
        entries_[i].second = value;
    } else {
        entries_.append({name, value});
    }
}

QString SumList::Value(QStringView name) const {
    const qsizetype i = Find(name);
    return i >= 0 ? entries_[i].second : QString();
}

// Only the part before the first '@' is compared: with group "total", both "TOTAL@page" and
// "Total" are reset to "0", while "totals@x" is not.
void SumList::ResetGroup(QStringView group) {
    for (Entry& e : entries_) {
        const qsizetype at = e.first.indexOf(u'@');
        const QStringView head = at < 0 ? QStringView(e.first) : QStringView(e.first).left(at);
        if (SameNameNoCase(head, group))
            e.second = QStringLiteral("0");
    }
}

// ---- scan -------------------------------------------------------------------------------

namespace {

// The order matters: IsComparison takes every value from Lt on, so comparisons must stay last. * /
// & bind tightest, then + - |, then the comparisons.
enum class Op : unsigned char {
    Bottom,
    LParen,
    RParen,
    End,
    Mul,
    Div,
    And,
    Add,
    Sub,
    Or,
    Lt,
    Gt,
    Eq,
    Le,
    Ge,
    StrictEq,
    Ne,
};

bool IsLevel1(Op op) {
    return op == Op::Mul || op == Op::Div || op == Op::And;
}
bool IsLevel2(Op op) {
    return op == Op::Add || op == Op::Sub || op == Op::Or;
}
bool IsComparison(Op op) {
    return op >= Op::Lt;
}

enum class TokenKind : unsigned char { Operand, Literal, Operator };

struct Token {
    explicit Token(TokenKind k = TokenKind::Operand) : kind(k) {}
    TokenKind kind;
    Op op = Op::End;
    QStringView text;  // operand text (untrimmed) or the literal as value ("'abc")
    QString owned;     // backing store when the text is not one piece of the source
};

// Splits the expression at the start of `text` into tokens and leaves in `text` what follows
// the first comma at nesting level 0.
void Scan(QStringView& text, QVarLengthArray<Token, 16>& tokens) {
    const qsizetype n = text.size();
    qsizetype bufStart = -1;  // start of the operand buffer in `text`
    qsizetype bufEnd = -1;
    QString bufOwned;  // used once a line break had to be left out of the buffer
    bool bufIsOwned = false;

    auto bufEmpty = [&] { return bufIsOwned ? bufOwned.isEmpty() : bufStart < 0; };
    // Consecutive pieces extend one view into the source; a gap left by a skipped line break
    // switches to an owned copy, so "ab\ncd" becomes the operand "abcd".
    auto appendToBuf = [&](qsizetype from, qsizetype to) {
        if (bufIsOwned) {
            bufOwned += text.mid(from, to - from);
        } else if (bufStart < 0) {
            bufStart = from;
            bufEnd = to;
        } else if (bufEnd == from) {
            bufEnd = to;
        } else {
            bufOwned = text.mid(bufStart, bufEnd - bufStart).toString();
            bufOwned += text.mid(from, to - from);
            bufIsOwned = true;
        }
    };
    auto closeBuf = [&] {
        if (bufEmpty())
            return;
        Token t(TokenKind::Operand);
        if (bufIsOwned) {
            t.owned = std::move(bufOwned);
            t.text = t.owned;
        } else {
            t.text = text.mid(bufStart, bufEnd - bufStart);
        }
        tokens.append(std::move(t));
        // Token storage may move when the array grows; owned views are re-pointed below.
        bufStart = bufEnd = -1;
        bufOwned.clear();
        bufIsOwned = false;
    };
    auto addOp = [&](Op op) {
        closeBuf();
        Token t(TokenKind::Operator);
        t.op = op;
        tokens.append(std::move(t));
    };

    qsizetype i = 0;
    bool stoppedAtComma = false;
    while (i < n) {
        const QChar c = text[i];
        switch (c.unicode()) {
            // Line breaks between and inside plain operands are dropped; inside a literal or a
            // call's parentheses they are kept, since the loops below read those.
            case u'\r':
            case u'\n':
                ++i;
                continue;
            // Commas inside a call's parentheses or a literal are consumed by those cases, so one
            // reaching here ends the expression; the break leaves the switch and the check below
            // leaves the loop.
            case u',':
                closeBuf();
                stoppedAtComma = true;
                ++i;
                break;
            case u'&':
                addOp(Op::And);
                ++i;
                continue;
            case u'*':
                addOp(Op::Mul);
                ++i;
                continue;
            case u'/':
                addOp(Op::Div);
                ++i;
                continue;
            case u'+':
                addOp(Op::Add);
                ++i;
                continue;
            case u'-':
                addOp(Op::Sub);
                ++i;
                continue;
            case u'|':
                addOp(Op::Or);
                ++i;
                continue;
            case u')':
                addOp(Op::RParen);
                ++i;
                continue;
            case u'<':
                if (i + 1 < n && text[i + 1] == u'=') {
                    addOp(Op::Le);
                    i += 2;
                } else if (i + 1 < n && text[i + 1] == u'>') {
                    addOp(Op::Ne);
                    i += 2;
                } else {
                    addOp(Op::Lt);
                    ++i;
                }
                continue;
            case u'>':
                if (i + 1 < n && text[i + 1] == u'=') {
                    addOp(Op::Ge);
                    i += 2;
                } else {
                    addOp(Op::Gt);
                    ++i;
                }
                continue;
            case u'=':
                if (i + 1 < n && text[i + 1] == u'=') {
                    addOp(Op::StrictEq);
                    i += 2;
                } else {
                    addOp(Op::Eq);
                    ++i;
                }
                continue;
            case u'(': {
                if (bufEmpty()) {
                    addOp(Op::LParen);
                    ++i;
                    continue;
                }
                // A function call: the "(" and everything up to the matching ")" join the
                // operand; quoted literals are not recognised here.
                int depth = 1;
                qsizetype j = i + 1;
                for (; j < n; ++j) {
                    if (text[j] == u'(') {
                        ++depth;
                    } else if (text[j] == u')') {
                        if (--depth == 0)
                            break;
                    }
                }
                if (j >= n)
                    ThrowSyntax();
                // The operand holds the name, "(" and the arguments but not the closing ")":
                // "SUM(1,2)" becomes "SUM(1,2", which EvalOperand splits at its first "(".
                appendToBuf(i, j);
                closeBuf();
                i = j + 1;
                continue;
            }
            case u'\'': {
                // A literal straight after operand text, as in "ab'c'", is a syntax error.
                if (!bufEmpty())
                    ThrowSyntax();
                // The literal runs to the next single apostrophe; two in a row stand for one.
                const qsizetype open = i;
                qsizetype j = i + 1;
                bool doubled = false;
                for (;;) {
                    if (j >= n)
                        ThrowSyntax();
                    if (text[j] == u'\'') {
                        if (j + 1 < n && text[j + 1] == u'\'') {
                            doubled = true;
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    ++j;
                }
                Token t(TokenKind::Literal);
                // After a doubled apostrophe the text is rebuilt with the marker and each pair
                // collapsed, so 'it''s' gives the marked text it's; otherwise the token views the
                // source from the opening apostrophe to just before the closing one.
                if (doubled) {
                    t.owned.reserve(j - open);
                    t.owned += kTextMarker;
                    for (qsizetype k = open + 1; k < j; ++k) {
                        t.owned += text[k];
                        if (text[k] == u'\'')
                            ++k;  // the second of a doubled pair
                    }
                } else {
                    t.text = text.mid(open, j - open);
                }
                tokens.append(std::move(t));
                i = j + 1;
                continue;
            }
            default:
                appendToBuf(i, i + 1);
                ++i;
                continue;
        }
        if (stoppedAtComma)
            break;
    }
    closeBuf();
    // Owned strings moved with their tokens; point the views at their final place.
    for (Token& t : tokens) {
        if (!t.owned.isNull())
            t.text = t.owned;
    }
    // The rest after the comma, or an empty view when the scan ran to the end; EvalFormula treats
    // a non-empty rest as an error.
    text = stoppedAtComma ? text.mid(i) : QStringView();
}

// ---- evaluation -------------------------------------------------------------------------

bool TruthForLogic(const QString& value) {
    // Only the text TRUE in any ASCII case is true, a number is true when non-zero, and anything
    // else, such as "abc", is false.
    if (IsText(value))
        return EqualsAsciiNoCase(value, QLatin1StringView("'TRUE"));
    const auto x = ParseNumber(value);
    return x && *x != 0.0L;
}

long double NumberOrSyntax(QStringView value) {
    const auto x = ParseNumber(value);
    if (!x)
        ThrowSyntax();
    return *x;
}

bool Compare(Op op, int order) {
    switch (op) {
        case Op::Lt:
            return order < 0;
        case Op::Gt:
            return order > 0;
        case Op::Le:
            return order <= 0;
        case Op::Ge:
            return order >= 0;
        case Op::Ne:
            return order != 0;
        default:
            return order == 0;
    }
}

// Byte order of the two marked strings in GBK (the code-page order of the texts).
int CompareGbk(const QString& a, const QString& b) {
    bool ascii = true;
    for (QChar c : a)
        ascii = ascii && c.unicode() < 0x80;
    for (QChar c : b)
        ascii = ascii && c.unicode() < 0x80;
    // For ASCII both orders agree, so the GBK encoding is skipped.
    if (ascii)
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
    const QByteArray x = ToGbk(a);
    const QByteArray y = ToGbk(b);
    // Bytes compare as unsigned; when one text is a prefix of the other, the shorter sorts first.
    const int r = memcmp(x.constData(), y.constData(), static_cast<size_t>(qMin(x.size(), y.size())));
    if (r != 0)
        return r;
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    // Characters GBK cannot hold all became "?": tell such texts apart by their characters.
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
}

// Appends to a text in place: a chain "a"+"b"+"c"+... grows one buffer instead of copying
// the whole left side at every step. A result longer than any printable text is refused.
void AppendText(QString& left, QStringView tail) {
    if (left.size() + tail.size() > kMaxTextLength)
        ThrowSyntax();
    left += tail;
}

// `left` op `right`; the result replaces `left`.
void Apply(Op op, QString& left, const QString& right) {
    // Both sides were already evaluated; & and | only combine truth values, e.g. 0 | 'TRUE gives
    // true.
    if (op == Op::And || op == Op::Or) {
        const bool t = TruthForLogic(left);
        if (op == Op::And)
            left = TruthValue(t ? TruthForLogic(right) : false);
        else
            left = TruthValue(t ? true : TruthForLogic(right));
        return;
    }
    if (IsText(left) && IsText(right)) {
        switch (op) {
            case Op::Add:
                // The right side's marker is dropped: "'ab" + "'cd" gives "'abcd".
                AppendText(left, QStringView(right).mid(1));
                return;
            case Op::Sub:
                // Subtracting an empty text (only the marker) leaves the left unchanged; otherwise
                // the texts are joined with "-".
                if (right.size() == 1)
                    return;
                AppendText(left, u"-");
                AppendText(left, QStringView(right).mid(1));
                return;
            case Op::Eq:
                // Text = is a prefix test: 'abc = 'ab is true, 'ab = 'abc is false; == compares
                // whole texts.
                left = TruthValue(QStringView(left).mid(1).startsWith(QStringView(right).mid(1)));
                return;
            case Op::Lt:
            case Op::Gt:
            case Op::Le:
            case Op::Ge:
            case Op::Ne:
            case Op::StrictEq:
                left = TruthValue(Compare(op, CompareGbk(left, right)));
                return;
            default:
                break;  // * and / compute on the unmarked texts below
        }
    }
    // Reached for * and / on texts and whenever one side is not text; both sides are read as
    // numbers without the marker, and a side that is no number is a syntax error.
    const long double l = NumberOrSyntax(UnmarkView(left));
    const long double r = NumberOrSyntax(UnmarkView(right));
    switch (op) {
        case Op::Add:
            left = WriteComputed(l + r);
            return;
        case Op::Sub:
            left = WriteComputed(l - r);
            return;
        case Op::Mul:
            left = WriteComputed(l * r);
            return;
        case Op::Div:
            // Division by zero gives 0 instead of an error.
            left = r == 0.0L ? QStringLiteral("0") : WriteComputed(l / r);
            return;
        default:
            left = TruthValue(Compare(op, l < r ? -1 : (l > r ? 1 : 0)));
            return;
    }
}

constexpr int kMaxCallDepth = 100;
thread_local int callDepth = 0;

QString EvalOperand(QStringView raw, bool literal, const EvalContext& context) {
    const QStringView text = TrimBlanks(raw);
    // Literals and marked texts come back trimmed but otherwise as written.
    if (literal || IsText(text))
        return text.toString();
    const qsizetype paren = text.indexOf(u'(');
    if (paren < 0) {
        if (EqualsAsciiNoCase(text, QLatin1StringView("TRUE")))
            return TruthValue(true);
        if (EqualsAsciiNoCase(text, QLatin1StringView("FALSE")))
            return TruthValue(false);
        // A number comes back as written, so "012" stays "012" until an operator computes with it.
        if (ParseNumber(text))
            return text.toString();
        if (!context.resolver)
            ThrowSyntax();
        // Any other word is an item; without a resolver it is a syntax error.
        return context.resolver->GetItemValue(text, context.numberFormat);
    }
    // Each nested call costs stack; templates come from outside (template files), so the
    // depth is bounded and a deeper formula is a syntax error instead of a crash.
    struct DepthGuard {
        DepthGuard() {
            if (++callDepth > kMaxCallDepth) {
                --callDepth;
                // The counter is restored before throwing, because the destructor does not run for
                // an object whose constructor threw. callDepth is per thread and counts the calls
                // still running on it.
                ThrowSyntax();
            }
        }
        ~DepthGuard() { --callDepth; }
    } guard;
    QString result;
    // The name is what precedes the first "(" and the argument text what follows it, without the
    // closing ")" that Scan left out.
    if (RunFunction(text.left(paren), text.mid(paren + 1), context, &result))
        return result;
    if (!context.resolver)
        ThrowSyntax();
    // A name RunFunction does not take is resolved as an item with its whole text and no number
    // format, and the value is marked as text.
    return MarkOnce(context.resolver->GetItemValue(text, QStringView()));
}

struct StackEntry {
    Op op;
    bool followed;  // an operand (or group) has followed this entry since it was pushed
};

}  // namespace

QString EvalExpression(QStringView& text, const EvalContext& context) {
    QVarLengthArray<Token, 16> tokens;
    Scan(text, tokens);
    if (tokens.isEmpty())
        return QString();

    QVarLengthArray<StackEntry, 16> ops;
    QVarLengthArray<QString, 8> values;
    // The bottom entry stands for the start of the expression; a value directly after it sets its
    // followed flag.
    ops.append({Op::Bottom, false});

    auto reduce = [&] {
        StackEntry top = ops.back();
        if (!top.followed)
            ThrowSyntax();
        StackEntry& below = ops[ops.size() - 2];
        // A binary reduction: the entry below already has its left operand, so the right value is
        // popped and applied into the left one in place.
        if (below.followed) {
            if (values.size() < 2)
                ThrowSyntax();
            QString right = std::move(values.back());
            values.removeLast();
            Apply(top.op, values.back(), right);
        } else {
            // Otherwise this is a unary + or -, allowed only at the start or right after "(": "-5"
            // computes 0 - 5, while "2*-3" is a syntax error and needs "2*(-3)". A text value is
            // left as it is.
            if ((below.op != Op::Bottom && below.op != Op::LParen) ||
                (top.op != Op::Add && top.op != Op::Sub))
                ThrowSyntax();
            if (values.isEmpty())
                ThrowSyntax();
            QString& v = values.back();
            if (!IsText(v)) {
                QString result = QStringLiteral("0");
                Apply(top.op, result, v);
                v = std::move(result);
            }
            below.followed = true;
        }
        ops.removeLast();
    };

    // Handles an operator, "(", ")" or the end; returns true when the end finished.
    auto handle = [&](Op op) -> bool {
        for (;;) {
            StackEntry& top = ops.back();
            bool push = false;
            // The top entry is reduced unless the new operator binds tighter or is "(", which
            // makes equal levels left-associative: in "8-3-2" the second "-" first reduces 8-3 to
            // 5, giving 3. Comparisons chain the same way, "1<2<3" being (1<2)<3.
            if (IsLevel1(top.op)) {
                push = op == Op::LParen;
            } else if (IsLevel2(top.op)) {
                push = IsLevel1(op) || op == Op::LParen;
            } else if (IsComparison(top.op)) {
                push = IsLevel1(op) || IsLevel2(op) || op == Op::LParen;
            } else if (top.op == Op::LParen) {
                // A ")" reduces down to its "(" and then stands as one value for the entry below.
                if (op == Op::RParen) {
                    // An empty group "()" leaves no value to close over.
                    if (!top.followed)
                        ThrowSyntax();
                    StackEntry& below = ops[ops.size() - 2];
                    // "(1)(2)" fails here because the bottom already holds (1).
                    if (below.followed)
                        ThrowSyntax();
                    below.followed = true;
                    ops.removeLast();
                    return false;
                }
                if (op == Op::End)
                    ThrowSyntax();
                push = true;
            } else {  // bottom
                // At the bottom the end finishes, and a ")" has no "(" to match.
                if (op == Op::End)
                    return true;
                if (op == Op::RParen)
                    ThrowSyntax();
                push = true;
            }
            if (push) {
                ops.append({op, false});
                return false;
            }
            reduce();
        }
    };

    for (const Token& t : tokens) {
        if (t.kind == TokenKind::Operator) {
            handle(t.op);
            continue;
        }
        StackEntry& top = ops.back();
        // Two values with no operator between them, as in "(1)2", are a syntax error.
        if (top.followed)
            ThrowSyntax();
        top.followed = true;
        // Operands are evaluated as they arrive, left to right, so every call in the expression
        // runs, including those on both sides of & and |.
        values.append(EvalOperand(t.text, t.kind == TokenKind::Literal, context));
    }
    handle(Op::End);
    // A well-formed expression leaves exactly the result and the bottom entry.
    if (values.size() != 1 || ops.size() != 1)
        ThrowSyntax();
    return std::move(values.front());
}

// Moves `text` past one argument to just after the next comma outside apostrophes and parentheses,
// or to an empty view when there is none. A ")" with no open "(" is passed over, and an open quote
// or parenthesis at the end is a syntax error. Each apostrophe toggles quoting, so a doubled pair
// inside a literal toggles twice and leaves it quoted.
void SkipArgument(QStringView& text) {
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth > 0)
                --depth;
        } else if (c == u',' && depth == 0) {
            text = text.mid(i + 1);
            return;
        }
    }
    if (quoted || depth > 0)
        ThrowSyntax();
    text = QStringView();
}

QString EvalFormula(QStringView formula, QStringView numberFormat, const SumList* sums,
                    ItemResolver* resolver) {
    QStringView text = TrimBlanks(formula);
    // One leading "=" is optional, so "=1+2" and "1+2" evaluate alike; a blank formula gives a
    // null string without evaluation.
    if (text.startsWith(u'='))
        text = text.mid(1);
    if (TrimBlanks(text).isEmpty())
        return QString();
    const EvalContext context{numberFormat, sums, resolver};
    // A comma at the top level is an error also when nothing follows it ("1,"): a final comma
    // can only be where the scan stopped, since a literal or call around it would be open.
    const bool endsWithComma = text.endsWith(u',');
    try {
        QString value = EvalExpression(text, context);
        // Anything left after a top-level comma makes the formula an error, so a formula holds one
        // expression.
        if (!text.isEmpty() || endsWithComma)
            ThrowSyntax();
        return value;
    } catch (const FormulaError& e) {
        // The result is "#" and the message, so a syntax error reads "#语法".
        return u'#' + e.message();
    }
}

}  // namespace tovana::formula
