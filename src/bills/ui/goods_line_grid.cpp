/*
 * Pairs the bill's goods-line model with a table view, a footer row and a context menu. The footer
 * shows the line count and the sums of Amount, Discount and Money. It is rewritten whenever rows
 * are inserted, removed or reset, or data changes, and lineCountChanged reports the new count.
 * Adding, copying and exporting first commit any open cell editor so the typed value is in the
 * model. handleKey gives the grid's keyboard rules to whoever passes it key events.
 */
#include "bills/ui/goods_line_grid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ui/grid.h"
#include "app/ui/grid_footer.h"
#include "app/ui/message_box.h"
#include "bills/bill_fields.h"

namespace tovana::bills::ui {

using tovana::ui::Guarded;

namespace {

// Up to 15 significant digits with no trailing zeros: 3.0 shows "3", and 0.1 + 0.2 shows "0.3"
// rather than its binary tail.
QString NumberText(double v) {
    return QString::number(v, 'g', 15);
}

// The grid view: commits an open cell editor on request.
class GoodsView : public QTableView {
  public:
    using QTableView::QTableView;
    void commitEditor() {
        if (state() == QAbstractItemView::EditingState)
            currentChanged(currentIndex(), currentIndex());
    }
};

}  // namespace

GoodsLineGrid::GoodsLineGrid(BillDocument* document, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    model_ = new GoodsLineModel(document, this);
    view_ = new GoodsView(this);
    view_->setObjectName(QStringLiteral("gridEhDetail"));
    view_->setModel(model_);
    view_->verticalHeader()->hide();
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // AnyKeyPressed lets typing on a cell start editing it directly.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every text cell takes at most what its column holds.
    auto* limits = new tovana::ui::MaxLengthDelegate(view_);
    // Each listed column is capped at the stored length of its bill field; other columns get no
    // cap.
    for (const auto& [column, field] :
         {std::pair{GoodsLineModel::OrderId, "OrderID_taobao"}, std::pair{GoodsLineModel::ArtNo, "ArtNo"},
          std::pair{GoodsLineModel::GoodsName, "GoodsName"}, std::pair{GoodsLineModel::Spec, "SPEC"}})
        limits->setMaxLength(column, BillFieldLength(QString::fromLatin1(field)));
    view_->setItemDelegate(limits);
    view_->horizontalHeader()->resizeSection(GoodsLineModel::SeqNum, 50);
    view_->horizontalHeader()->resizeSection(GoodsLineModel::GoodsName, 240);
    footer_ = new tovana::ui::GridFooter(view_, this);
    footer_->setObjectName(QStringLiteral("gridEhDetailFooter"));
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);
    buildMenu();

    // Shared by row inserts, removals and resets, since only these change the line count. Data
    // changes refresh just the sums.
    const auto linesChanged = [this] {
        updateFooter();
        emit lineCountChanged(model_->rowCount());
    };
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, signal, this, linesChanged);
    connect(model_, &QAbstractItemModel::modelReset, this, linesChanged);
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { updateFooter(); });
    // The footer takes the view's columns before the first texts are set, because setText ignores
    // columns the footer does not have.
    footer_->sync();
    updateFooter();
}

void GoodsLineGrid::buildMenu() {
    menu_ = new QMenu(view_);
    menu_->setObjectName(QStringLiteral("pMenuDetail"));
    QAction* addLine = menu_->addAction(QStringLiteral("新增一行(Insert)"));
    addLine->setObjectName(QStringLiteral("nAddLine"));
    QAction* deleteLine = menu_->addAction(QStringLiteral("删除当前行"));
    deleteLine->setObjectName(QStringLiteral("nDelLine"));
    copyAndNew_ = menu_->addAction(QStringLiteral("以此条记录复制新增"));
    copyAndNew_->setObjectName(QStringLiteral("nCopyAndNew"));
    QAction* copyText = menu_->addAction(QStringLiteral("复制文本"));
    copyText->setObjectName(QStringLiteral("nCopyText"));
    copyText->setShortcut(QKeySequence::Copy);
    // Ctrl+C works while the view or its editor has the focus. It does not need the menu to be
    // open, since the action is also added to the view.
    copyText->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view_->addAction(copyText);
    QMenu* exportMenu = menu_->addMenu(QStringLiteral("导出"));
    // The submenu's own action is kept so the whole export menu can be disabled at once.
    export_ = exportMenu->menuAction();
    export_->setObjectName(QStringLiteral("nDetailExp"));
    for (const auto& [caption, kind] : tovana::ui::ExportMenuKinds()) {
        connect(exportMenu->addAction(caption), &QAction::triggered, this, [this, kind] {
            Guarded(
                [this, kind] {
                    commitEditor();
                    // An empty grid exports nothing.
                    if (model_->rowCount() > 0)
                        tovana::ui::ExportGrid(view_, kind, QStringLiteral("发货明细"), this);
                },
                this);
        });
    }
    connectMenu(addLine, deleteLine, copyText);
}

