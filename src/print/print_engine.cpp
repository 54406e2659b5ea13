/*
 * Renders a template and its detail rows onto a print surface, page by page. PrepareGeometry sets
 * margins and calibration. RenderPages then sizes the grid, counts pages and, for each page, lays
 * out body lines while adding up page and running sums. It draws every element, with formulas
 * evaluated through GetItemValue against the current row. Rows that share a key value form one
 * bill, whose pages are numbered as a group. BarcodeProblems and TextProblems evaluate elements
 * for every row ahead of printing and restore the current row afterwards.
 */
#include "print/print_engine.h"

#include <QDateTime>
#include <QSet>

#include <cmath>
#include <optional>

#include "common/datetime_format.h"
#include "common/errors.h"
#include "formula/number_format.h"
#include "formula/value.h"
#include "print/barcode.h"
#include "print/barcode_check.h"
#include "print/data_items.h"

namespace tovana::print {

using namespace templates;

namespace {

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

QString SumText(double v) {
    return QString::number(v, 'g', 15);
}

// The text form "name@value|name@value" with one leading "|" ignored.
formula::HeaderValues ParseNamedValues(const QString& text) {
    QString values = text.trimmed();
    if (values.startsWith(u'|'))
        values.remove(0, 1);
    return formula::HeaderValues(values);
}

}  // namespace

PrintEngine::PrintEngine(Template tpl, JobData job)
    : tpl_(std::move(tpl)),
      organisation_(std::move(job.organisation)),
      headerValues_(std::move(job.namedValues)),
      data_(job.data),
      keyColumn_(job.keyColumn.trimmed()),
      mode_(job.mode),
      printTime_(job.printTime.isValid() ? job.printTime : QDateTime::currentDateTime()) {
    QStringList names;
    for (const auto& entry : headerValues_.entries())
        names << entry.first;
    headerItems_ = names.join(u';');
    QStringList labels;
    if (data_)
        for (const DetailField& f : data_->fields())
            if (f.visible)
                labels << f.label;
    detailItems_ = labels.join(u';');
    // At least one band per sheet, because setBand divides the usable height by this count.
    tpl_.copiesPerPage = std::max(1, tpl_.copiesPerPage);
    row_ = data_ && data_->rowCount() > 0 ? 0 : -1;
    // The elements as designed; RenderPages restores them before each run, because automatic rows
    // rewrite the grid's row count.
    designed_ = tpl_.elements;
}

PrintEngine::PrintEngine(Template tpl, const QString& organisation, const QString& namedValues,
                         DetailRows* data, const QString& keyColumn)
    : PrintEngine(std::move(tpl), JobData{organisation, ParseNamedValues(namedValues), data, keyColumn}) {}

// Names are resolved in order: system items, given the page counters, print time, organisation and
// a goods-list callback; then a field of the current row; then a named value. An unknown name
// comes back as the name itself, passed through MarkText.
QString PrintEngine::GetItemValue(QStringView nameView, QStringView numberFormat) {
    const QString name = nameView.toString();
    if (const SystemItem* item = FindSystemItem(name))
        return item->value({pageNo_, pageCount_, groupPageNo_, groupPageCount_, printTime_, organisation_,
                            [this] { return GoodsList(); }},
                           numberFormat);
    const int field = data_ ? data_->findField(name) : -1;
    if (field >= 0) {
        const QVariant v = data_->value(row_, field);
        switch (data_->fields()[field].kind) {
            case FieldKind::Number:
                // Shortest round-trip form, so a stored 2.50 prints as 2.5.
                return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            case FieldKind::DateTime: {
                const std::optional<QDateTime> dt = WallClockFromDbDateTime(v.toString());
                // A value that does not parse as a date-time prints unchanged, as text.
                if (!dt)
                    return formula::MarkText(v.toString());
                const QStringView pic = TrimBlanks(numberFormat);
                // An empty picture falls back to the default date-time format.
                return formula::MarkText(pic.isEmpty() ? FormatDateTime(*dt)
                                                       : formula::FormatDateTimePicture(*dt, pic));
            }
            case FieldKind::Text:
                // As a named value of the same text prints, so that one bill and a batch
                // print an item alike.
                return formula::FormatItemText(v.isNull() ? QString() : v.toString(), numberFormat);
        }
    }
    if (std::optional<QString> v = headerValues_.Lookup(name, numberFormat))
        return *v;
    return formula::MarkText(name);
}

// Joins the current bill's goods as name×quantity, separated by a full-width comma. Rows without a
// line or with a blank name are skipped. The quantity is left off when it is zero or negative, or
// when there is no amount field.
QString PrintEngine::GoodsList() const {
    if (!data_ || row_ < 0)
        return {};
    const int name = data_->findField(QStringLiteral("商品名称"));
    const int amount = data_->findField(QStringLiteral("数量"));
    if (name < 0)
        return {};
    // The rows of the current bill: the run of rows with its key around the current row (a
    // bill's rows follow one another, as the page loop takes them), or all rows without a key.
    const int key = keyColumn_.isEmpty() ? -1 : data_->fieldByName(keyColumn_);
    int first = 0, end = data_->rowCount();
    if (key >= 0) {
        const QVariant bill = data_->value(row_, key);
        // E.g. keys A, B, B, B, C with row_ at 2: first moves back to 1 and end forward to 4, so
        // rows 1 to 3 are listed.
        first = end = row_;
        while (first > 0 && data_->value(first - 1, key) == bill)
            --first;
        while (end < data_->rowCount() && data_->value(end, key) == bill)
            ++end;
    }
    QStringList goods;
    for (int r = first; r < end; ++r) {
        if (!data_->hasLine(r))
            continue;
        const QString goodsName = data_->value(r, name).toString().trimmed();
        if (goodsName.isEmpty())
            continue;
        const double quantity = amount >= 0 ? data_->value(r, amount).toDouble() : 0;
        goods << (quantity > 0 ? goodsName + QStringLiteral("×") +
                                     QString::number(quantity, 'g', QLocale::FloatingPointShortest)
                               : goodsName);
    }
    return goods.join(QStringLiteral("，"));
}

// The second CalcPageGeometry run, with no write target, recomputes the geometry from the margins
// the first run replaced. The returned flag still reports whether the first run changed them.
bool PrintEngine::PrepareGeometry(const DeviceInfo& device) {
    page_ = LoadPageParams(tpl_);
    MarginWrite write;
    const bool unchanged = CalcPageGeometry(page_, device, geometry_, &write);
    if (!unchanged)
        CalcPageGeometry(page_, device, geometry_);
    // The template now holds what its page row will hold, so that a later run of the job
    // (another copy, a repaint of the preview) finds nothing to change.
    if (write.topMm) {
        tpl_.topMargin = RoundTo4(*write.topMm);
        marginWrite_.topMm = write.topMm;
    }
    if (write.leftMm) {
        tpl_.leftMargin = RoundTo4(*write.leftMm);
        marginWrite_.leftMm = write.leftMm;
    }
    if (calibration_) {
        // Paper position p goes to offset + p * scale, p measured from the paper's corner
        // (device pixels count from the printable area, `offsetX` right of that corner).
        const double sx = calibration_->scaleXPercent / 100, sy = calibration_->scaleYPercent / 100;
        // Millimetre offsets become device pixels: 2 mm at 600 dpi is about 47.2 pixels.
        const double dx = calibration_->offsetXMm * geometry_.deviceDpiX / 25.4;
        const double dy = calibration_->offsetYMm * geometry_.deviceDpiY / 25.4;
        const auto onX = [&](int x) { return Round(dx + sx * (x + geometry_.offsetX)) - geometry_.offsetX; };
        const auto onY = [&](int y) { return Round(dy + sy * (y + geometry_.offsetY)) - geometry_.offsetY; };
        // Scales multiply, so a 98% calibration shrinks every design distance by 2%.
        geometry_.scaleX *= sx;
        geometry_.scaleY *= sy;
        geometry_.originX = onX(geometry_.originX);
        geometry_.marginLeft = onX(geometry_.marginLeft);
        geometry_.marginTop = onY(geometry_.marginTop);
        geometry_.marginBottom = onY(geometry_.marginBottom);
    }
    return unchanged;
}

// When the surface prints copies itself, the pages render once and the surface repeats them.
// Otherwise each copy renders again, on a fresh sheet after the first. EndDocument runs both on
// normal exit and on an exception, which is then rethrown.
void PrintEngine::PrintTo(PrintSurface& surface, int copies) {
    surface.ApplySettings(tpl_.pageSetup);
    PrepareGeometry(surface.Device());
    copies = std::max(1, copies);
    if (surface.PrintsCopies())
        surface.SetCopies(copies);
    QPainter& painter = surface.BeginDocument(documentName_);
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

// originY is the current band's top, so the mapping depends on band_ and must be taken again after
// the band changes.
DeviceMapping PrintEngine::Mapping() const {
    DeviceMapping m;
    m.scaleX = geometry_.scaleX;
    m.scaleY = geometry_.scaleY;
    m.originX = geometry_.originX;
    m.originY = bandTop_;
    m.dpiX = geometry_.deviceDpiX;
    m.dpiY = geometry_.deviceDpiY;
    if (calibration_) {
        // Text is laid out at the scaled resolution, so it shrinks or grows with the page.
        m.dpiX *= calibration_->scaleXPercent / 100;
        m.dpiY *= calibration_->scaleYPercent / 100;
    }
    m.penWidth = geometry_.penWidth;
    // E.g. drawing at 600 for a printer with 300 dots gives 2 pixels per dot.
    if (geometry_.dotsPerInch > 0)
        m.pixelsPerDot = double(geometry_.deviceDpiX) / geometry_.dotsPerInch;
    return m;
}

// Design y to device y within the current band: scaled, then shifted down by bandTop_.
int PrintEngine::Y(double designY) const {
    return Round(designY * geometry_.scaleY) + bandTop_;
}

// Relies on keyField_, which RenderPages sets before a keyed run and before CountPages.
QString PrintEngine::KeyValue(int row) const {
    return data_->value(row, keyField_).toString();
}

// linesPerPage_ is 0 when no line fits; flooring at 1 keeps PagesFor from dividing by zero.
int PrintEngine::LinesPerPage() const {
    return std::max(1, linesPerPage_);
}

// Lines are spread over cs column sets, then split into pages by ceiling division: 25 lines, 2
// sets and 6 lines per page give 13 grid lines and 3 pages.
int PrintEngine::PagesFor(int lines) const {
    const DataGrid* g = tpl_.FirstGrid();
    if (!g)
        return 1;  // without a grid every page takes all rows (of its key value)
    const int cs = std::max(1, g->columnsCount);
    const int gridLines = (lines + cs - 1) / cs;
    return std::max(1, (gridLines + LinesPerPage() - 1) / LinesPerPage());
}

// Sets pageCount_ and, for keyed runs, fills groupPages_ with one page count per run of equal key
// values, in row order. A key that reappears later forms a new group.
void PrintEngine::CountPages(bool keyed) {
    groupPages_.clear();
    const int rows = data_ ? data_->rowCount() : 0;
    // Even with no rows, one page prints.
    if (rows == 0) {
        pageCount_ = 1;
        return;
    }
    if (!keyed) {
        int lines = 0;
        for (int r = 0; r < rows; ++r)
            lines += data_->hasLine(r) ? 1 : 0;
        pageCount_ = PagesFor(lines);
        return;
    }
    // One pass: the page loop starts a key value's pages where its run of rows starts.
    pageCount_ = 0;
    for (int r = 0; r < rows;) {
        const QString key = KeyValue(r);
        int lines = 0;
        int e = r;
        for (; e < rows && KeyValue(e) == key; ++e)
            lines += data_->hasLine(e) ? 1 : 0;
        groupPages_.append(PagesFor(lines));
        pageCount_ += groupPages_.last();
        r = e;
    }
}

// Adds the current row to the page and running counts. For each visible non-date field whose text
// parses as a number, it also adds to SumByPage@label and SumByTotal@label. Unparsable values are
// skipped, not counted as 0.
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

// Number results are formatted with the picture; text results are only unmarked.
QString PrintEngine::EvalText(const QString& fml, const QString& pic) {
    const QString v = formula::EvalFormula(fml, pic, &sums_, this);
    return formula::IsText(v) ? formula::Unmark(v) : formula::FormatNumberText(v, pic);
}

// Each pass of the outer loop fills one band. band_ counts the bands on a sheet up to
// copiesPerPage; after that newSheet is called and page numbering goes on. Body lines are buffered
// first and drawn together with the other elements in DrawPage.
void PrintEngine::RenderPages(QPainter& p, const std::function<void()>& newSheet) {
    // Automatic rows change the grid's row count while a run goes; every run (each copy,
    // each repaint of the preview) starts from the template as designed.
    tpl_.elements = designed_;
    DataGrid* grid = tpl_.FirstGrid();
    const int rows = data_ ? data_->rowCount() : 0;
    const bool hasKey = !keyColumn_.isEmpty();
    const bool design = mode_ == FormMode::Design;
    // Design mode ignores the key column, so the whole data set is one group.
    const bool keyed = hasKey && !design && data_;
    if (keyed) {
        keyField_ = data_->fieldByName(keyColumn_);
        if (keyField_ < 0)
            throw AppError(QStringLiteral("找不到字段“%1”。").arg(keyColumn_));
    }
    const bool keyOn = keyed && rows > 0;
    const int cs = grid ? std::max(1, grid->columnsCount) : 1;
    const int hr = grid ? grid->HeaderRows() : 1;

    // Splits the margin area into copiesPerPage equal bands: with margins from 100 to 6100 and 2
    // copies, band 1 spans 100 to 3100 and band 2 spans 3100 to 6100.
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
        // Page counts use the lines a page really holds: those that fit in a band, and
        // with a fixed row count no more than that count.
        const int limit = autoRows_ ? 100000 : grid->bodyRowCount;
        int fit = 0;
        while (fit < limit &&
               Y(grid->top + hr * grid->titleRowHeight + (fit + 1) * grid->bodyRowHeight) <= bandBottom_)
            ++fit;
        linesPerPage_ = fit;
    }
    pageNo_ = 1;
    CountPages(keyed);
    qsizetype nextGroup = 0;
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
    // next stays on the last row and sets eof_ rather than moving past it; prior clears eof_ and
    // steps back one row.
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
    ElementPainter::StartSheet(p, Mapping());
    for (bool more = true; more;) {
        // A new key value starts a group: group page 1, its count taken from groupPages_ in order,
        // and the total sums reset. The same key continues the group.
        if (keyOn) {
            const QString k = KeyValue(row_);
            if (!prevKey || *prevKey != k) {
                groupPageNo_ = 1;
                groupPageCount_ = nextGroup < groupPages_.size() ? groupPages_[nextGroup++] : 1;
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
        // Page sums reset for every band.
        sums_.ResetGroup(u"SumByPage");
        sums_.ResetGroup(u"CountByPage");
        int lineNo = 0, linesPrinted = 0;
        bool withoutLines = false;
        // Labels that follow the grid sit under its header while no line is printed (a bill
        // without goods lines).
        lastLineBottom_ = grid ? Y(grid->top + hr * grid->titleRowHeight) : 0;

        bodyLines_.clear();
        if (rows > 0) {
            try {
                while (!eof_ && !stop) {
                    if (grid && !data_->hasLine(row_)) {
                        // A bill without goods lines: its page, but no body line.
                        withoutLines = true;
                        // stop ends this page when the next row belongs to another bill.
                        const QString remembered = keyed ? KeyValue(row_) : QString();
                        next();
                        if (keyed)
                            stop = KeyValue(row_) != remembered;
                        continue;
                    }
                    int lt = 0, lb = 0;
                    if (grid) {
                        ++lineNo;
                        const double yt =
                            grid->top + hr * grid->titleRowHeight + (lineNo - 1) * grid->bodyRowHeight;
                        lt = Y(yt);
                        lb = Y(yt + grid->bodyRowHeight);
                        // The line runs past the band or beyond a fixed row count, so the row
                        // stays unprinted and is left for the next page.
                        if (lb > bandBottom_ || (!autoRows_ && lineNo > grid->bodyRowCount)) {
                            stop = true;
                            break;
                        }
                    }
                    // One grid line holds cs rows side by side, one per column set. A key change
                    // or the end of the data stops it partway.
                    for (int s = 0; s < cs; ++s) {
                        if (grid) {
                            AddRowToSums();
                            LayOutBodyCells(*grid, s, lt, lb);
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
            } catch (...) {
                // The lines laid out before the error stay on the page.
                DrawBodyLines(p, grid);
                throw;
            }
            // No line fitting means no row was consumed. Pages of bills that have no lines are
            // exempt.
            if (grid && linesPrinted == 0 && !withoutLines)
                throw AppError(QStringLiteral(
                    "数据表格在页面上放不下一行数据，无法打印。请调整表格的位置、页边距或每页输出份数。"));
            // The row loop leaves row_ on the first unprinted row. prior steps back, so DrawPage
            // evaluates against the page's last row and the next() below returns to the unprinted
            // one.
            if (!eof_)
                prior();
            // With automatic rows the ruling is drawn for exactly the lines printed on this page.
            if (grid && autoRows_)
                grid->bodyRowCount = linesPrinted;
        }

        DrawPage(p, grid, rows > 0);
        if (drawOverlay)
            drawOverlay(p, Mapping());
        if (onPageDrawn)
            onPageDrawn(*this);

        // With no rows or at the end of the data, the run ends. Otherwise it moves to the first
        // unprinted row and to the next band or sheet.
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
                    ElementPainter::StartSheet(p, Mapping());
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

// For each barcode, evaluates its formula on every row, or once with no row when there are none.
// It collects bills with empty data by key and finds the first scan problem among distinct values.
// Only keyed batches name blank bills, and row_ is restored afterwards.
QStringList PrintEngine::BarcodeProblems(int dpi) {
    QStringList problems;
    const int rows = data_ ? data_->rowCount() : 0;
    const int savedRow = row_;
    // A job of several bills (a batch) names the bills by its key column.
    const int keyField = data_ && !keyColumn_.isEmpty() ? data_->fieldByName(keyColumn_) : -1;
    const int nameField = keyField >= 0 ? data_->findField(QStringLiteral("收件人姓名")) : -1;
    for (const Element& e : tpl_.elements) {
        const auto* b = std::get_if<Barcode>(&e);
        if (!b)
            continue;
        QSet<QString> checked, blankKeys;
        QStringList blankBills;
        std::optional<QString> scanProblem;
        // Each distinct value is checked once, and checking stops after the first scan problem.
        for (int r = 0; r < std::max(1, rows); ++r) {
            row_ = rows > 0 ? r : -1;
            const QString value = formula::Unmark(formula::EvalFormula(b->fml, QString(), &sums_, this));
            if (value.trimmed().isEmpty()) {
                if (keyField >= 0) {
                    const QString key = data_->value(r, keyField).toString();
                    if (!blankKeys.contains(key)) {
                        blankKeys.insert(key);
                        const QString name =
                            nameField >= 0 ? data_->value(r, nameField).toString().trimmed() : QString();
                        blankBills << (name.isEmpty() ? QStringLiteral("单据%1").arg(key)
                                                      : QStringLiteral("单据%1（%2）").arg(key, name));
                    }
                }
                continue;
            }
            if (scanProblem || checked.contains(value))
                continue;
            checked.insert(value);
            scanProblem = BarcodeScanProblem(*b, value, dpi);
        }
        if (!blankBills.isEmpty()) {
            // Paper never carries a made-up number: the barcode is left off those bills. A
            // single bill's empty number shows on screen; a batch names them here.
            constexpr qsizetype kNamed = 20;
            problems << QStringLiteral("%1：%2张单据没有数据，其条码将不打印：%3%4")
                            .arg(DescribeBarcode(*b))
                            .arg(blankBills.size())
                            .arg(blankBills.mid(0, kNamed).join(QStringLiteral("、")),
                                 blankBills.size() > kNamed ? QStringLiteral("等") : QString());
        }
        if (scanProblem)
            problems << *scanProblem;
    }
    row_ = savedRow;
    return problems;
}

// Evaluates each fixed-size label for every row, checking each distinct text once. The first text
// that does not fit is reported, cut to 24 characters, and that label is not checked further.
// Auto-size labels are skipped.
QStringList PrintEngine::TextProblems() {
    QStringList problems;
    const int rows = data_ ? data_->rowCount() : 0;
    const int savedRow = row_;
    for (const Element& e : tpl_.elements) {
        const auto* l = std::get_if<TextLabel>(&e);
        if (!l || l->autoSize)
            continue;
        QSet<QString> checked;
        for (int r = 0; r < std::max(1, rows); ++r) {
            row_ = rows > 0 ? r : -1;
            const QString text = l->prefix + EvalText(l->fml, l->pic) + l->suffix;
            if (checked.contains(text))
                continue;
            checked.insert(text);
            if (!LabelTextFits(*l, text)) {
                const QString shown = text.size() > 24 ? text.left(24) + QStringLiteral("…") : text;
                problems << QStringLiteral("“%1”的文字缩小到6磅仍放不下，打印时会被截断：%2")
                                .arg(l->fml.isEmpty() ? l->prefix : l->fml, shown.simplified());
                break;
            }
        }
    }
    row_ = savedRow;
    return problems;
}

// Draws the elements in their draw order. The body grid's buffered lines go down just before its
// header and ruling, which are drawn only when there is data. Labels get lastLineBottom_, so those
// below the grid follow the last line. A barcode that cannot be drawn adds its warning once.
void PrintEngine::DrawPage(QPainter& p, const DataGrid* bodyGrid, bool framed) {
    const DeviceMapping map = Mapping();
    ForEachElementInDrawOrder(tpl_.elements, [&](const Element& e) {
        if (const auto* g = std::get_if<DataGrid>(&e)) {
            if (g == bodyGrid)
                DrawBodyLines(p, bodyGrid);
            if (framed) {
                painter_.DrawGridHeader(p, map, *g);
                painter_.DrawGridRuling(p, map, *g, g->bodyRowCount);
            }
        } else if (const auto* l = std::get_if<TextLabel>(&e)) {
            painter_.DrawLabel(p, map, *l, l->prefix + EvalText(l->fml, l->pic) + l->suffix, lastLineBottom_);
        } else if (const auto* b = std::get_if<Barcode>(&e)) {
            const QString data = formula::Unmark(formula::EvalFormula(b->fml, QString(), &sums_, this));
            if (!painter_.DrawBarcode(p, map, *b, data, ElementPainter::NoData::PrintsNothing)) {
                const QString warning = BarcodeFallbackWarning(data, b->barCodeType);
                if (!warnings_.contains(warning))
                    warnings_ << warning;
            }
        } else if (const auto* pic = std::get_if<Picture>(&e)) {
            painter_.DrawPicture(p, map, *pic);
        }
    });
}

// Drawing the buffered lines here puts them in the grid's place in the draw order; clearing them
// afterwards keeps them off the next page.
void PrintEngine::DrawBodyLines(QPainter& p, const DataGrid* grid) {
    if (!grid)
        return;
    const DeviceMapping map = Mapping();
    for (const BodyLine& line : std::as_const(bodyLines_))
        painter_.DrawGridLine(p, map, *grid, line.set, line.top, line.bottom, line.cells);
    bodyLines_.clear();
}

void PrintEngine::LayOutBodyCells(const DataGrid& g, int set, int lineTop, int lineBottom) {
    QStringList cells;
    cells.reserve(g.columns.size());
    for (const GridColumn& c : g.columns) {
        // A zero-width column still gets an empty cell, so cell indices match the column list.
        if (c.width <= 0) {
            cells << QString();
            continue;
        }
        // Cells are evaluated without a number format; the column's picture formats numbers.
        const QString v = formula::EvalFormula(c.fml, QString(), &sums_, this);
        cells << (formula::IsText(v) ? formula::Unmark(v) : formula::FormatNumberText(v, c.pic));
    }
    bodyLines_.append({set, lineTop, lineBottom, std::move(cells)});
}

}  // namespace tovana::print
