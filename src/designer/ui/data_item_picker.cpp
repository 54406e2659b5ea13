/*
 * Lets the user choose one or more data item names from three groups and inserts them into a line
 * edit. Choosing a group row refills the name list through showGroup, and each selection change
 * enables or disables OK through updateOk. accept() joins the selected names, inserts them into
 * the target and closes. PickDataItems runs the picker modally and reports whether that insertion
 * happened.
 */
#include "designer/ui/data_item_picker.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "print/data_items.h"

namespace tovana::designer::ui {

DataItemPicker::DataItemPicker(const QString& caption, const DataItems& items, QLineEdit* target,
                               QWidget* parent)
    : QDialog(parent), items_(items), target_(target) {
    setObjectName(QStringLiteral("TfrmSelect"));
    setWindowTitle(caption);
    groups_ = new QListWidget(this);
    groups_->setObjectName(QStringLiteral("lstGroup"));
    groups_->addItems({QStringLiteral("系统变量"), QStringLiteral("主项数据"), QStringLiteral("明细数据")});
    groups_->setFixedWidth(110);
    names_ = new QListWidget(this);
    names_->setObjectName(QStringLiteral("lstItems"));
    names_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DataItemPicker::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DataItemPicker::reject);

    auto* lists = new QHBoxLayout;
    lists->addWidget(groups_);
    lists->addWidget(names_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(buttons);
    resize(380, 420);

    connect(groups_, &QListWidget::currentRowChanged, this, &DataItemPicker::showGroup);
    connect(names_, &QListWidget::itemSelectionChanged, this, &DataItemPicker::updateOk);
    connect(names_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // Set after the connections, so showGroup runs at once and the picker opens on the header
    // items.
    groups_->setCurrentRow(kHeader);
}

void DataItemPicker::showGroup(int group) {
    // Clearing drops the old selection, so names from another group are never carried over.
    names_->clear();
    switch (group) {
        case kSystem:
            names_->addItems(print::SystemItemNames());
            break;
        case kHeader:
            names_->addItems(PickerEntries(items_.headerItems));
            break;
        case kDetail:
            names_->addItems(PickerEntries(items_.detailItems));
            break;
        default:
            break;
    }
    updateOk();
}

void DataItemPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // On first show the first name is preselected so OK works at once; an empty group leaves OK
    // disabled.
    if (names_->selectedItems().isEmpty() && names_->count() > 0) {
        names_->setCurrentRow(0);
        names_->item(0)->setSelected(true);
    }
    names_->setFocus();
}

void DataItemPicker::updateOk() {
    ok_->setEnabled(!names_->selectedItems().isEmpty());
}

QString DataItemPicker::chosenText() const {
    QStringList chosen;
    // Walks the rows in order instead of using selectedItems(), so names join in list order, not
    // in click order: choosing C and then A gives "A-C".
    for (int i = 0; i < names_->count(); ++i)
        if (names_->item(i)->isSelected())
            chosen << names_->item(i)->text();
    return chosen.join(u'-');
}

void DataItemPicker::accept() {
    const QString text = chosenText();
    // The double-click path calls accept() without going through the OK button, so an empty choice
    // is refused here as well.
    if (text.isEmpty())
        return;
    // With a null target the dialog still closes as Accepted and inserts nothing.
    if (target_)
        target_->insert(text);  // at the caret, replacing the selected text
    QDialog::accept();
}

bool PickDataItems(QWidget* parent, const QString& caption, const DataItems& items, QLineEdit* target) {
    DataItemPicker picker(caption, items, target, parent);
    return picker.exec() == QDialog::Accepted;
}

}  // namespace tovana::designer::ui
