/*
 * Builds the entry tab's header grid and keeps it in step with the bill document in both
 * directions. The constructor fixes the order: boxes are created, capped to their column lengths,
 * laid out, then wired. Only after that does connectDocument record each box's cap as its "limit"
 * property and route typing into the document. When the document resets or changes, showEntry
 * writes the values back into the boxes. The showing_ flag is set while that happens, so the edit
 * and combo-change handlers do not echo the document's own values back into it. The sender and
 * template lists are reread each time their popups open.
 */
#include "bills/ui/bill_entry_form.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QToolButton>

#include "addressbook/address_book.h"
#include "addressbook/ui/sender_window.h"
#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "bills/bill_fields.h"
#include "bills/ui/form_helpers.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "print/ui/calibration_dialog.h"
#include "templates/template_store.h"

namespace tovana::bills::ui {

using templates::FormMode;
using tovana::ui::ComboValue;
using tovana::ui::Guarded;
using tovana::ui::KeyedComboBox;

namespace {

QLabel* RightLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A labelled pair for the form's grid layout.
void AddField(QGridLayout* grid, int row, int column, const QString& label, QWidget* field, int span = 1) {
    QLabel* l = RightLabel(label);
    l->setBuddy(field);
    grid->addWidget(l, row, column * 2);
    grid->addWidget(field, row, column * 2 + 1, 1, span * 2 - 1);
}

}  // namespace

BillEntryForm::BillEntryForm(BillDocument* document, QString imagesFolder, QWidget* parent)
    : QWidget(parent), document_(document), imagesFolder_(std::move(imagesFolder)) {
    setObjectName(QStringLiteral("pnlUpper"));
    auto* g = new QGridLayout(this);
    g->setContentsMargins(4, 4, 4, 4);
    buildBoxes();
    limitBoxes();
    layOutHeader(g);
    connectCommands();
    connectDocument();
}

void BillEntryForm::buildBoxes() {
    cbxEhPrintFormat_ = new KeyedComboBox(this);
    cbxEhPrintFormat_->setObjectName(QStringLiteral("cbxEhPrintFormat"));
    LEExpressNo_ = MakeEdit(this, "LEExpressNo", 20);
    // A waybill number of 12 digits and the deal time stay whole in view, down to a
    // 1024 x 768 screen.
    LEExpressNo_->setMinimumWidth(
        LEExpressNo_->fontMetrics().horizontalAdvance(QStringLiteral("0").repeated(13)) + 16);
    btnCopyExpressNo_ = MakeButton(this, "btnCopyExpressNo", QStringLiteral("复制"));
    dtEhSaleDate_ = MakeEdit(this, "dtEhSaleDate");
    dtEhSaleDate_->setMinimumWidth(
        dtEhSaleDate_->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 16);
    cbxEhFromInfo_ = new KeyedComboBox(this);
    cbxEhFromInfo_->setObjectName(QStringLiteral("cbxEhFromInfo"));
    btnFromInfo_ = new QToolButton(this);
    btnFromInfo_->setObjectName(QStringLiteral("cbxEhFromInfoEditButtons0"));
    btnFromInfo_->setText(QStringLiteral("…"));
    btnFromInfo_->setToolTip(QStringLiteral("维护发件人地址"));
    LEClientID_ = MakeEdit(this, "LEClientID");
    LEName_ = MakeEdit(this, "LEName");
    LEUnMPhone_ = MakeEdit(this, "LEUnMPhone");
    LEMPhone_ = MakeEdit(this, "LEMPhone");
    LEAdd_ = MakeEdit(this, "LEAdd");
    LEUnitName_ = MakeEdit(this, "LEUnitName");
    LEZip_ = MakeEdit(this, "LEZip");
    LEToCity_ = MakeEdit(this, "LEToCity");
    NumEhPostage_ = MakeEdit(this, "NumEhPostage");
    // The postage is a whole number from 0 to 32767. Text outside that range, or with a decimal
    // point, is not accepted.
    NumEhPostage_->setValidator(new QIntValidator(0, 32767, NumEhPostage_));
    NumEhPostage_->setAlignment(Qt::AlignRight);
    numEhTotalMoney_ = MakeEdit(this, "numEhTotalMoney");
    // The amount is a decimal with an optional minus sign, an integer part of at most 32767 and up
    // to four decimals. So "32767.1234" and "-12.5" match, while "32768" and "1.12345" do not. The
    // integer part may be left out, as in "-.5".
    numEhTotalMoney_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral("^-?(3276[0-7]|327[0-5]\\d|32[0-6]\\d\\d|3[01]\\d{3}|[12]?\\d{1,4})?"
                           "(\\.\\d{0,4})?$")),
        numEhTotalMoney_));
    numEhTotalMoney_->setAlignment(Qt::AlignRight);
    LEInnerGoods_ = MakeEdit(this, "LEInnerGoods", 255);
    LEMemoM_ = MakeEdit(this, "LEMemoM", 255);
    LEBuyerComment_ = MakeEdit(this, "LEBuyerComment", 500);
    imgFlagMemo_ = new QLabel(this);
    imgFlagMemo_->setObjectName(QStringLiteral("imgFlagMemo"));
    imgFlagMemo_->setFixedSize(22, 22);
    btnCopyFlagMemo_ = MakeButton(this, "btnCopyFlagMemo", QStringLiteral("复制"));
}

