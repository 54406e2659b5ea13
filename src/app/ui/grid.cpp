/*
 * Backs database grids. SqlGridModel runs a program-written select, wraps it in an outer ORDER BY
 * when a title is clicked, reads every row at once, and maps titles and display texts by
 * lower-cased field name. ToggleColumnSort and EnableTitleSort turn title clicks into a
 * three-state sort, either through that model's ListGridModel interface or through a
 * QSortFilterProxyModel. An export goes ReadGridContent → WriteGridExport: the visible columns in
 * shown order and all rows become a GridContent, which is written as xlsx through libxlsxwriter,
 * or as text, CSV, HTML or RTF through QSaveFile. ExportGrid drives the whole export, from the
 * save dialog to the result message.
 */
#include "app/ui/grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <xlsxwriter.h>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::ui {
namespace {

// Doubles each embedded double quote and wraps the name in double quotes, so a field name is used
// as a single SQL identifier: my"col becomes "my""col".
QString QuoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Shows the wait cursor for the object's lifetime, so it is restored on every exit path, including
// an exception.
class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

SqlGridModel::SqlGridModel(QObject* parent) : QSqlQueryModel(parent) {}

// An invalid connection means the main one. The sort is reset before the first read, because the
// old sort column may not exist in the new select.
void SqlGridModel::setSelect(const QString& sql, const QVariantList& values, QSqlDatabase db) {
    sql_ = sql;
    values_ = values;
    db_ = db.isValid() ? db : storage::MainConnection();
    sortColumn_ = -1;
    sortMark_ = SortMark::None;
    refresh();
}

void SqlGridModel::refresh() {
    // A server that went away is reached again first (the model's connection is the main one).
    storage::MainConnection();
    QString text = sql_;
    // Example: "SELECT a, b FROM t" sorted descending on column 1 runs as SELECT * FROM (SELECT a,
    // b FROM t) AS sortedRows ORDER BY "b" DESC. The bound values keep their positions because the
    // wrapper adds no placeholders. The column name is taken from the record of the rows shown
    // now.
    if (sortMark_ != SortMark::None && sortColumn_ >= 0) {
        // PostgreSQL wants a name for the inner select.
        text = QStringLiteral("SELECT * FROM (") + sql_ + QStringLiteral(") AS sortedRows ORDER BY ") +
               QuoteIdentifier(fieldName(sortColumn_)) +
               (sortMark_ == SortMark::Descending ? QStringLiteral(" DESC") : QString());
    }
    // The model moves back and forth over the rows: the query must not be forward-only.
    QSqlQuery q(db_);
    bool ok = q.prepare(text);
    // Values bind by position, in list order.
    for (const QVariant& v : values_)
        q.addBindValue(v);
    // A failed prepare or exec throws before setQuery, so the model keeps its previous rows and
    // its open_ state.
    if (!ok || !q.exec())
        throw AppError(storage::DatabaseErrorMessage(q.lastError(), storage::DatabaseUse::Read));
    setQuery(std::move(q));
    // All rows are fetched at once, so rowCount is the full count for the find and the export.
    while (canFetchMore())
        fetchMore();
    // Becomes true only after the first successful read; until then ToggleColumnSort ignores
    // clicks on this model.
    open_ = true;
}

void SqlGridModel::readAllRows() {
    while (canFetchMore())
        fetchMore();
}

void SqlGridModel::setTitle(const QString& field, const QString& title) {
    // Keys are lower-cased here and in headerData, so field names match whatever their case.
    titles_.insert(field.toLower(), title);
}

void SqlGridModel::setDisplayText(const QString& field, DisplayText text) {
    // An empty function removes the field's mapping.
    if (text)
        displayTexts_.insert(field.toLower(), std::move(text));
    else
        displayTexts_.remove(field.toLower());
}

QVariant SqlGridModel::data(const QModelIndex& index, int role) const {
    const QVariant stored = QSqlQueryModel::data(index, role);
    // Only the display role goes through the mapping. The edit role still returns the stored
    // value, which ReadGridContent relies on to keep dates as dates.
    if (role != Qt::DisplayRole || displayTexts_.isEmpty() || !index.isValid())
        return stored;
    const auto it = displayTexts_.constFind(fieldName(index.column()).toLower());
    return it == displayTexts_.constEnd() ? stored : (*it)(stored);
}

void SqlGridModel::setLargeObjectFields(const QStringList& fields) {
    largeObjects_.clear();
    for (const QString& f : fields)
        largeObjects_.insert(f.toLower());
}

bool SqlGridModel::isLargeObject(int column) const {
    const QString name = fieldName(column);
    if (largeObjects_.contains(name.toLower()))
        return true;
    // Besides the named fields, any column whose record field holds a byte array counts as a large
    // object.
    return record().field(column).metaType().id() == QMetaType::QByteArray;
}

bool SqlGridModel::sortsBy(int column) const {
    const QString name = fieldName(column);
    // Refuses a column with no field name, a name containing ";", or a large object.
    return !name.isEmpty() && !name.contains(u';') && !isLargeObject(column);
}

QString SqlGridModel::fieldName(int column) const {
    return record().fieldName(column);
}

void SqlGridModel::setSort(int column, SortMark mark) {
    // None stores column -1, so headerData shows no arrow and refresh runs the select without the
    // wrapper.
    sortColumn_ = mark == SortMark::None ? -1 : column;
    sortMark_ = mark;
    refresh();
}

QVariant SqlGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSqlQueryModel::headerData(section, orientation, role);
    const QString name = fieldName(section);
    // Example: field "qty" with the title "Amount", sorted ascending, shows "Amount ▲".
    QString title = titles_.value(name.toLower(), name);
    if (section == sortColumn_ && sortMark_ == SortMark::Ascending)
        title += QStringLiteral(" ▲");
    else if (section == sortColumn_ && sortMark_ == SortMark::Descending)
        title += QStringLiteral(" ▼");
    return title;
}

