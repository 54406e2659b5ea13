#pragma once
// The grid of the book windows: the rows of a data set, shown with titles, edited in place
// one row at a time (an edited or new row is kept until the window saves or cancels it).
#include <QStandardItemModel>
#include <QString>
#include <QTableView>
#include <QVariantMap>

#include <functional>

#include "storage/data_set.h"

namespace tovana::addressbook::ui {

struct BookField {
    BookField(QString field, QString title, bool readOnly = false,
              std::function<QString(const QVariant&)> display = {})
        : field(std::move(field)), title(std::move(title)), readOnly(readOnly), display(std::move(display)) {}
    QString field;
    QString title;
    bool readOnly = false;
    // Turns a stored value into the shown text (e.g. 1 → "是"); the value itself otherwise.
    std::function<QString(const QVariant&)> display;
};

class BookGrid : public QTableView {
    Q_OBJECT
  public:
    explicit BookGrid(QWidget* parent = nullptr);
    using QTableView::edit;

    // The shown columns; `keyField` identifies a row (not shown). Cells of `table`'s text
    // columns take at most the column's length.
    void setFields(const QList<BookField>& fields, const QString& keyField, const QString& table = {});
    // Shows the rows of the (open) data set and keeps the key of each.
    void load(const storage::DataSet& dataSet);
    // Makes the row with that key current; false when there is none.
    bool locate(const QVariant& key);

    int rows() const { return model_.rowCount(); }
    // The column showing the field, or -1.
    int fieldColumn(const QString& field) const;
    QVariant key(int row) const;
    QVariant currentKey() const { return key(currentIndex().row()); }
    QString text(int row, const QString& field) const;

    // Title clicks cycle the column's order: none → ascending (▲) → descending (▼) → none
    // (the order the rows came in).
    void enableTitleSort();
    void toggleSort(int column);

    enum class Mode { Browse, Edit, Insert };
    Mode mode() const { return mode_; }
    bool editing() const { return mode_ != Mode::Browse; }
    // Opens the current row for editing.
    void beginEdit();
    // Appends an empty row with the given values and opens it, focus on `focusField`.
    void beginInsert(const QVariantMap& values, const QString& focusField);
    // Takes over what is typed in an open cell editor.
    void commitPending();
    // The texts of the row being edited (or of the current row), by field.
    QVariantMap record() const;
    // Leaves editing without changing the shown rows (the caller reloads after a save).
    void endEdit();
    // Drops a new row / restores an edited one.
    void cancelEdit();

    // Brings the current cell back onto the row being edited (after a refused save).
    void returnToEditRow();

  public slots:
    // Enter from the last cell of the grid: the row being edited is stored.
    void enterPastLastCell();

  signals:
    void modeChanged();
    // The row being edited was left for another row, or Enter was pressed in the last cell:
    // the window stores the row (see PostEditedRows).
    void postRequested();

  protected:
    // Typing on a cell (or F2) opens its row for editing, as in a spreadsheet.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void setRowEditable(int row, bool editable);

    QStandardItemModel model_;
    QList<BookField> fields_;
    QString keyField_;
    Mode mode_ = Mode::Browse;
    int editRow_ = -1;
    int sortColumn_ = -1;
    int sortState_ = 0;  // 0 none, 1 ascending, 2 descending
    QList<QVariant> savedRow_;
};

// Stores the grid's edited row with `save` whenever it asks (another row became current, or
// Enter left the last cell), then moves on to the row the user went to. A refused row
// (`save` raises) is reported and stays in editing with the cursor back on it.
void PostEditedRows(BookGrid* grid, QWidget* window, std::function<void()> save);

}  // namespace tovana::addressbook::ui