void GoodsLineGrid::connectMenu(QAction* addLine, QAction* deleteLine, QAction* copyText) {
    connect(view_, &QWidget::customContextMenuRequested, this, [this, deleteLine](const QPoint& pos) {
        // Re-evaluated each time the menu opens. Adding a line stays enabled even with no lines.
        const bool any = model_->rowCount() > 0;
        copyAndNew_->setEnabled(any);
        export_->setEnabled(any);
        deleteLine->setEnabled(any);
        menu_->popup(view_->viewport()->mapToGlobal(pos));
    });
    connect(addLine, &QAction::triggered, this, [this] { this->addLine(); });
    connect(deleteLine, &QAction::triggered, this, [this] {
        const QModelIndex i = view_->currentIndex();
        if (i.isValid())
            model_->removeLine(i.row());
    });
    connect(copyAndNew_, &QAction::triggered, this, [this] {
        // The copy is a new line of the bill, stored with it on the next save.
        commitEditor();
        const QModelIndex i = view_->currentIndex();
        if (!i.isValid())
            return;
        // The committed current line is appended as a copy, and the cursor moves to the copy's
        // first editable column.
        const int row = model_->appendLine(model_->lines().at(i.row()));
        view_->setCurrentIndex(model_->index(row, GoodsLineModel::OrderId));
    });
    connect(copyText, &QAction::triggered, this, [this] {
        const QModelIndex i = view_->currentIndex();
        // Only the current cell's edit value is copied, not a selection.
        if (i.isValid())
            QApplication::clipboard()->setText(i.data(Qt::EditRole).toString());
    });
}

void GoodsLineGrid::commitEditor() {
    static_cast<GoodsView*>(view_)->commitEditor();
}

void GoodsLineGrid::addLine() {
    // Without committing first, the text in an open editor would be lost or written into the wrong
    // row once the cursor moves.
    commitEditor();
    const int row = model_->appendLine();
    view_->setFocus();
    view_->setCurrentIndex(model_->index(row, GoodsLineModel::OrderId));
}

void GoodsLineGrid::updateFooter() {
    // A full sync clears every text, so it runs only when the column count no longer matches. The
    // texts are written again just below.
    if (footer_->columnCount() != model_->columnCount())
        footer_->sync();
    footer_->setText(GoodsLineModel::SeqNum, QString::number(model_->rowCount()));
    for (GoodsLineModel::Column c : {GoodsLineModel::Amount, GoodsLineModel::Discount, GoodsLineModel::Money})
        footer_->setText(c, NumberText(model_->sum(c)));
}

QString GoodsLineGrid::footerText(int column) const {
    return footer_->text(column);
}

// An empty grid has no blank last line. So Down on an empty grid, where the current index is
// invalid and counts as the last row, adds the first line.
bool GoodsLineGrid::lastLineIsBlank() const {
    if (model_->rowCount() == 0)
        return false;
    const GoodsLine& l = model_->lines().last();
    return l.orderId.isEmpty() && l.artNo.isEmpty() && l.goodsName.isEmpty() && l.spec.isEmpty() &&
           l.price == 0 && l.amount == 0 && l.discount == 0 && l.money == 0;
}

// Returns true when the key was consumed; any other key is left to normal handling.
bool GoodsLineGrid::handleKey(QWidget* receiver, QKeyEvent* key) {
    const QModelIndex current = view_->currentIndex();
    const bool lastRow = !current.isValid() || current.row() == model_->rowCount() - 1;
    // Only when the view itself receives the key, so an open cell editor keeps Insert.
    if (key->key() == Qt::Key_Insert && receiver == view_) {
        addLine();
        return true;
    }
    // Down below the last line starts a new one, unless the last line is still blank.
    if (key->key() == Qt::Key_Down && receiver == view_ && lastRow && !lastLineIsBlank()) {
        addLine();
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // From the last cell of the last line Enter starts a new line.
    if (enter && key->modifiers() == Qt::NoModifier && lastRow && current.isValid() &&
        current.column() == GoodsLineModel::Money) {
        addLine();
        return true;
    }
    return false;
}

}  // namespace tovana::bills::ui