namespace {

// Grids over other models sort through a sort proxy; the title shows the header's arrow.
void ToggleProxySort(QTableView* grid, QSortFilterProxyModel* proxy, int column) {
    // Cycles like the model path: a new column starts ascending, ascending becomes descending, and
    // descending clears the sort and hides the indicator.
    QHeaderView* header = grid->horizontalHeader();
    header->setSortIndicatorShown(true);
    if (proxy->sortColumn() != column) {
        proxy->sort(column, Qt::AscendingOrder);
        header->setSortIndicator(column, Qt::AscendingOrder);
    } else if (proxy->sortOrder() == Qt::AscendingOrder) {
        proxy->sort(column, Qt::DescendingOrder);
        header->setSortIndicator(column, Qt::DescendingOrder);
    } else {
        proxy->sort(-1);  // the source model's own order
        header->setSortIndicator(-1, Qt::AscendingOrder);
        header->setSortIndicatorShown(false);
    }
}

}  // namespace

void ToggleColumnSort(QTableView* grid, int column) {
    // A proxy model takes precedence. On that path the column range check is the only guard.
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(grid ? grid->model() : nullptr)) {
        if (column >= 0 && column < proxy->columnCount()) {
            WaitCursor wait;
            ToggleProxySort(grid, proxy, column);
        }
        return;
    }
    // dynamic_cast is needed because ListGridModel is not a QObject.
    auto* model = dynamic_cast<ListGridModel*>(grid ? grid->model() : nullptr);
    if (!model || !model->isOpen() || column < 0 || column >= grid->model()->columnCount() ||
        !model->sortsBy(column))
        return;
    WaitCursor wait;
    using Mark = ListGridModel::SortMark;
    // Example: with column 1 sorted, clicking column 2 gives Ascending on 2; clicking 2 again
    // gives Descending, and a third time gives None.
    Mark next = Mark::Ascending;
    if (model->sortColumn() == column) {
        next = model->sortMark() == Mark::Ascending ? Mark::Descending : Mark::None;
    }
    model->setSort(column, next);
}

void EnableTitleSort(QTableView* grid) {
    grid->horizontalHeader()->setSectionsClickable(true);
    // The grid is the connection's context object, so the connection ends when the grid is
    // destroyed.
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, grid,
                     [grid](int column) { Guarded([&] { ToggleColumnSort(grid, column); }, grid); });
}