void BillEntryForm::limitBoxes() {
    // Every box takes at most what its column holds.
    const QList<QPair<QLineEdit*, QString>> columns = {
        {LEExpressNo_, QStringLiteral("FNo")},   {LEClientID_, QStringLiteral("clientID")},
        {LEName_, QStringLiteral("toName")},     {LEUnMPhone_, QStringLiteral("toUnMPhone")},
        {LEMPhone_, QStringLiteral("toMphone")}, {LEAdd_, QStringLiteral("toAdd")},
        {LEUnitName_, QStringLiteral("toUnit")}, {LEZip_, QStringLiteral("toZip")},
        {LEToCity_, QStringLiteral("toCity")},   {LEInnerGoods_, QStringLiteral("innerGoods")},
        {LEMemoM_, QStringLiteral("FMemo")}};
    // A length of zero or less from BillFieldLength leaves the box's cap as MakeEdit set it. The
    // deal time, the amounts and the buyer comment are not in this list, so they keep their
    // creation caps.
    for (const auto& [edit, column] : columns) {
        if (const int length = BillFieldLength(column); length > 0)
            edit->setMaxLength(length);
    }
}

void BillEntryForm::layOutHeader(QGridLayout* g) {
    // Row 0: template, number, deal time.
    btnManager_ = MakeButton(this, "btnManager", QStringLiteral("管理"));
    btnCalibrate_ = MakeButton(this, "btnCalibrate", QStringLiteral("打印校准"));
    btnCalibrate_->setToolTip(QStringLiteral("打印校准页并保存打印机对此面单的位置偏移和比例"));
    g->addWidget(RightLabel(QStringLiteral("快递面单")), 0, 0);
    g->addLayout(Row({cbxEhPrintFormat_, btnManager_, btnCalibrate_}), 0, 1);
    g->addWidget(RightLabel(QStringLiteral("快递单号")), 0, 2);
    g->addLayout(Row({LEExpressNo_, btnCopyExpressNo_}), 0, 3);
    AddField(g, 0, 2, QStringLiteral("成交时间"), dtEhSaleDate_);
    // Row 1: sender and flag memo.
    g->addWidget(RightLabel(QStringLiteral("发件地址")), 1, 0);
    g->addLayout(Row({cbxEhFromInfo_, btnFromInfo_}), 1, 1, 1, 3);
    QHBoxLayout* flagBox = Row({imgFlagMemo_, btnCopyFlagMemo_}, false);
    flagBox->addStretch();
    g->addWidget(RightLabel(QStringLiteral("小旗备忘")), 1, 4);
    g->addLayout(flagBox, 1, 5);
    // Rows 2–6: the recipient and the amounts.
    AddField(g, 2, 0, QStringLiteral("客户网名"), LEClientID_);
    AddField(g, 2, 1, QStringLiteral("姓名"), LEName_);
    AddField(g, 2, 2, QStringLiteral("电话"), LEUnMPhone_);
    AddField(g, 3, 0, QStringLiteral("手机"), LEMPhone_);
    AddField(g, 3, 1, QStringLiteral("地址"), LEAdd_, 2);
    AddField(g, 4, 0, QStringLiteral("单位名称"), LEUnitName_);
    AddField(g, 4, 1, QStringLiteral("邮编"), LEZip_);
    AddField(g, 4, 2, QStringLiteral("目的地"), LEToCity_);
    AddField(g, 5, 0, QStringLiteral("运费"), NumEhPostage_);
    AddField(g, 5, 1, QStringLiteral("实收金额"), numEhTotalMoney_);
    AddField(g, 5, 2, QStringLiteral("内件说明"), LEInnerGoods_);
    AddField(g, 6, 0, QStringLiteral("买家留言"), LEBuyerComment_, 2);
    AddField(g, 6, 2, QStringLiteral("备注"), LEMemoM_);
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);
}

