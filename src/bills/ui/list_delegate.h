#pragma once
// The cell painter of the bill list.
#include <QHash>
#include <QStyledItemDelegate>

#include "addressbook/address_book.h"
#include "app/ui/grid.h"
#include "bills/bill_fields.h"
#include "common/datetime_format.h"

namespace tovana::bills::ui {

// The cells of the list: the company's name for shipType, a tick for printed bills and the
// deal time in the program's format, as the model's shown texts (so the find and the
// export see them too); the amounts right-aligned and the tick centred.
class ListDelegate : public QStyledItemDelegate {
  public:
    ListDelegate(tovana::ui::SqlGridModel* model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {
        model->setDisplayText(QStringLiteral("shipType"), [this](const QVariant& v) -> QVariant {
            const auto it = names_.constFind(v.toInt());
            if (v.isNull() || v.toInt() == 0)  // no company
                return QString();
            return it == names_.constEnd() ? v : QVariant(*it);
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
        else if (const BillField* f = FindBillField(field); f && f->type == FieldType::Money)
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

  private:
    tovana::ui::SqlGridModel* model_;
    QHash<int, QString> names_;
};

}  // namespace tovana::bills::ui
