#pragma once
// The rows of the template library as the list of TfrmEPFList shows and edits them: name,
// express company (its name shown, its ID edited through a drop-down), 默认 as 是/否 (read
// only, tinted) and 隐藏 as a check box. One row at a time is edited, as a data-aware grid
// does: typing into a browsed row opens it for editing, a new row is appended at the end.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include "storage/data_set.h"
#include "templates/template_library.h"

namespace tovana::templates::ui {

struct LibraryRow {
    qint64 id = 0;
    QString name;
    int expressComp = 0;
    int isDefault = 0;
    bool hide = false;
};

class LibraryModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Name, Company, Default, Hide, ColumnCount };
    enum class Mode { Browse, Edit, Insert };

    explicit LibraryModel(QObject* parent = nullptr);

    // The rows of an open data set over qh_EPFList; browsing afterwards.
    void load(const storage::DataSet& dataSet);
    // The express companies: ID → shipName, in drop-down order.
    void setCompanies(const QList<QPair<int, QString>>& companies);
    const QList<QPair<int, QString>>& companies() const { return companies_; }

    int rowOf(qint64 id) const;
    const LibraryRow& row(int r) const { return rows_[r]; }

    Mode mode() const { return mode_; }
    int editRow() const { return editRow_; }
    // Opens a row for editing (the row being edited stays so).
    void beginEdit(int row);
    // Appends an empty row opened for editing; returns it.
    int beginInsert();
    // The row being edited as it would be stored.
    LibraryEntry editedEntry() const;
    // Leaves editing: a new row is dropped, an edited one gets its stored values back.
    void cancelEdit();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  signals:
    void modeChanged();

  private:
    QList<LibraryRow> rows_;
    QList<QPair<int, QString>> companies_;
    QHash<int, QString> companyNames_;
    Mode mode_ = Mode::Browse;
    int editRow_ = -1;
    LibraryRow saved_;
};

// The cell editors: a drop-down of the express companies for the company column, a text
// of at most 50 characters for the name.
class LibraryDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // The cell editor that is open, or null.
    QWidget* openEditor() const { return editor_; }

  private:
    mutable QPointer<QWidget> editor_;
};

// The list's view: cell editors can be taken over or dropped from outside (save, cancel).
class LibraryGrid : public QTableView {
    Q_OBJECT
  public:
    explicit LibraryGrid(QWidget* parent = nullptr);
    // Takes over what is typed in an open cell editor.
    void commitPending();
    // Closes an open cell editor without taking over its text.
    void discardPending();

  private:
    QWidget* openEditor() const;
    LibraryDelegate* delegate_;
};

}  // namespace tovana::templates::ui