void BillEntryForm::connectCommands() {
    connect(btnManager_, &QPushButton::clicked, this, &BillEntryForm::manageRequested);
    // While showEntry selects the document's template, showing_ is set, so the document is not
    // told again about a choice it already holds.
    connect(cbxEhPrintFormat_, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            Guarded([this] { chooseTemplate(); }, this);
    });
    connect(cbxEhFromInfo_, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            document_->setSender(senderKey());
    });
    connect(btnCopyExpressNo_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(LEExpressNo_->text()); });
    connect(btnCopyFlagMemo_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(document_->entry().flagMemo); });
    // The chosen template's calibration on a printer (its own printer first).
    connect(btnCalibrate_, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                // An empty key means no template is selected. The throw ends the command inside
                // Guarded before any dialog opens.
                const QString key = templateKey();
                if (key.isEmpty())
                    throw AppError(QStringLiteral("请先选择一种快递面单再做此操作！"));
                // The template's key is numeric; its code names both the calibration and the page
                // setup, and that setup's printer is offered first.
                const QString code = templates::ExpressTemplateCode(key.toLongLong());
                print::ui::CalibrationDialog dialog(code, templates::ReadPageSetup(code).printerName, this);
                dialog.exec();
            },
            this);
    });
    // Other stations add senders and templates: the lists are read again when they open.
    connect(cbxEhFromInfo_, &KeyedComboBox::popupAboutToShow, this,
            [this] { Guarded([this] { fillSenders(); }, this); });
    connect(cbxEhPrintFormat_, &KeyedComboBox::popupAboutToShow, this,
            [this] { Guarded([this] { reloadTemplates(); }, this); });
    // The sender window's changes reach the sender list through the book's notices.
    connect(btnFromInfo_, &QToolButton::clicked, this,
            [this] { Guarded([this] { addressbook::ui::OpenSenderAddresses(this); }, this); });
}

// Pairs each box with the BillEntry member it edits. Both connectDocument and showEntry walk this
// one list, so a box added here is written and shown the same way.
QList<std::pair<QLineEdit*, QString BillEntry::*>> BillEntryForm::entryBoxes() const {
    return {{LEExpressNo_, &BillEntry::expressNo},
            {dtEhSaleDate_, &BillEntry::dealTime},
            {LEClientID_, &BillEntry::clientID},
            {LEName_, &BillEntry::toName},
            {LEUnMPhone_, &BillEntry::toUnMPhone},
            {LEMPhone_, &BillEntry::toMphone},
            {LEAdd_, &BillEntry::toAdd},
            {LEUnitName_, &BillEntry::toUnit},
            {LEZip_, &BillEntry::toZip},
            {LEToCity_, &BillEntry::toCity},
            {NumEhPostage_, &BillEntry::postage},
            {numEhTotalMoney_, &BillEntry::totalMoney},
            {LEInnerGoods_, &BillEntry::innerGoods},
            {LEMemoM_, &BillEntry::fmemo},
            {LEBuyerComment_, &BillEntry::buyerComment}};
}

void BillEntryForm::connectDocument() {
    for (const auto& [box, member] : entryBoxes()) {
        // Runs after limitBoxes, so the stored "limit" is the column's length. showEntry can raise
        // a box's cap for a longer stored text and later return to this value.
        box->setProperty("limit", box->maxLength());
        // Each keystroke writes the whole box text into its member. This is skipped while
        // showEntry is filling the boxes.
        connect(box, &QLineEdit::textChanged, this, [this, member](const QString& text) {
            if (!showing_)
                document_->setText(member, text);
        });
    }
    connect(document_, &BillDocument::entryReset, this, [this] { showEntry(); });
    connect(document_, &BillDocument::entryChanged, this, [this] { showEntry(); });
}

void BillEntryForm::showEntry() {
    // A change signalled by the document during the fill would re-enter here; it is dropped,
    // because the fill already reads the current entry.
    if (showing_)
        return;
    showing_ = true;
    // The scope guard clears showing_ even if a step below throws, so the form never stays deaf to
    // input.
    const auto done = qScopeGuard([this] { showing_ = false; });
    const BillEntry& e = document_->entry();
    for (const auto& [box, member] : entryBoxes()) {
        const QString& text = e.*member;
        // A box that already shows the text is not set again, so the box being typed in keeps its
        // cursor.
        if (box->text() == text)
            continue;
        // A box never cuts what the document holds; typing keeps the column's limit.
        const int limit = box->property("limit").toInt();
        // For example, with a limit of 20, a stored text of 25 characters raises the cap to 25 so
        // nothing is cut. A later text of 10 characters brings it back to 20.
        box->setMaxLength(qMax(limit, static_cast<int>(text.size())));
        box->setText(text);
    }
    // An empty key in the document leaves the combo's current choice as it is. Because showing_ is
    // set, SelectKey does not write the key back.
    if (senderKey() != e.fromKey && !e.fromKey.isEmpty())
        SelectKey(cbxEhFromInfo_, e.fromKey);
    if (templateKey() != e.templateKey && !e.templateKey.isEmpty())
        SelectKey(cbxEhPrintFormat_, e.templateKey);
    // The flag picture is read from its file only when the memo changed.
    if (!flagMemoShown_ || shownFlagMemo_ != e.flagMemo) {
        showFlagMemo(e.flagMemo);
        shownFlagMemo_ = e.flagMemo;
        flagMemoShown_ = true;
    }
}