void MaxLengthDelegate::setMaxLength(int column, int length) {
    // A length of 0 or less removes the column's limit.
    if (length > 0)
        lengths_.insert(column, length);
    else
        lengths_.remove(column);
}

QWidget* MaxLengthDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only line-edit editors take the limit; any other editor is returned unchanged.
    if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && lengths_.contains(index.column()))
        edit->setMaxLength(lengths_.value(index.column()));
    return editor;
}

const QList<QPair<QString, ExportKind>>& ExportMenuKinds() {
    // Built once, on the first call. The menu order differs from the enum's order.
    static const QList<QPair<QString, ExportKind>> kinds = {
        {QStringLiteral("Text文本文件"), ExportKind::Text},
        {QStringLiteral("Excel电子表格"), ExportKind::Spreadsheet},
        {QStringLiteral("Word文档"), ExportKind::Rtf},
        {QStringLiteral("Html网页"), ExportKind::Html},
        {QStringLiteral("csv文件"), ExportKind::Csv}};
    return kinds;
}

QString ExportFilter(ExportKind kind) {
    switch (kind) {
        case ExportKind::Spreadsheet:
            return QStringLiteral("Excel文档 (*.xlsx)");
        case ExportKind::Text:
            return QStringLiteral("文本文档 (*.txt)");
        case ExportKind::Html:
            return QStringLiteral("Html文档 (*.htm)");
        case ExportKind::Rtf:
            return QStringLiteral("Rtf文档 (*.rtf)");
        case ExportKind::Csv:
            return QStringLiteral("csv文档 (*.csv)");
    }
    // Reached only for a value outside the enum; the dialog then gets no filter.
    return {};
}

QString ExportSuffix(ExportKind kind) {
    switch (kind) {
        case ExportKind::Spreadsheet:
            return QStringLiteral("xlsx");
        case ExportKind::Text:
            return QStringLiteral("txt");
        case ExportKind::Html:
            return QStringLiteral("htm");
        case ExportKind::Rtf:
            return QStringLiteral("rtf");
        case ExportKind::Csv:
            return QStringLiteral("csv");
    }
    return {};
}

namespace {

bool IsDate(const QVariant& v) {
    // An invalid date or date-time does not count as a date, so it is exported as its display
    // text.
    const int type = v.metaType().id();
    return (type == QMetaType::QDateTime && v.toDateTime().isValid()) ||
           (type == QMetaType::QDate && v.toDate().isValid());
}

}  // namespace

GridContent ReadGridContent(QTableView* grid) {
    GridContent content;
    QAbstractItemModel* model = grid->model();
    if (!model)
        return content;
    // The ListGridModel call covers a list read a part at a time; the fetchMore loop below covers
    // any other model.
    if (auto* list = dynamic_cast<ListGridModel*>(model))
        list->readAllRows();
    while (model->canFetchMore({}))
        model->fetchMore({});
    const QHeaderView* header = grid->horizontalHeader();
    QVector<int> columns;
    // Walking visual indices gives the shown column order; the logical indices are kept for the
    // model lookups.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (grid->isColumnHidden(logical))
            continue;
        columns << logical;
        QString title = model->headerData(logical, Qt::Horizontal).toString();
        // The sort mark is the grid's state, not part of the title.
        if (title.endsWith(QStringLiteral(" ▲")) || title.endsWith(QStringLiteral(" ▼")))
            title.chop(2);
        content.titles << title;
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        QVariantList values;
        for (int c : columns) {
            // A date stays a date (a spreadsheet gets a date cell); anything else is taken as shown.
            const QModelIndex index = model->index(row, c);
            const QVariant value = model->data(index, Qt::EditRole);
            values << (IsDate(value) ? value : model->data(index));
        }
        content.rows << values;
    }
    return content;
}

