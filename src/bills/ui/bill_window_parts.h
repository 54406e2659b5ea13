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

#include "addressbook/address_book.h"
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

// The cells of the list: the company's name for shipType, a tick for printed bills and the
// deal time in the program's format, as the model's shown texts (so the find and the
// export see them too); the amounts right-aligned and the tick centred.
class ListDelegate : public QStyledItemDelegate {
  public:
    ListDelegate(tovana::ui::SqlGridModel* model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {
        model->setDisplayText(QStringLiteral("shipType"), [this](const QVariant& v) -> QVariant {
            const auto it = names_.constFind(v.toInt());
            return v.isNull() || it == names_.constEnd() ? v : QVariant(*it);
        });
        model->setDisplayText(QStringLiteral("Printed"), [](const QVariant& v) -> QVariant {
            return v.toInt() != 0 ? QStringLiteral("√") : QString();
        });
        model->setDisplayText(QStringLiteral("FDate"), [](const QVariant& v) -> QVariant {
            const std::optional<QDateTime> dt = FromDbDateTime(v.toString());
            return dt ? QVariant(FormatDateTime(*dt)) : v;
        });
    }
    void loadCompanies() { names_ = addressbook::ExpressCompanyNames(); }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString field = model_->fieldName(index.column());
        if (field == QLatin1String("Printed"))
            option->displayAlignment = Qt::AlignCenter;
        else if (field == QLatin1String("Postage") || field == QLatin1String("TotalAmount") ||
                 field == QLatin1String("TotalMoney"))
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

  private:
    tovana::ui::SqlGridModel* model_;
    QHash<int, QString> names_;
};

}  // namespace tovana::bills::ui