void BillEntryForm::showFlagMemo(const QString& text) {
    // A call from outside a fill stores the memo in the document first; during showEntry the memo
    // already comes from the document.
    if (!showing_)
        document_->setText(&BillEntry::flagMemo, text);
    const bool has = !text.trimmed().isEmpty();
    // imagesFolder_ is joined to the file name without a separator, so it must end with one. A
    // memo of only spaces counts as none and selects op_memo_0.jpg.
    const QString file =
        imagesFolder_ + (has ? QStringLiteral("op_memo_1.jpg") : QStringLiteral("op_memo_0.jpg"));
    // With no folder or no file, the picture is cleared rather than left showing a previous bill's
    // flag.
    if (!imagesFolder_.isEmpty() && QFile::exists(file))
        imgFlagMemo_->setPixmap(
            QPixmap(file).scaled(imgFlagMemo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        imgFlagMemo_->clear();
    imgFlagMemo_->setToolTip(text);
    // The copy button is shown only when there is a memo to copy.
    btnCopyFlagMemo_->setVisible(has);
}

void BillEntryForm::fillSelectors() {
    fillSenders();
    // Filling the template list with signals blocked does not run chooseTemplate. Unlike
    // reloadTemplates, the previous choice is not restored.
    const QSignalBlocker block(cbxEhPrintFormat_);
    ShowChoices(cbxEhPrintFormat_, WaybillTemplateChoices());
}

void BillEntryForm::fillSenders() {
    const QString key = senderKey();
    {
        // Reading the list again is no edit: only a sender that is no longer offered changes
        // the bill's sender.
        const QSignalBlocker block(cbxEhFromInfo_);
        ShowChoices(cbxEhFromInfo_, SenderChoices());
        // A sender that is still offered stays selected. Otherwise, if the refill left nothing
        // selected and there is a single sender, that one is taken.
        if (!key.isEmpty() && cbxEhFromInfo_->keyItems().contains(key))
            SelectKey(cbxEhFromInfo_, key);
        else if (cbxEhFromInfo_->currentIndex() < 0 && cbxEhFromInfo_->count() == 1)
            cbxEhFromInfo_->setCurrentIndex(0);
    }
    // For example, if sender "7" was removed by another station, the key read now differs from "7"
    // and the document gets the new sender (possibly empty). An unchanged key writes nothing.
    if (senderKey() != key && !showing_)
        document_->setSender(senderKey());
}

void BillEntryForm::reloadTemplates() {
    const QString key = templateKey();
    {
        const QSignalBlocker block(cbxEhPrintFormat_);
        ShowChoices(cbxEhPrintFormat_, WaybillTemplateChoices());
        // The old key's position in the new list. -1 (gone, or nothing was chosen) leaves whatever
        // ShowChoices selected.
        const int kept = cbxEhPrintFormat_->keyItems().indexOf(key);
        if (kept >= 0)
            cbxEhPrintFormat_->setCurrentIndex(kept);
    }
    // Only a real change of choice runs the template-change step; a reread that keeps the template
    // leaves the document untouched.
    if (templateKey() != key)
        chooseTemplate();
}

void BillEntryForm::chooseTemplate() {
    document_->setTemplate(templateKey());
}

QString BillEntryForm::templateKey() const {
    // The "k" value of the selected item; senderKey reads the same value from the sender combo.
    return ComboValue(cbxEhPrintFormat_, QStringLiteral("k"));
}

QString BillEntryForm::senderKey() const {
    return ComboValue(cbxEhFromInfo_, QStringLiteral("k"));
}

int BillEntryForm::templateCount() const {
    return cbxEhPrintFormat_->count();
}

QString BillEntryForm::expressNo() const {
    return LEExpressNo_->text();
}

QWidget* BillEntryForm::controlOf(EntryField field) const {
    switch (field) {
        case EntryField::Name:
            return LEName_;
        case EntryField::Sender:
            return cbxEhFromInfo_;
        case EntryField::Template:
            return cbxEhPrintFormat_;
        case EntryField::DealTime:
            return dtEhSaleDate_;
        case EntryField::None:
            break;
    }
    // EntryField::None, or any field without a box here, gives nullptr. The tab then reports the
    // refusal without moving the focus.
    return nullptr;
}

void BillEntryForm::focusExpressNo() {
    LEExpressNo_->setFocus();
}

}  // namespace tovana::bills::ui