namespace {

bool IsNumber(const QVariant& v) {
    // Only these types count as numbers; a number held in a string is treated as text.
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

QString CellText(const QVariant& v) {
    // Dates use the program's own formats. A null value gives an empty text rather than its type's
    // default.
    if (v.metaType().id() == QMetaType::QDateTime)
        return FormatDateTime(v.toDateTime());
    if (v.metaType().id() == QMetaType::QDate)
        return FormatShortDate(v.toDate());
    return v.isNull() ? QString() : v.toString();
}

// A spreadsheet opening a CSV or text file reads a cell starting with "=", "+", "-" or "@"
// as a formula. Texts from outside (buyer names, addresses, memos) must stay texts there:
// such a cell gets a leading "'" unless it is a plain number.
QString PlainCellText(const QVariant& v) {
    QString text = CellText(v);
    // Values of a numeric type pass unchanged, whatever their sign.
    if (text.isEmpty() || IsNumber(v))
        return text;
    const QChar first = text.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@')
        return text;
    // Example: "-5" parses as a number and stays as it is, while "-abc", "=SUM(A1)" and "@x" get a
    // leading "'".
    bool number = false;
    text.toDouble(&number);
    return number ? text : u'\'' + text;
}

QString CsvField(const QString& text) {
    // Only texts holding a comma, a quote or a line break are quoted; for example a"b becomes
    // "a""b".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString RtfText(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Backslash and braces are RTF control characters, so they are escaped.
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\line ");
        } else if (c == u'\r') {
            continue;
        } else if (u < 128) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1?").arg(static_cast<short>(u));
        }
    }
    return out;
}

QByteArray TextExport(const GridContent& content, ExportKind kind) {
    QString out;
    const QString eol = QStringLiteral("\r\n");
    if (kind == ExportKind::Text || kind == ExportKind::Csv) {
        const QChar sep = kind == ExportKind::Csv ? u',' : u'\t';
        auto line = [&](const QStringList& cells) {
            QStringList fields;
            for (const QString& c : cells)
                fields << (kind == ExportKind::Csv ? CsvField(c) : QString(c).replace(u'\t', u' '));
            out += fields.join(sep) + eol;
        };
        line(content.titles);
        for (const QVariantList& row : content.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << PlainCellText(v);
            line(cells);
        }
        QByteArray bytes = out.toUtf8();
        // Only CSV gets the three-byte prefix; the text file is plain UTF-8.
        if (kind == ExportKind::Csv)
            bytes.prepend("\xEF\xBB\xBF");
        return bytes;
    }
    if (kind == ExportKind::Html) {
        out += QStringLiteral(
                   "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">") +
               eol + QStringLiteral("</head><body><table border=\"1\" cellspacing=\"0\">") + eol;
        out += QStringLiteral("<tr>");
        for (const QString& t : content.titles)
            out += QStringLiteral("<th>") + t.toHtmlEscaped() + QStringLiteral("</th>");
        out += QStringLiteral("</tr>") + eol;
        for (const QVariantList& row : content.rows) {
            out += QStringLiteral("<tr>");
            for (const QVariant& v : row) {
                // Numbers are right-aligned. HTML and RTF use CellText, so they get no apostrophe
                // prefix.
                out += (IsNumber(v) ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>")) +
                       CellText(v).toHtmlEscaped() + QStringLiteral("</td>");
            }
            out += QStringLiteral("</tr>") + eol;
        }
        out += QStringLiteral("</table></body></html>") + eol;
        return out.toUtf8();
    }
    // RTF: one table row per grid row, cells 1500 twips wide.
    out += QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}") +
           eol;
    auto row = [&](const QStringList& cells, bool bold) {
        out += QStringLiteral("\\trowd\\trgaph60");
        for (int i = 0; i < cells.size(); ++i)
            out += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1")
                       .arg((i + 1) * 1500);
        out += eol;
        for (const QString& c : cells)
            out += QStringLiteral("\\pard\\intbl\\f0\\fs20") +
                   (bold ? QStringLiteral("\\b ") : QStringLiteral(" ")) + RtfText(c) +
                   (bold ? QStringLiteral("\\b0") : QString()) + QStringLiteral("\\cell") + eol;
        out += QStringLiteral("\\row") + eol;
    };
    // The title row is bold; data rows are not.
    row(content.titles, true);
    for (const QVariantList& r : content.rows) {
        QStringList cells;
        for (const QVariant& v : r)
            cells << CellText(v);
        row(cells, false);
    }
    out += QStringLiteral("\\pard}") + eol;
    return out.toUtf8();
}

// The workbook reaches the disk only in workbook_close, so a write error may show up only there.
void WriteSpreadsheet(const GridContent& content, const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook* book = workbook_new(path.constData());
    if (!book)
        throw AppError(QStringLiteral("无法写入文件：") + fileName);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format* dateOnly = workbook_add_format(book);
    format_set_num_format(dateOnly, "yyyy-mm-dd");
    // Titles go to sheet row 0 in bold; data row r goes to sheet row r + 1.
    for (int c = 0; c < content.titles.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), content.titles[c].toUtf8().constData(),
                               bold);
    for (int r = 0; r < content.rows.size(); ++r) {
        const QVariantList& row = content.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            const auto rr = static_cast<lxw_row_t>(r + 1);
            const auto cc = static_cast<lxw_col_t>(c);
            // A null value leaves its cell empty.
            if (row[c].isNull())
                continue;
            if (IsNumber(row[c])) {
                worksheet_write_number(sheet, rr, cc, row[c].toDouble(), nullptr);
            } else if (IsDate(row[c])) {
                // A date-only value becomes midnight of its day and gets the date-only format.
                // Seconds are whole numbers, so milliseconds are dropped.
                const QDateTime dt = row[c].metaType().id() == QMetaType::QDate ? row[c].toDate().startOfDay()
                                                                                : row[c].toDateTime();
                lxw_datetime cell{dt.date().year(),   dt.date().month(),
                                  dt.date().day(),    dt.time().hour(),
                                  dt.time().minute(), static_cast<double>(dt.time().second())};
                worksheet_write_datetime(sheet, rr, cc, &cell,
                                         row[c].metaType().id() == QMetaType::QDate ? dateOnly : dateTime);
            } else {
                // A cell holds at most 32767 characters; a longer text is cut, not lost.
                worksheet_write_string(sheet, rr, cc, row[c].toString().left(32767).toUtf8().constData(),
                                       nullptr);
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        // The partly written file is removed before the error is raised.
        QFile::remove(fileName);
        throw AppError(QStringLiteral("无法写入文件：") + fileName);
    }
}

}  // namespace

