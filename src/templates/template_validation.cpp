/*
 * Collects every problem that would stop a template from being saved as a readable message, rather
 * than stopping at the first one. A Checker accumulates messages, and one Check overload per
 * element kind runs length, range, trim, font, position and size tests on that element's fields.
 * Each message is labelled with a description built from the element's own text. TemplateProblems
 * adds template-level checks, sends each element to its overload and reports grid names repeated
 * regardless of case. ValidateTemplate turns the first collected message into an AppError.
 */
#include "templates/template_validation.h"

#include <QRegularExpression>

#include <type_traits>

#include "common/errors.h"

namespace tovana::templates {

namespace {

// Column sizes of ppvchfmt.
constexpr int kCodeLength = 50;
constexpr int kNameLength = 50;   // FCtrlName, FFntName, FTtlFntName
constexpr int kTextLength = 255;  // FCaption, FFml, FSuffix
constexpr int kPicLength = 50;
constexpr int kAuxCapLength = 200;
// Bounds of a 16-bit signed integer, used for a font height.
constexpr int kSmallIntMin = -32768, kSmallIntMax = 32767;

// No method stops or throws, so one run collects every failure in element order, and one field can
// add several messages (a font name that is both too long and padded adds two).
class Checker {
  public:
    QStringList problems;

