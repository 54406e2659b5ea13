#pragma once
// The formula language of print templates: every label, grid cell and barcode carries a
// formula such as  收件人姓名 ,  数量*单价  or  SmallToBig(实收金额) . EvalFormula evaluates one;
// the caller supplies the data items through an ItemResolver and the page sums through a
// SumList. Values are the strings described in formula/value.h.
//
// A print engine plugs in like this:
//
//     class TemplateItems : public formula::ItemResolver {
//         QString GetItemValue(QStringView name, QStringView numberFormat) override {
//             ... detail field of the current goods line, system items (页号, ...),
//             ... then formula::HeaderValues::Lookup, else formula::MarkText(name)
//         }
//     };
//     formula::SumList sums;            // "CountByPage@", "SumByPage@金额", ...
//     QString v = formula::EvalFormula(label.formula, label.pic, &sums, &items);
//     v = formula::IsText(v) ? formula::Unmark(v) : formula::FormatNumberText(v, label.pic);
//
// Errors: a syntax error inside the formula never leaves EvalFormula, it becomes the
// result "#语法". A conversion error of SUBSTR, SMALLTOBIG or DATETOCHI is an AppError and
// leaves EvalFormula, so that the caller can stop its print run.
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace tovana::formula {

// Looks up the data items that a formula names. One object per print job (or per CLI run).
class ItemResolver {
  public:
    virtual ~ItemResolver() = default;
    // The value of the data item `name` (already trimmed; case as written in the formula).
    // Texts come back marked ("'张三"), numbers unmarked ("12.5"). `numberFormat` is the
    // number format of the element being printed (empty for grid cells and barcodes); the
    // resolver may format the value with it. The answer is used exactly as returned.
    // An unknown function call such as  Foo(1,2  (without its closing parenthesis) is
    // handed over whole with an empty number format.
    virtual QString GetItemValue(QStringView name, QStringView numberFormat) = 0;
};

// The page and running sums that the page loop keeps while it prints goods lines:
// entries "CountByPage@", "CountByTotal@", "SumByPage@" + label, "SumByTotal@" + label,
// each with a decimal text. Names are compared without regard to (ASCII) case; the order
// of entries is kept.
class SumList {
  public:
    using Entry = std::pair<QString, QString>;

    void Clear() { entries_.clear(); }
    // Replaces the value of the entry with that name, or appends a new entry.
    void SetValue(const QString& name, const QString& value);
    // The entry's value; empty when there is no such entry.
    QString Value(QStringView name) const;
    bool Contains(QStringView name) const { return Find(name) >= 0; }
    // Sets "0" into every entry whose name before its "@" equals `group` (ASCII case
    // ignored), e.g. ResetGroup(u"SumByPage") at the start of each page.
    void ResetGroup(QStringView group);
    const QList<Entry>& Entries() const { return entries_; }

  private:
    qsizetype Find(QStringView name) const;
    QList<Entry> entries_;
};

// What one evaluation passes down into every nested expression and function argument.
struct EvalContext {
    QStringView numberFormat;          // the element's number format ("数字格式"), may be empty
    const SumList* sums = nullptr;     // may be null: the sum functions then find nothing
    ItemResolver* resolver = nullptr;  // null: every data-item name is a syntax error
};

// Evaluates a whole formula: trims it, drops a leading "=", evaluates the expression and
// returns its value. Empty or blank formula: empty string. A syntax error anywhere
// (including a comma at the top level) gives "#语法". AppError passes through.
QString EvalFormula(QStringView formula, QStringView numberFormat, const SumList* sums,
                    ItemResolver* resolver);

// Evaluates the one expression at the start of `text`, up to the first comma outside
// parentheses, and leaves in `text` what follows that comma (empty when there is none).
// Returns the empty string when the text holds nothing to scan. Throws FormulaError on a
// syntax error. Functions take their arguments one by one with it.
QString EvalExpression(QStringView& text, const EvalContext& context);

// Removes the first argument from `text`, up to and including the first comma outside
// quoted literals and parentheses; without such a comma the text becomes empty.
// Throws FormulaError for an unterminated literal or parenthesis.
void SkipArgument(QStringView& text);

}  // namespace tovana::formula
