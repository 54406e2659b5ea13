#include "bills/ui/bill_entry_commands.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "addressbook/address_book.h"
#include "addressbook/ui/recipient_window.h"
#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "bills/ui/form_helpers.h"

namespace tovana::bills::ui {

using templates::FormMode;
using tovana::ui::Guarded;

BillEntryCommands::BillEntryCommands(BillDocument* document, QWidget* parent)
    : QWidget(parent), document_(document) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addLayout(buildBookRow());
    layout->addLayout(buildPrintRow());
    // Captures waiting for the bill on screen to be settled.
    lblCaptureQueue_ = new QLabel(this);
    lblCaptureQueue_->setObjectName(QStringLiteral("lblCaptureQueue"));
    lblCaptureQueue_->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblCaptureQueue_->hide();
    layout->addWidget(lblCaptureQueue_);
    connect(document_, &BillDocument::entryReset, this, [this] { updatePrintButtons(); });
    connect(document_, &BillDocument::entryChanged, this, [this] { updatePrintButtons(); });
}

QLayout* BillEntryCommands::buildBookRow() {
    auto* pick = MakeButton(this, "btntoInfo", QStringLiteral("从常用收件人选择"));
    auto* add = MakeButton(this, "btnAddtoInfo", QStringLiteral("把当前保存常用收件人"));
    btnPrior_ = MakeButton(this, "btnPrior", QStringLiteral("上一张"));
    btnPrior_->setToolTip(QStringLiteral("上一张单据"));
    btnNext_ = MakeButton(this, "btnNext", QStringLiteral("下一张"));
    btnNext_->setToolTip(QStringLiteral("下一张单据"));
    auto* btnNew = MakeButton(this, "btnNew", QStringLiteral("新增"));
    auto* btnSave = MakeButton(this, "btnSave", QStringLiteral("保存"));
    QHBoxLayout* row = Row({pick, add}, false);
    row->addStretch();
    for (QWidget* w : {btnPrior_, btnNext_, btnNew, btnSave})
        row->addWidget(w);
    connect(btnNew, &QPushButton::clicked, this, &BillEntryCommands::newRequested);
    connect(btnSave, &QPushButton::clicked, this, &BillEntryCommands::saveRequested);
    connect(btnPrior_, &QPushButton::clicked, this, [this] { emit stepRequested(false); });
    connect(btnNext_, &QPushButton::clicked, this, [this] { emit stepRequested(true); });
    connectBook(pick, add);
    return row;
}

QLayout* BillEntryCommands::buildPrintRow() {
    // Each document: preview, print and design.
    const auto printButton = [this](QWidget* box, const char* name, const QString& caption, PrintedForm form,
                                    FormMode mode) {
        QPushButton* b = MakeButton(box, name, caption);
        connect(b, &QPushButton::clicked, this, [this, form, mode] { emit printRequested(form, mode); });
        return b;
    };
    auto* waybillBox = new QGroupBox(QStringLiteral("快递单"), this);
    btnPrint_ = printButton(waybillBox, "btnPrint", QStringLiteral("打印(&P)"), PrintedForm::Waybill,
                            FormMode::Print);
    auto* wl = new QHBoxLayout(waybillBox);
    wl->addWidget(printButton(waybillBox, "btnPreview", QStringLiteral("预览(&V)"), PrintedForm::Waybill,
                              FormMode::Preview));
    wl->addWidget(btnPrint_);
    wl->addWidget(printButton(waybillBox, "BtnPrintSetup", QStringLiteral("设置"), PrintedForm::Waybill,
                              FormMode::Design));
    auto* noteBox = new QGroupBox(QStringLiteral("发货单"), this);
    btnPrintShipBill_ = printButton(noteBox, "btnPrintShipBill", QStringLiteral("打印"),
                                    PrintedForm::DeliveryNote, FormMode::Print);
    LECopies_ = MakeEdit(noteBox, "LECopies", 3);
    LECopies_->setText(QStringLiteral("1"));
    LECopies_->setFixedWidth(40);
    auto* nl = new QHBoxLayout(noteBox);
    nl->addWidget(printButton(noteBox, "BitBtn1", QStringLiteral("预览"), PrintedForm::DeliveryNote,
                              FormMode::Preview));
    nl->addWidget(btnPrintShipBill_);
    nl->addWidget(
        printButton(noteBox, "BitBtn2", QStringLiteral("设置"), PrintedForm::DeliveryNote, FormMode::Design));
    nl->addWidget(new QLabel(QStringLiteral("份数")));
    nl->addWidget(LECopies_);
    QHBoxLayout* row = Row({waybillBox, noteBox}, false);
    row->addStretch();
    return row;
}

namespace {

// The recipient's fields in the book and on the bill, pair by pair.
using addressbook::RecipientFields;
const std::pair<QString RecipientFields::*, QString BillEntry::*> kRecipientFields[] = {
    {&RecipientFields::clientID, &BillEntry::clientID},
    {&RecipientFields::toName, &BillEntry::toName},
    {&RecipientFields::toAdd, &BillEntry::toAdd},
    {&RecipientFields::toUnit, &BillEntry::toUnit},
    {&RecipientFields::toMphone, &BillEntry::toMphone},
    {&RecipientFields::toUnMPhone, &BillEntry::toUnMPhone},
    {&RecipientFields::toZip, &BillEntry::toZip},
    {&RecipientFields::toCity, &BillEntry::toCity},
};

}  // namespace

void BillEntryCommands::connectBook(QPushButton* pick, QPushButton* add) {
    // A recipient picked from the book fills the recipient's fields of the bill.
    connect(pick, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                const std::optional<addressbook::RecipientFields> r = addressbook::ui::PickRecipient(this);
                if (!r)
                    return;
                for (const auto& [book, bill] : kRecipientFields)
                    document_->setText(bill, (*r).*book);
            },
            this);
    });
    connect(add, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                const BillEntry& e = document_->entry();
                addressbook::RecipientFields f;
                for (const auto& [book, bill] : kRecipientFields)
                    f.*book = e.*bill;
                addressbook::ui::AddBillRecipientToBook(this, f);
            },
            this);
    });
}

QString BillEntryCommands::copiesText() const {
    return LECopies_->text();
}

void BillEntryCommands::setNavigation(bool enabled) {
    btnPrior_->setEnabled(enabled);
    btnNext_->setEnabled(enabled);
}

void BillEntryCommands::setStepResult(bool next, bool found) {
    (next ? btnNext_ : btnPrior_)->setEnabled(found);
    (next ? btnPrior_ : btnNext_)->setEnabled(true);
}

void BillEntryCommands::setGoodsCount(int count) {
    goodsCount_ = count;
    updatePrintButtons();
}

void BillEntryCommands::updatePrintButtons() {
    const BillEntry& e = document_->entry();
    btnPrint_->setEnabled(!e.toName.trimmed().isEmpty() || !e.toAdd.trimmed().isEmpty());
    btnPrintShipBill_->setEnabled(goodsCount_ > 0);
}

void BillEntryCommands::showWaitingCaptures(int count) {
    lblCaptureQueue_->setText(
        QStringLiteral("有%1个抓取的订单等待录入：当前单据保存或放弃修改后自动录入。").arg(count));
    lblCaptureQueue_->setVisible(count > 0);
}

}  // namespace tovana::bills::ui
