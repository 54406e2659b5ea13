#pragma once
// Grids over database selects: the model with its title sort marks, the three-state title
// sort, and the export of a grid's content to text, CSV, HTML, RTF and spreadsheet files.
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariantList>
#include <QVector>

#include <functional>

namespace tovana::ui {

// A grid model over a list that its owner reads from the database, perhaps a part at a time:
// a title click sorts the whole list (the owner reads it again in that order, not only the
// rows read so far), and the export and the find read every row first.
class ListGridModel {
  public:
    enum class SortMark { None, Ascending, Descending };
    virtual ~ListGridModel() = default;

    virtual bool isOpen() const = 0;
    virtual QString fieldName(int column) const = 0;
    // False for columns that do not sort (long texts, pictures).
    virtual bool sortsBy(int column) const = 0;
    // Sorts by the column's field (None: the list's own order) and reads the list again.
    virtual void setSort(int column, SortMark mark) = 0;
    virtual int sortColumn() const = 0;
    virtual SortMark sortMark() const = 0;
    // Reads the list again in the current order.
    virtual void refresh() = 0;
    // Reads the rows not read yet, so that every row of the list is at hand.
    virtual void readAllRows() = 0;
};

// A read-only grid model over a select with bound values. The sort order is applied
// around the select, so the select itself stays as written; the sorted column's title
// carries "▲" (ascending) or "▼" (descending).
class SqlGridModel : public QSqlQueryModel, public ListGridModel {
    Q_OBJECT
  public:
    explicit SqlGridModel(QObject* parent = nullptr);

    // The select (program-written text, values bound) on the connection (default: main).
    void setSelect(const QString& sql, const QVariantList& values = {}, QSqlDatabase db = {});
    // Re-reads the select with the current sort order.
    void refresh() override;
    void readAllRows() override;
    bool isOpen() const override { return open_; }

    // Shown titles by field name (the field name is shown otherwise).
    void setTitle(const QString& field, const QString& title);
    // The text a field's cells show instead of the stored value (a looked-up name, a mark,
    // a formatted date). The grid, its find and its export all show it; sorting and the
    // record stay on the stored value.
    using DisplayText = std::function<QVariant(const QVariant& stored)>;
    void setDisplayText(const QString& field, DisplayText text);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Fields that hold long texts or pictures; they do not sort.
    void setLargeObjectFields(const QStringList& fields);
    bool isLargeObject(int column) const;
    // Not large objects nor names holding ";".
    bool sortsBy(int column) const override;

    // Sorts by the column's field (None: the select's own order) and re-reads.
    void setSort(int column, SortMark mark) override;
    int sortColumn() const override { return sortColumn_; }
    SortMark sortMark() const override { return sortMark_; }
    QString fieldName(int column) const override;

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    QString sql_;
    QVariantList values_;
    QSqlDatabase db_;
    bool open_ = false;
    QHash<QString, QString> titles_;
    QHash<QString, DisplayText> displayTexts_;
    QSet<QString> largeObjects_;
    int sortColumn_ = -1;
    SortMark sortMark_ = SortMark::None;
};

// A title click: cycles the column's sort mark none → ascending → descending → none and
// sorts the grid's list accordingly. For an open ListGridModel (SqlGridModel: large-object
// fields and names holding ";" do not sort), or any model behind a QSortFilterProxyModel (the
// header's sort arrow is the mark). Shows the wait cursor meanwhile.
void ToggleColumnSort(QTableView* grid, int column);
// Makes title clicks of the grid sort this way.
void EnableTitleSort(QTableView* grid);

// Cell editors that take at most a column's number of characters (its length in the
// database), so that a text too long for its column cannot be typed into a grid.
class MaxLengthDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // 0: no limit.
    void setMaxLength(int column, int length);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

  private:
    QHash<int, int> lengths_;
};

enum class ExportKind { Spreadsheet, Text, Html, Rtf, Csv };

// The entries of an "export as" menu, in menu order, with their captions.
const QList<QPair<QString, ExportKind>>& ExportMenuKinds();

// The filter and default suffix of the save dialog for a kind.
QString ExportFilter(ExportKind kind);
QString ExportSuffix(ExportKind kind);

// What a grid shows: titles of the visible columns in their shown order and all rows.
struct GridContent {
    QStringList titles;
    QVector<QVariantList> rows;
};
GridContent ReadGridContent(QTableView* grid);

// Writes the content as a file of that kind. Raises AppError when the file cannot be written.
void WriteGridExport(const GridContent& content, ExportKind kind, const QString& fileName);

// The export command: offers the save dialog with the proposed name, writes all rows of
// the grid and reports "表格内容已经成功地导出！" with the time it took, or
// "导出失败，表格内容没有导出！" when the file could not be written.
void ExportGrid(QTableView* grid, ExportKind kind, const QString& proposedName, QWidget* parent = nullptr);

// "表格内容已经成功地导出！\n导出过程耗时：MM分SS秒ZZZ毫秒。" (hours are dropped).
QString ExportDoneMessage(qint64 elapsedMs);

}  // namespace tovana::ui
