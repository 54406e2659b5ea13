#pragma once
// The grid properties dialog (TfrmFmtGd, "表格属性设置"). It edits working copies of the
// grid's columns (add, modify, delete, drag one entry onto another to exchange them) and
// its fonts, row heights, body rows, position and options; OK hands back the edited grid,
// cancel discards the copies.
#include <QDialog>
#include <QListWidget>

#include <optional>

#include "designer/ui/dialog_context.h"
#include "templates/template_model.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace tovana::designer::ui {

class LengthEdit;

// The column list: F4 adds, F6 modifies, F5 deletes; a left-button drag from one entry onto
// another asks to exchange the two (a drop below the last entry means the last one).
class ColumnList : public QListWidget {
    Q_OBJECT
  public:
    explicit ColumnList(QWidget* parent = nullptr);

  signals:
    void addRequested();
    void modifyRequested();
    void deleteRequested();
    void exchangeRequested(int from, int to);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int dragRow_ = -1;
    bool dragging_ = false;
    QPoint pressPos_;
};

class GridDialog : public QDialog {
    Q_OBJECT
  public:
    GridDialog(const templates::DataGrid& grid, const DialogContext& context, QWidget* parent = nullptr);

    // The edited copy of the grid.
    templates::DataGrid grid() const;
    // The working copies of the columns, in list order.
    const QList<templates::GridColumn>& columns() const { return columns_; }
    ColumnList* columnList() const { return list_; }

    void addColumn();
    void modifyColumn();
    void deleteColumn();
    void exchangeColumns(int from, int to);

    // The list entry of a column: caption "=" data source.
    static QString EntryText(const templates::GridColumn& column);

  private:
    void autoRowsToggled(bool on);
    void chooseFont(templates::FontSpec& font, QLabel* description);

    DialogContext context_;
    templates::DataGrid original_;
    QList<templates::GridColumn> columns_;
    templates::FontSpec titleFont_;
    templates::FontSpec bodyFont_;

    ColumnList* list_;
    QLabel* titleFontText_;
    QLabel* bodyFontText_;
    LengthEdit* titleRowHeight_;
    LengthEdit* bodyRowHeight_;
    QSpinBox* bodyRowCount_;
    QCheckBox* autoRows_;
    LengthEdit* left_;
    LengthEdit* top_;
    QCheckBox* printGridLine_;
    QSpinBox* columnsCount_;
};

// Shows the dialog; the edited grid, or nothing on cancel.
std::optional<templates::DataGrid> EditGrid(QWidget* parent, const templates::DataGrid& grid,
                                            const DialogContext& context);

}  // namespace tovana::designer::ui