    // QString::size counts UTF-16 code units, so a character outside the BMP counts as two against
    // max.
    void Length(const QString& what, const QString& field, const QString& value, int max) {
        if (value.size() > max)
            problems << QStringLiteral("%1的%2超过%3个字符。").arg(what, field).arg(max);
    }
    // Both bounds are inclusive: with low 0 and high 2, the values 0, 1 and 2 pass.
    void Range(const QString& what, const QString& field, int value, int low, int high) {
        if (value < low || value > high)
            problems << QStringLiteral("%1的%2应在%3到%4之间。").arg(what, field).arg(low).arg(high);
    }
    // Any leading or trailing whitespace fails, including tabs and newlines; an empty value
    // passes.
    void Trimmed(const QString& what, const QString& field, const QString& value) {
        if (value != value.trimmed())
            problems << QStringLiteral("%1的%2前后不能有空格。").arg(what, field);
    }
    // The two numeric checks append 大小 or 样式 to the field label, so each message names the part
    // that failed.
    void Font(const QString& what, const QString& field, const FontSpec& f) {
        Length(what, field, f.name, kNameLength);
        Trimmed(what, field, f.name);
        Range(what, field + QStringLiteral("大小"), f.height, kSmallIntMin, kSmallIntMax);
        Range(what, field + QStringLiteral("样式"), f.style, 0, 15);
    }
    // Only negative coordinates are refused; zero passes, and no upper bound against the paper is
    // checked.
    void Position(const QString& what, int left, int top) {
        if (left < 0 || top < 0)
            problems << QStringLiteral("%1的位置不能在纸张左上角之外。").arg(what);
    }
    void Size(const QString& what, int width, int height) {
        if (width < 0 || height < 0)
            problems << QStringLiteral("%1的宽度和高度不能为负数。").arg(what);
    }
};

// Gives the kind alone when text is empty, otherwise the kind followed by the text in Chinese
// quotes: kind 图片 with file a.png gives 图片“a.png”.
QString Described(const QString& kind, const QString& text) {
    return text.isEmpty() ? kind : QStringLiteral("%1“%2”").arg(kind, text);
}

void Check(Checker& c, const TextLabel& l) {
    // The label is named by prefix, source and suffix joined, so a label with none of them is
    // named only by its kind.
    const QString what = Described(QStringLiteral("文本标签"), l.prefix + l.fml + l.suffix);
    c.Length(what, QStringLiteral("前缀文本"), l.prefix, kTextLength);
    c.Length(what, QStringLiteral("数据来源"), l.fml, kTextLength);
    c.Length(what, QStringLiteral("后缀文本"), l.suffix, kTextLength);
    c.Length(what, QStringLiteral("数字格式"), l.pic, kPicLength);
    c.Font(what, QStringLiteral("字体"), l.font);
    c.Range(what, QStringLiteral("水平对齐"), l.alignment, 0, 2);
    c.Range(what, QStringLiteral("垂直对齐"), l.layout, 0, 2);
    c.Position(what, l.left, l.top);
    c.Size(what, l.width, l.height);
}

void Check(Checker& c, const Barcode& b) {
    const QString what = Described(QStringLiteral("条形码"), b.fml);
    c.Length(what, QStringLiteral("数据来源"), b.fml, kTextLength);
    c.Font(what, QStringLiteral("字体"), b.font);
    // The upper bound is kQrCode, so it is the highest accepted type code.
    c.Range(what, QStringLiteral("类型"), b.barCodeType, 0, kQrCode);
    // The error-correction level is checked only for QR codes; for other types qrLevel may hold
    // any value.
    if (b.IsQrCode())
        c.Range(what, QStringLiteral("纠错级别"), b.qrLevel, kQrLevelL, kQrLevelH);
    c.Position(what, b.left, b.top);
    c.Size(what, b.width, b.height);
}

void Check(Checker& c, const Picture& p) {
    const QString what = Described(QStringLiteral("图片"), p.fileName);
    c.Length(what, QStringLiteral("文件名"), p.fileName, kTextLength);
    c.Position(what, p.left, p.top);
    c.Size(what, p.width, p.height);
}

void Check(Checker& c, const DataGrid& g) {
    const QString what = Described(QStringLiteral("数据表格"), g.name);
    // This message quotes the raw name rather than the description; an empty name fails the
    // pattern and shows as empty quotes.
    if (!IsValidGridName(g.name))
        c.problems << QStringLiteral("“%1”不是有效的组件名称。").arg(g.name);
    c.Length(what, QStringLiteral("名称"), g.name, kNameLength);
    c.Font(what, QStringLiteral("字体"), g.font);
    c.Font(what, QStringLiteral("标题字体"), g.titleFont);
    c.Position(what, g.left, g.top);
    for (qsizetype i = 0; i < g.columns.size(); ++i) {
        const GridColumn& col = g.columns[i];
        // Columns are numbered from 1 in messages, so the first column is 第1栏.
        const QString cw = QStringLiteral("%1第%2栏").arg(what).arg(i + 1);
        c.Range(cw, QStringLiteral("栏目类型"), col.clmFlag, 0, 3);
        c.Range(cw, QStringLiteral("标题对齐"), col.capAlign, 0, 2);
        c.Range(cw, QStringLiteral("对齐方式"), col.align, 0, 2);
        c.Length(cw, QStringLiteral("上标题"), col.auxCap, kAuxCapLength);
        c.Trimmed(cw, QStringLiteral("上标题"), col.auxCap);
        c.Length(cw, QStringLiteral("标题"), col.caption, kTextLength);
        c.Length(cw, QStringLiteral("数据来源"), col.fml, kTextLength);
        c.Length(cw, QStringLiteral("数字格式"), col.pic, kPicLength);
    }
}

}  // namespace

bool IsValidGridName(const QString& name) {
    // The pattern is anchored at both ends and built once. "_a1" passes; "1a", "" and any
    // non-ASCII letter fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QStringList TemplateProblems(const Template& tpl) {
    Checker c;
    // An empty code and one that is too long both give the same message.
    if (tpl.code.isEmpty() || tpl.code.size() > kCodeLength)
        c.problems << QStringLiteral("模板代码应为1到%1个字符。").arg(kCodeLength);
    if (tpl.copiesPerPage < 1)
        c.problems << QStringLiteral("每页输出份数至少为1。");
    QStringList gridNames;
    for (const Element& e : tpl.elements) {
        // The generic lambda picks the Check overload for the alternative held, so every element
        // kind needs an overload for this to compile.
        std::visit([&c](const auto& el) { Check(c, el); }, e);
        // Each name is compared, ignoring case, with the grids seen before it, so "Grid" after
        // "grid" is reported. The first occurrence is never flagged, and a third copy is reported
        // again.
        if (const auto* g = std::get_if<DataGrid>(&e)) {
            if (gridNames.contains(g->name, Qt::CaseInsensitive))
                c.problems << QStringLiteral("已经存在名为“%1”的组件。").arg(g->name);
            gridNames << g->name;
        }
    }
    return c.problems;
}

void ValidateTemplate(const Template& tpl) {
    // Returns normally only when there are no problems; otherwise only the first message reaches
    // the AppError.
    const QStringList problems = TemplateProblems(tpl);
    if (!problems.isEmpty())
        throw AppError(problems.first());
}

}  // namespace tovana::templates
