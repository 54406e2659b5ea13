/*
 * Carries out the BillEditor steps of a capture directly on a BillDocument, with no screen.
 * DocumentCaptureEditor writes entry texts and lines into the document and passes the save the
 * question answers. HeadlessBillEditor either owns a document built from the paths or works on one
 * it is given, and pairs it with a DuplicateRule that accepts or refuses the save's duplicate
 * question. toJson reports the result, read back from the database once the bill has an id.
 */
#include "capture/headless_editor.h"

#include <QJsonArray>

#include "bills/bill_fields.h"
#include "bills/numbering.h"
#include "common/datetime_format.h"
#include "common/errors.h"

namespace tovana::capture {
namespace {

QString NumberText(double v) {
    return QString::number(v, 'g', 15);
}

}  // namespace

void DocumentCaptureEditor::newBill() {
    QString fromKey = document_.entry().fromKey;
    QString templateKey = document_.entry().templateKey;
    // An open document keeps its current keys for the new bill; otherwise the default entry keys
    // are used.
    if (!document_.isOpen()) {
        const bills::EntryDefaults defaults = bills::DefaultEntryKeys();
        fromKey = defaults.fromKey;
        templateKey = defaults.templateKey;
    }
    document_.newBill(fromKey, templateKey, QDateTime::currentDateTime());
}

void DocumentCaptureEditor::showFlagMemo(const QString& memo) {
    document_.setText(&bills::BillEntry::flagMemo, memo);
}

void DocumentCaptureEditor::fillRecipient(const QString& nickname, const CapturedOrder& order) {
    using E = bills::BillEntry;
    document_.setText(&E::toName, order.name);
    document_.setText(&E::toMphone, order.mobile);
    document_.setText(&E::toUnMPhone, order.phone);
    document_.setText(&E::toAdd, order.address);
    document_.setText(&E::toZip, order.zip);
    document_.setText(&E::clientID, nickname);
    document_.setText(&E::buyerComment, order.buyerComment);
    // Amounts become text with up to 15 significant digits, the same way the grid shows numbers.
    document_.setText(&E::postage, NumberText(order.postage));
    document_.setText(&E::totalMoney, NumberText(order.received));
    document_.setText(&E::toCity, order.destination);
    // An invalid page time leaves the deal time that newBill set.
    if (order.dealTime.isValid())
        document_.setText(&E::dealTime, FormatDateTime(order.dealTime));
}

void DocumentCaptureEditor::renumberLines() {
    QList<bills::GoodsLine> lines = document_.lines();
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i].seqNum = static_cast<int>(i + 1);
    document_.setLines(lines);
}

void DocumentCaptureEditor::save(const std::function<void(qint64 billId)>& alsoInTransaction) {
    document_.save(questions_, alsoInTransaction);
}

bool DuplicateRule::confirmDuplicate(const QString& question) {
    // When duplicates are refused, the question plus an "unsaved" note is raised as an error,
    // which aborts the save; otherwise every duplicate is accepted.
    if (!accept_)
        throw AppError(question + QStringLiteral("\n（未保存）"));
    return true;
}

HeadlessBillEditor::HeadlessBillEditor(const AppPaths& paths, bool acceptDuplicate)
    : DocumentCaptureEditor(ownDocument_, rule_), ownDocument_(paths), rule_(acceptDuplicate) {}

HeadlessBillEditor::HeadlessBillEditor(bills::BillDocument& document, bool acceptDuplicate)
    : DocumentCaptureEditor(document, rule_), ownDocument_(AppPaths{}), rule_(acceptDuplicate) {}

QJsonObject HeadlessBillEditor::toJson() const {
    const bills::BillEntry& entry = document_.entry();
    bills::Bill b = bills::BillFromEntry(entry, document_.lines());
    QList<bills::GoodsLine> lines = document_.lines();
    // A saved bill is reported as stored: the bill and its lines are reloaded by id. If LoadBill
    // finds nothing, the entry's values remain but the lines are still reloaded.
    if (entry.currentBillId > 0) {
        if (const std::optional<bills::Bill> stored = bills::LoadBill(entry.currentBillId))
            b = *stored;
        lines = bills::LoadGoodsLines(entry.currentBillId);
    }
    QJsonObject o;
    o.insert(QStringLiteral("ID"), b.id);
    for (const bills::BillField& f : bills::BillFields()) {
        const QVariant stored = bills::StoredValue(f, b);
        switch (f.type) {
            case bills::FieldType::Integer:
                o.insert(f.column, stored.toLongLong());
                break;
            case bills::FieldType::Money:
                o.insert(f.column, stored.toDouble());
                break;
            case bills::FieldType::Flag:
                o.insert(f.column, stored.toInt() != 0);
                break;
            case bills::FieldType::DateTime:
                // An invalid date is written as an empty string rather than the stored text.
                o.insert(f.column, f.get(b).toDateTime().isValid() ? stored.toString() : QString());
                break;
            case bills::FieldType::Text:
                o.insert(f.column, stored.toString());
                break;
        }
    }
    QJsonArray array;
    int seq = 0;
    for (const bills::GoodsLine& l : lines) {
        QJsonObject line;
        // Only lines without a positive seqNum take the counter: seqNums 0, 0 become 1, 2, and 5,
        // 0 become 5, 1.
        line.insert(QStringLiteral("SeqNum"), l.seqNum > 0 ? l.seqNum : ++seq);
        line.insert(QStringLiteral("OrderID_taobao"), l.orderId);
        line.insert(QStringLiteral("ArtNo"), l.artNo);
        line.insert(QStringLiteral("GoodsName"), l.goodsName);
        line.insert(QStringLiteral("SPEC"), l.spec);
        line.insert(QStringLiteral("Price"), l.price);
        line.insert(QStringLiteral("Amount"), l.amount);
        line.insert(QStringLiteral("Discount"), l.discount);
        line.insert(QStringLiteral("FMoney"), l.money);
        array.append(line);
    }
    o.insert(QStringLiteral("lines"), array);
    return o;
}

}  // namespace tovana::capture
