#pragma once
// Pieces the two tabs of the bill window share: the footer row under a grid and the list's
// cell painter.
#include <QHash>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>

#include "app/ui/grid.h"
#include "common/datetime_format.h"
#include "storage/data_access.h"

namespace tovana::bills::ui {

// One row under a grid showing texts per column, kept aligned with the grid's columns.
class GridFooter : public QTableWidget {
  public:
    GridFooter(QTableView* grid, QWidget* parent) : QTableWidget(1, 0, parent), grid_(grid) {
        horizontalHeader()->hide();
        verticalHeader()->hide();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(verticalHeader()->defaultSectionSize() + 2 * frameWidth());
        QPalette p = palette();
        p.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xE8));
        setPalette(p);
        QHeaderView* h = grid->horizontalHeader();
        connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
            if (logical < columnCount())
                setColumnWidth(logical, size);
        });
        connect(h, &QHeaderView::sectionMoved, this, [this] { sync(); });
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(),
                &QScrollBar::setValue);
    }
    // Takes the grid's columns (count, widths, hidden, order); the texts are cleared.
    void sync() {
        const int n = grid_->model() ? grid_->model()->columnCount() : 0;
        clearContents();
        setColumnCount(n);
        QHeaderView* h = grid_->horizontalHeader();
        for (int c = 0; c < n; ++c) {
            setColumnWidth(c, h->sectionSize(c));
            setColumnHidden(c, h->isSectionHidden(c));
        }
        for (int visual = 0; visual < n; ++visual) {
            const int logical = h->logicalIndex(visual);
            const int from = horizontalHeader()->visualIndex(logical);
            if (from != visual)
                horizontalHeader()->moveSection(from, visual);
        }
        horizontalScrollBar()->setValue(grid_->horizontalScrollBar()->value());
    }
    void setText(int column, const QString& text, bool right = true) {
        if (column < 0 || column >= columnCount())
            return;
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        setItem(0, column, item);
    }
    QString text(int column) const {
        const QTableWidgetItem* i = item(0, column);
        return i ? i->text() : QString();
    }

  private:
    QTableView* grid_;
};

// The list shows the company's name for shipType and a tick for printed bills.
class ListDelegate : public QStyledItemDelegate {
  public:
    ListDelegate(tovana::ui::SqlGridModel* model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}
    void loadCompanies() {
        names_.clear();
        QSqlQuery q = storage::OpenParamSql(QStringLiteral("select ID,shipName from shipType"), {});
        while (q.next())
            names_.insert(q.value(0).toInt(), q.value(1).toString());
    }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString field = model_->fieldName(index.column());
        if (field == QLatin1String("shipType")) {
            const int id = index.data().toInt();
            option->text = names_.contains(id) ? names_.value(id) : index.data().toString();
        } else if (field == QLatin1String("Printed")) {
            option->text = index.data().toInt() != 0 ? QStringLiteral("√") : QString();
            option->displayAlignment = Qt::AlignCenter;
        } else if (field == QLatin1String("Postage") || field == QLatin1String("TotalAmount") ||
                   field == QLatin1String("TotalMoney")) {
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        } else if (field == QLatin1String("FDate")) {
            const std::optional<QDateTime> dt = FromDbDateTime(index.data().toString());
            if (dt)
                option->text = FormatDateTime(*dt);
        }
    }

  private:
    tovana::ui::SqlGridModel* model_;
    QHash<int, QString> names_;
};

}  // namespace tovana::bills::ui
