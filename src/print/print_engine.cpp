#include "print/print_engine.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>
#include <optional>

#include "common/datetime_format.h"
#include "common/errors.h"
#include "formula/number_format.h"
#include "formula/value.h"
#include "print/barcode.h"
#include "print/box_text.h"
#include "print/fonts.h"
#include "print/paper_settings.h"

namespace tovana::print {

using namespace templates;

namespace {

QRect RectLTRB(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

QRect Inset(const QRect& r) {
    return RectLTRB(r.left() + 5, r.top() + 1, r.left() + r.width() - 5, r.top() + r.height() - 1);
}

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// Width available to a text of `designWidth` pixels inside its 5-pixel insets, in text
// units; measured at the design resolution so that every device breaks the same lines.
double LayoutWidth(double designWidth) {
    return std::max(1.0, (designWidth - 10.0) * kTextUnitsPerInch / kDesignDpi);
}

QString SumText(double v) {
    return QString::number(v, 'g', 15);
}

bool ActsAsGroupStart(int kind, bool groupOpen) {
    return kind == kGroupStart || (kind == kGroupMember && !groupOpen);
}

}  // namespace

PrintEngine::PrintEngine(Template tpl, const QString& organisation, const QString& namedValues,
                         DetailData* data, const QString& keyColumn)
    : tpl_(std::move(tpl)), organisation_(organisation), data_(data), keyColumn_(keyColumn.trimmed()) {
    // Header items: the names of the named values, in order.
    QString values = namedValues.trimmed();
    if (values.startsWith(u'|'))
        values.remove(0, 1);
    QStringList names;
    if (!values.isEmpty())
        for (const QString& entry : values.split(u'|'))
            names << entry.section(u'@', 0, 0);
    tpl_.headerItems = names.join(u';');
    headerValues_ = formula::HeaderValues(values);
    QStringList labels;
    if (data_)
        for (const DetailField& f : data_->fields())
            if (f.visible)
                labels << f.label;
    tpl_.detailItems = labels.join(u';');
    tpl_.copiesPerPage = std::max(1, tpl_.copiesPerPage);
    row_ = data_ && data_->rowCount() > 0 ? 0 : -1;
    designed_ = tpl_.elements;
}

QString PrintEngine::GetItemValue(QStringView nameView, QStringView numberFormat) {
    const QString name = nameView.toString();
    if (name == u"页号")
        return formula::MarkText(QString::number(pageNo_));
    if (name == u"页数")
        return formula::MarkText(QString::number(pageCount_));
    if (name == u"分类页号")
        return formula::MarkText(QString::number(groupPageNo_));
    if (name == u"分类页数")
        return formula::MarkText(QString::number(groupPageCount_));
    if (name == u"打印日期") {
        const QDateTime now = QDateTime::currentDateTime();
        const QStringView pic = formula::TrimBlanks(numberFormat);
        return formula::MarkText(pic.isEmpty() ? FormatDateTime(now)
                                               : formula::FormatDateTimePicture(now, pic));
    }
    if (name == u"软件使用单位")
        return formula::MarkText(organisation_);
    const int field = data_ ? data_->findField(name) : -1;
    if (field >= 0) {
        const QVariant v = data_->value(row_, field);
        switch (data_->fields()[field].kind) {
            case FieldKind::Number:
                return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            case FieldKind::DateTime: {
                const std::optional<QDateTime> dt = FromDbDateTime(v.toString());
                if (!dt)
                    return formula::MarkText(v.toString());
                const QStringView pic = formula::TrimBlanks(numberFormat);
                return formula::MarkText(pic.isEmpty() ? FormatDateTime(*dt)
                                                       : formula::FormatDateTimePicture(*dt, pic));
            }
            case FieldKind::Text:
                return formula::MarkText(v.isNull() ? QString() : v.toString());
        }
    }
    if (std::optional<QString> v = headerValues_.Lookup(name, numberFormat))
        return *v;
    return formula::MarkText(name);
}

bool PrintEngine::PrepareGeometry(const DeviceInfo& device) {
    page_ = LoadPageParams(tpl_);
    const bool unchanged = CalcPageGeometry(tpl_, page_, device, geometry_);
    if (!unchanged)
        CalcPageGeometry(tpl_, page_, device, geometry_);
    return unchanged;
}

void PrintEngine::PrintTo(PrintSurface& surface, int copies) {
    ApplyPrinterSettings(surface, PageSetKey(tpl_.code));
    PrepareGeometry(surface.Device());
    copies = std::max(1, copies);
    if (surface.PrintsCopies())
        surface.SetCopies(copies);
    QPainter& painter = surface.BeginDocument(QStringLiteral("打印预览(青禾软件)"));
    try {
        const int runs = surface.PrintsCopies() ? 1 : copies;
        for (int i = 0; i < runs; ++i) {
            if (i > 0)
                surface.NewSheet();
            RenderPages(painter, [&surface] { surface.NewSheet(); });
        }
    } catch (...) {
        surface.EndDocument();
        throw;
    }
    surface.EndDocument();
}

int PrintEngine::X(double designX) const {
    return Round(designX * geometry_.scaleX) + geometry_.originX;
}

int PrintEngine::Y(double designY) const {
    return Round(designY * geometry_.scaleY) + bandTop_;
}

QRect PrintEngine::Box(int left, int top, int width, int height) const {
    return RectLTRB(X(left), Y(top), X(left + width - 1), Y(top + height - 1));
}

QString PrintEngine::KeyValue(int row) const {
    return data_->dataSet().value(row, keyField_).toString();
}

int PrintEngine::LinesPerPage() const {
    return std::max(1, linesPerPage_);
}

int PrintEngine::PagesFor(int rows) const {
    const DataGrid* g = tpl_.FirstGrid();
    const int cs = std::max(1, g ? g->columnsCount : 1);
    const int lines = (rows + cs - 1) / cs;
    return std::max(1, (lines + LinesPerPage() - 1) / LinesPerPage());
}

void PrintEngine::StartSheet(QPainter& p) {
    QPen pen(Qt::black);
    pen.setWidth(geometry_.penWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.setBackground(Qt::white);
}

void PrintEngine::AddRowToSums() {
    sums_.SetValue(QStringLiteral("CountByPage@"), SumText(sums_.Value(u"CountByPage@").toDouble() + 1));
    sums_.SetValue(QStringLiteral("CountByTotal@"), SumText(sums_.Value(u"CountByTotal@").toDouble() + 1));
    const QList<DetailField>& fields = data_->fields();
    for (int f = 0; f < fields.size(); ++f) {
        if (!fields[f].visible || fields[f].kind == FieldKind::DateTime)
            continue;
        const std::optional<long double> v = formula::ParseNumber(data_->value(row_, f).toString());
        if (!v)
            continue;
        for (const char* group : {"SumByPage@", "SumByTotal@"}) {
            const QString entry = QString::fromLatin1(group) + fields[f].label;
            sums_.SetValue(entry, SumText(sums_.Value(entry).toDouble() + static_cast<double>(*v)));
        }
    }
}

const QFont& PrintEngine::Font(const FontSpec& spec, double unitsPerInch) {
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(spec.name).arg(spec.height).arg(spec.style).arg(unitsPerInch);
    auto it = fonts_.find(key);
    if (it == fonts_.end())
        it = fonts_.insert(key, TemplateFont(spec, unitsPerInch));
    return *it;
}

QString PrintEngine::EvalText(const QString& fml, const QString& pic) {
    const QString v = formula::EvalFormula(fml, pic, &sums_, this);
    return formula::IsText(v) ? formula::Unmark(v) : formula::FormatNumberText(v, pic);
}

void PrintEngine::RenderPages(QPainter& p, const std::function<void()>& newSheet) {
    // Automatic rows change the grid's row count while a run goes; every run (each copy,
    // each repaint of the preview) starts from the template as designed.
    tpl_.elements = designed_;
    DataGrid* grid = tpl_.FirstGrid();
    const int rows = data_ ? data_->rowCount() : 0;
    const bool hasKey = !keyColumn_.isEmpty();
    const bool design = tpl_.formMode == FormMode::Design;
    const bool keyed = hasKey && !design && data_;
    if (keyed) {
        keyField_ = data_->dataSet().fieldIndex(keyColumn_);
        if (keyField_ < 0)
            throw AppError(QStringLiteral("找不到字段“%1”。").arg(keyColumn_));
    }
    const bool keyOn = keyed && rows > 0 && grid;
    const int cs = grid ? std::max(1, grid->columnsCount) : 1;
    const int hr = grid ? grid->HeaderRows() : 1;

    auto setBand = [&] {
        const int mt = geometry_.marginTop, mb = geometry_.marginBottom, n = tpl_.copiesPerPage;
        bandTop_ = mt + Round(static_cast<double>(mb - mt) / n * (band_ - 1));
        bandBottom_ = mt + Round(static_cast<double>(mb - mt) / n * band_);
    };
    band_ = 1;
    setBand();

    // Setup.
    autoRows_ = grid && grid->bodyRowCount == 0;
    if (grid) {
        if (autoRows_ && rows > 0)
            grid->bodyRowCount = Round(static_cast<double>(rows) / cs + 0.4);
        if (grid->bodyRowCount == 0)
            grid->bodyRowCount = 1;
        linesPerPage_ = grid->bodyRowCount;
        if (autoRows_) {
            // Page counts use the lines that fit in a band.
            int fit = 0;
            while (fit < 100000 &&
                   Y(grid->top + hr * grid->titleRowHeight + (fit + 1) * grid->bodyRowHeight) <= bandBottom_)
                ++fit;
            linesPerPage_ = fit;
        }
    }
    pageNo_ = 1;
    if (!grid || rows == 0) {
        pageCount_ = 1;
    } else if (keyed) {
        pageCount_ = 0;
        for (int r = 0; r < rows;) {
            int e = r + 1;
            while (e < rows && KeyValue(e) == KeyValue(r))
                ++e;
            pageCount_ += PagesFor(e - r);
            r = e;
        }
    } else {
        pageCount_ = PagesFor(rows);
    }
    sums_.Clear();
    if (rows > 0) {
        sums_.SetValue(QStringLiteral("CountByPage@"), QStringLiteral("0"));
        sums_.SetValue(QStringLiteral("CountByTotal@"), QStringLiteral("0"));
        for (const DetailField& f : data_->fields())
            if (f.visible) {
                sums_.SetValue(QStringLiteral("SumByPage@") + f.label, QStringLiteral("0"));
                sums_.SetValue(QStringLiteral("SumByTotal@") + f.label, QStringLiteral("0"));
            }
    }
    groupPageNo_ = 0;
    groupPageCount_ = 0;
    row_ = rows > 0 ? 0 : -1;
    eof_ = rows == 0;
    auto next = [&] {
        if (row_ < rows - 1)
            ++row_;
        else
            eof_ = true;
    };
    auto prior = [&] {
        eof_ = false;
        if (row_ > 0)
            --row_;
    };

    std::optional<QString> prevKey;
    bool stop = false;
    StartSheet(p);
    for (bool more = true; more;) {
        if (keyOn) {
            const QString k = KeyValue(row_);
            if (!prevKey || *prevKey != k) {
                groupPageNo_ = 1;
                int n = 0;
                for (int r = 0; r < rows; ++r)
                    n += KeyValue(r) == k ? 1 : 0;
                groupPageCount_ = PagesFor(n);
                sums_.ResetGroup(u"SumByTotal");
                sums_.ResetGroup(u"CountByTotal");
            } else {
                ++groupPageNo_;
            }
            prevKey = k;
        } else {
            groupPageNo_ = pageNo_;
            groupPageCount_ = pageCount_;
        }
        sums_.ResetGroup(u"SumByPage");
        sums_.ResetGroup(u"CountByPage");
        int lineNo = 0, linesPrinted = 0;
        lastLineBottom_ = 0;

        if (rows > 0) {
            while (!eof_ && !stop) {
                int lt = 0, lb = 0;
                if (grid) {
                    ++lineNo;
                    const double yt =
                        grid->top + hr * grid->titleRowHeight + (lineNo - 1) * grid->bodyRowHeight;
                    lt = Y(yt);
                    lb = Y(yt + grid->bodyRowHeight);
                    if (lb > bandBottom_ || (!autoRows_ && lineNo > grid->bodyRowCount)) {
                        stop = true;
                        break;
                    }
                }
                for (int s = 0; s < cs; ++s) {
                    if (grid) {
                        AddRowToSums();
                        DrawBodyCells(p, *grid, s, lt, lb);
                    }
                    QString remembered;
                    if (keyed)
                        remembered = KeyValue(row_);
                    next();
                    if (keyed)
                        stop = KeyValue(row_) != remembered;
                    if (stop || eof_)
                        break;
                }
                if (grid) {
                    lastLineBottom_ = lb;
                    ++linesPrinted;
                }
            }
            if (grid && linesPrinted == 0)
                throw AppError(QStringLiteral(
                    "数据表格在页面上放不下一行数据，无法打印。请调整表格的位置、页边距或每页输出份数。"));
            if (!eof_)
                prior();
            if (grid) {
                if (autoRows_)
                    grid->bodyRowCount = linesPrinted;
                for (const Element& e : tpl_.elements)
                    if (const auto* g = std::get_if<DataGrid>(&e)) {
                        DrawGridHeader(p, *g);
                        DrawGridRuling(p, *g);
                    }
            }
        }

        for (const Element& e : tpl_.elements) {
            if (const auto* l = std::get_if<TextLabel>(&e))
                DrawLabel(p, *l);
            else if (const auto* b = std::get_if<Barcode>(&e))
                DrawBarcode(p, *b);
            else if (const auto* pic = std::get_if<Picture>(&e))
                DrawPicture(p, *pic);
        }
        if (onPageDrawn)
            onPageDrawn(*this);

        if (rows == 0 || eof_) {
            more = false;
        } else {
            next();
            if (eof_) {
                more = false;
            } else {
                if (band_ + 1 > tpl_.copiesPerPage) {
                    newSheet();
                    band_ = 1;
                    StartSheet(p);
                } else {
                    ++band_;
                }
                setBand();
                stop = false;
                ++pageNo_;
            }
        }
    }
}

void PrintEngine::DrawLabel(QPainter& p, const TextLabel& l) {
    const QString text = l.prefix + EvalText(l.fml, l.pic) + l.suffix;
    const QFont font = Font(l.font, kTextUnitsPerInch);
    int left = l.left, width = l.width, height = l.height;
    const QSizeF size = l.autoSize ? MeasureText(text, font) : QSizeF();
    if (l.autoSize) {
        // The label takes the size of the text it prints (one line per explicit line break,
        // width + 4 and height + 2 design pixels); a right-aligned label keeps its right edge.
        const double unitsPerPixel = kTextUnitsPerInch / kDesignDpi;
        width = static_cast<int>(std::ceil(size.width() / unitsPerPixel)) + 4;
        height = static_cast<int>(std::ceil(size.height() / unitsPerPixel)) + 2;
        if (l.alignment == 1)
            left = l.left + l.width - width;
    }
    QRect box = Box(left, l.top, width, height);
    if (l.autoSize) {
        // On a coarse device the 5-pixel insets could eat into the text: widen the box so
        // the text always fits whole inside them.
        const int needed =
            static_cast<int>(std::ceil(size.width() * geometry_.deviceDpiX / kTextUnitsPerInch)) + 11;
        if (box.width() < needed) {
            if (l.alignment == 1)
                box.setLeft(box.left() + box.width() - needed);
            else
                box.setWidth(needed);
        }
    }
    if (l.followGrid) {
        const int top = lastLineBottom_;
        box =
            RectLTRB(box.left(), top, box.left() + box.width(), top + Round((height - 1) * geometry_.scaleY));
    }
    const int right = box.left() + box.width(), bottom = box.top() + box.height();
    if (!l.transparent)
        p.fillRect(box, Qt::white);
    if (l.drawTop)
        p.drawLine(box.left(), box.top(), right, box.top());
    if (l.drawRight)
        p.drawLine(right, box.top(), right, bottom);
    if (l.drawBottom)
        p.drawLine(box.left(), bottom, right, bottom);
    if (l.drawLeft)
        p.drawLine(box.left(), box.top(), box.left(), bottom);
    const QPen pen = p.pen();
    p.setPen(StoredColor(l.font.color));
    // An automatically sized label holds its text on the lines it was measured with.
    DrawBoxText(p, Inset(box), text, font, l.autoSize ? 1e9 : LayoutWidth(width - 1),
                {!l.autoSize, l.layout, l.alignment}, geometry_.deviceDpiX, geometry_.deviceDpiY);
    p.setPen(pen);
}

void PrintEngine::DrawBarcode(QPainter& p, const Barcode& b) {
    QString v = formula::Unmark(formula::EvalFormula(b.fml, QString(), &sums_, this));
    const BarcodeOptions options{b.barCodeType, b.addCheckChar, b.showCode, b.tallGuardBars};
    const std::optional<BarcodeSymbol> symbol = EncodeOrFallback(v, options);
    if (!symbol)
        return;
    print::DrawBarcode(p, Inset(Box(b.left, b.top, b.width, b.height)), *symbol, options,
                       Font(b.font, geometry_.deviceDpiY));
}

void PrintEngine::DrawPicture(QPainter& p, const Picture& pic) {
    const QString file = pic.fileName.trimmed();
    if (file.isEmpty() || !QFileInfo(file).isFile() || pic.image.isNull())
        return;
    p.drawImage(Inset(Box(pic.left, pic.top, pic.width, pic.height)), pic.image);
}

void PrintEngine::DrawBodyCells(QPainter& p, const DataGrid& g, int set, int lineTop, int lineBottom) {
    const double cs = std::max(1, g.columnsCount);
    const double sx = geometry_.scaleX;
    const int offset = set * Round(g.ColumnWidthSum() / cs * sx);
    const QFont& font = Font(g.font, kTextUnitsPerInch);
    const QPen pen = p.pen();
    p.setPen(StoredColor(g.font.color));
    double before = 0;
    for (const GridColumn& c : g.columns) {
        if (c.width > 0) {
            const int x1 = Round((before / cs + g.left) * sx) + geometry_.originX + offset;
            const int x2 = Round((c.width / cs + before / cs + g.left) * sx) + geometry_.originX + offset;
            const QString v = formula::EvalFormula(c.fml, QString(), &sums_, this);
            const QString text =
                formula::IsText(v) ? formula::Unmark(v) : formula::FormatNumberText(v, c.pic);
            DrawBoxText(p, Inset(RectLTRB(x1, lineTop, x2, lineBottom)), text, font,
                        LayoutWidth(c.width / cs), {true, 1, c.align}, geometry_.deviceDpiX,
                        geometry_.deviceDpiY);
        }
        before += c.width;
    }
    p.setPen(pen);
}

void PrintEngine::DrawGridHeader(QPainter& p, const DataGrid& g) {
    const int cs = std::max(1, g.columnsCount);
    const int hr = g.HeaderRows();
    const double sx = geometry_.scaleX;
    const int y0 = Round(g.top * geometry_.scaleY) + bandTop_;
    const int rowH = Round(g.titleRowHeight * geometry_.scaleY);
    const int hh = rowH * hr;
    const int ym = y0 + rowH;
    const QFont& font = Font(g.titleFont, kTextUnitsPerInch);
    const QPen pen = p.pen();
    p.setPen(StoredColor(g.titleFont.color));
    auto caption = [&](int x, int top, int w, int bottom, const QString& text, int align) {
        DrawBoxText(p, Inset(RectLTRB(x, top, x + w, bottom)), text, font, 1e9, {false, 1, align},
                    geometry_.deviceDpiX, geometry_.deviceDpiY);
    };
    for (int s = 0; s < cs; ++s) {
        int x = Round(g.left * sx) + geometry_.originX +
                s * Round(g.ColumnWidthSum() / static_cast<double>(cs) * sx);
        struct Group {
            int x = 0, w = 0;
            QString aux;
        };
        std::optional<Group> group;
        auto closeGroup = [&] {
            if (group)
                caption(group->x, y0, group->w, ym, group->aux, 2);
            group.reset();
        };
        for (const GridColumn& c : g.columns) {
            if (c.width <= 0)
                continue;
            if (hr == 1) {
                const int cw = Round(c.width / static_cast<double>(cs) * sx);
                caption(x, y0, cw, y0 + hh, c.caption, c.capAlign);
                x += cw;
                continue;
            }
            const int cw = Round(c.width * sx / cs);
            if (c.clmFlag == kGroupMember && group) {
                group->w += cw;
                caption(x, ym, cw, y0 + hh, c.caption, c.capAlign);
            } else {
                closeGroup();
                if (c.clmFlag == kSingleTitle) {
                    caption(x, y0, cw, y0 + hh, c.caption, c.capAlign);
                } else if (c.clmFlag == kDoubleTitle) {
                    caption(x, y0, cw, ym, c.auxCap, c.capAlign);
                    caption(x, ym, cw, y0 + hh, c.caption, c.capAlign);
                } else {
                    caption(x, ym, cw, y0 + hh, c.caption, c.capAlign);
                    group = Group{x, cw, c.auxCap};
                }
            }
            x += cw;
        }
        closeGroup();
    }
    p.setPen(pen);
}

void PrintEngine::DrawGridRuling(QPainter& p, const DataGrid& g) {
    if (!g.printGridLine)
        return;
    const double cs = std::max(1, g.columnsCount);
    const int hr = g.HeaderRows();
    const double sx = geometry_.scaleX;
    const int sw = g.ColumnWidthSum();
    const int xl = X(g.left);
    const int xr = X(g.left + sw);
    const int yt = Y(g.top);
    const int yb = Y(g.top + hr * g.titleRowHeight + g.bodyRowCount * g.bodyRowHeight);
    const int ym = Round(g.top * geometry_.scaleY) + bandTop_ + Round(g.titleRowHeight * geometry_.scaleY);
    p.drawRect(RectLTRB(xl, yt, xr, yb));

    // Lines under the groups' upper captions (first column set).
    if (hr == 2) {
        double before = 0;
        std::optional<std::pair<double, double>> group;  // start, width in design pixels
        auto close = [&] {
            if (group) {
                const int y = Y(g.top + g.titleRowHeight);
                p.drawLine(X(group->first / cs + g.left), y, X((group->first + group->second) / cs + g.left),
                           y);
            }
            group.reset();
        };
        for (const GridColumn& c : g.columns) {
            if (c.clmFlag == kGroupMember && group)
                group->second += c.width;
            else {
                close();
                if (ActsAsGroupStart(c.clmFlag, false))
                    group = std::make_pair(before, static_cast<double>(c.width));
            }
            before += c.width;
        }
        close();
    }

    const int lineWidth = Round(sw * sx) + 1;
    for (int r = 0; r < g.bodyRowCount; ++r) {
        const int y = Y(g.top + hr * g.titleRowHeight + r * g.bodyRowHeight);
        p.drawLine(xl, y, xl + lineWidth, y);
    }

    const int sets = static_cast<int>(cs);
    for (int s = 0; s < sets; ++s) {
        const int offset = s * Round(sw / cs * sx);
        double before = 0;
        bool groupOpen = false;
        for (int i = 0; i < g.columns.size(); ++i) {
            const GridColumn& c = g.columns[i];
            const bool start = ActsAsGroupStart(c.clmFlag, groupOpen);
            const bool member = c.clmFlag == kGroupMember && groupOpen;
            groupOpen = start || member;
            const bool nextIsMember = i + 1 < g.columns.size() && g.columns[i + 1].clmFlag == kGroupMember;
            before += c.width;
            if (c.width <= 0 || (s == sets - 1 && i == g.columns.size() - 1))
                continue;
            const int x = Round((before / cs + g.left) * sx) + geometry_.originX + offset;
            const bool inside = hr == 2 && (start || member) && nextIsMember;
            p.drawLine(x, inside ? ym : yt, x, yb);
        }
    }
}

}  // namespace tovana::print
