#include "bills/ui/batch_print_box.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "bills/bill_service.h"
#include "bills/ui/form_helpers.h"

namespace tovana::bills::ui {

namespace {

// The two kinds of a batch, in the order of their radio buttons.
enum BatchKind { Waybills = 0, DeliveryNotes = 1 };
// The two orders of a batch, in the order of their radio buttons.
enum BatchOrder { AsShown = 0, ByNumber = 1 };

// A framed row of radio buttons in `group`, ids in item order, the first one checked.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const QString& title, const QStringList& items,
                      QButtonGroup* group) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* layout = new QHBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], box);
        group->addButton(radio, i);
        radio->setChecked(i == 0);
        layout->addWidget(radio);
    }
    return box;
}

}  // namespace

BatchPrintBox::BatchPrintBox(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    type_ = new QButtonGroup(this);
    QGroupBox* typeBox = RadioGroup(this, "RGBatPrintType", QStringLiteral("批量打印"),
                                    {QStringLiteral("快递单"), QStringLiteral("发货单")}, type_);
    order_ = new QButtonGroup(this);
    orderBox_ = RadioGroup(this, "RGPrintOrder", QStringLiteral("打印顺序"),
                           {QStringLiteral("按显示"), QStringLiteral("按单号")}, order_);
    onlySelected_ = new QCheckBox(QStringLiteral("只打印我选中的单据"), this);
    onlySelected_->setObjectName(QStringLiteral("chkOnlyPrintSelected"));
    button_ = MakeButton(this, "btnMultiPrint", QStringLiteral("批量打印"));
    for (QWidget* w : {static_cast<QWidget*>(typeBox), static_cast<QWidget*>(orderBox_),
                       static_cast<QWidget*>(onlySelected_), static_cast<QWidget*>(button_)})
        layout->addWidget(w);
    layout->addStretch();
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("pMenuMultiPrint"));
    connect(button_, &QPushButton::clicked, this,
            [this] { tovana::ui::Guarded([this] { choose(); }, this); });
}

void BatchPrintBox::choose() {
    menu_->clear();
    if (type_->checkedId() == DeliveryNotes) {
        emit printRequested(std::nullopt);
        return;
    }
    for (const auto& [id, name] : BillService::WaybillTemplates()) {
        QAction* a = menu_->addAction(name);
        connect(a, &QAction::triggered, this, [this, id] { emit printRequested(id); });
    }
    menu_->popup(button_->mapToGlobal(QPoint(0, button_->height())));
}

bool BatchPrintBox::byNumber() const {
    return order_->checkedId() == ByNumber;
}

bool BatchPrintBox::onlySelected() const {
    return onlySelected_->isChecked();
}

void BatchPrintBox::setRowsPresent(bool rows) {
    button_->setEnabled(rows);
    orderBox_->setEnabled(rows);
}

}  // namespace tovana::bills::ui