void WriteGridExport(const GridContent& content, ExportKind kind, const QString& fileName) {
    if (kind == ExportKind::Spreadsheet) {
        WriteSpreadsheet(content, fileName);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(fileName);
    const QByteArray bytes = TextExport(content, kind);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("无法写入文件：") + fileName);
}

QString ExportDoneMessage(qint64 elapsedMs) {
    // Hours are dropped: 3,725,000 ms leaves 125,000 ms, which is 2 minutes 5 seconds.
    return QStringLiteral("表格内容已经成功地导出！\n导出过程耗时：") + FormatElapsed(elapsedMs % 3600000) +
           QStringLiteral("。");
}

void ExportGrid(QTableView* grid, ExportKind kind, const QString& proposedName, QWidget* parent) {
    const QString fileName =
        ChooseSaveFile(parent ? parent : grid, proposedName, ExportFilter(kind), ExportSuffix(kind));
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    // The measured time includes the re-read below as well as the writing.
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    {
        // The block scopes the wait cursor, so it is restored before the message box appears.
        WaitCursor wait;
        // Rows are re-read first so the file holds what the database holds now.
        if (auto* model = dynamic_cast<ListGridModel*>(grid->model()); model && model->isOpen())
            model->refresh();
        // The grid's current-row handlers must not run for every exported row.
        const QSignalBlocker block(grid->selectionModel());
        try {
            WriteGridExport(ReadGridContent(grid), kind, fileName);
        } catch (const AppError&) {
            ok = false;
        }
    }
    if (ok)
        ShowInfo(parent ? parent : grid, ExportDoneMessage(timer.elapsed()));
    else
        ShowError(parent ? parent : grid, QStringLiteral("导出失败，表格内容没有导出！"));
}

}  // namespace tovana::ui
