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

void HeadlessBillEditor::newBill() {
    const bills::EntryDefaults defaults = bills::DefaultEntryKeys();
    entry_ = {};
    entry_.fromKey = defaults.fromKey;
    entry_.templateKey = defaults.templateKey;
    entry_.expressCompanyId =
        defaults.templateKey.isEmpty() ? 0 : bills::ExpressCompanyOfTemplate(defaults.templateKey);
    entry_.dealTime = FormatDateTime(QDateTime::currentDateTime());
    entry_.postage = QStringLiteral("0");
    if (const std::optional<QString> number = bills::ProposeBillNo(entry_.expressCompanyId))
        entry_.expressNo = *number;
    lines_.clear();
}

void HeadlessBillEditor::appendLine(const bills::GoodsLine& line) {
    bills::GoodsLine l = line;
    l.id = 0;
    l.listId = 0;
    lines_.append(l);
}

void HeadlessBillEditor::fillRecipient(const QString& nickname, const CapturedOrder& order) {
    entry_.toName = order.name;
    entry_.toMphone = order.mobile;
    entry_.toUnMPhone = order.phone;
    entry_.toAdd = order.address;
    entry_.toZip = order.zip;
    entry_.clientID = nickname;
    entry_.buyerComment = order.buyerComment;
    entry_.postage = NumberText(order.postage);
    entry_.totalMoney = NumberText(order.received);
    entry_.toCity = order.destination;
}

void HeadlessBillEditor::renumberLines() {
    for (qsizetype i = 0; i < lines_.size(); ++i)
        lines_[i].seqNum = static_cast<int>(i + 1);
}

void HeadlessBillEditor::save(const std::function<void(qint64 billId)>& alsoInTransaction) {
    if (entry_.expressNo.trimmed().isEmpty()) {
        if (const std::optional<QString> number = bills::ProposeBillNo(entry_.expressCompanyId))
            entry_.expressNo = *number;
    }
    if (const std::optional<bills::EntryRefused> refused = bills::CheckBillEntry(entry_))
        throw AppError(refused->message);
    const bills::DuplicateCheckSettings settings = bills::ReadDuplicateCheckSettings();
    if (settings.enabled && !acceptDuplicate_) {
        if (const std::optional<QString> question = bills::DuplicateRecipientQuestion(entry_, settings.days))
            throw AppError(*question + QStringLiteral("\n（未保存）"));
    }
    renumberLines();
    const bills::Bill bill = bills::BillFromEntry(entry_, lines_);
    entry_.currentBillId = bills::SaveBill(bill, lines_, {}, alsoInTransaction);
    lines_ = bills::LoadGoodsLines(entry_.currentBillId);
}

QJsonObject HeadlessBillEditor::toJson() const {
    bills::Bill b = bills::BillFromEntry(entry_, lines_);
    QList<bills::GoodsLine> lines = lines_;
    if (entry_.currentBillId > 0) {
        if (const std::optional<bills::Bill> stored = bills::LoadBill(entry_.currentBillId))
            b = *stored;
        lines = bills::LoadGoodsLines(entry_.currentBillId);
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
