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

    // The shown columns; `keyField` identifies a row (not shown).
    void setFields(const QList<BookField>& fields, const QString& keyField);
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

  signals:
    void modeChanged();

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

}  // namespace tovana::addressbook::ui
