#include "bills/bill_service.h"

#include <QSqlQuery>

#include "bills/bill_list.h"
#include "bills/numbering.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::bills {

BillService::TemplateChoice BillService::ChooseTemplate(const QString& templateKey, int currentCompanyId) {
    TemplateChoice choice;
    choice.expressCompanyId =
        templateKey.isEmpty() ? currentCompanyId : ExpressCompanyOfTemplate(templateKey);
    choice.proposedNumber = ProposeBillNo(choice.expressCompanyId);
    return choice;
}

SavedBill BillService::Save(SaveRequest request, SaveQuestions& questions) {
    BillEntry& entry = request.entry;
    if (entry.expressNo.trimmed().isEmpty()) {
        if (const std::optional<QString> number = ProposeBillNo(entry.expressCompanyId))
            entry.expressNo = *number;
    }
    if (const std::optional<EntryRefused> refused = CheckBillEntry(entry))
        throw EntryRefusedError(*refused);
    const DuplicateCheckSettings settings = ReadDuplicateCheckSettings();
    if (settings.enabled) {
        // The question is asked before the transaction: no write lock is held while the
        // seller thinks.
        if (const std::optional<QString> question = DuplicateRecipientQuestion(entry, settings.days))
            if (!questions.confirmDuplicate(*question))
                throw SilentAbort();
    }
    if (entry.postage.trimmed().isEmpty())
        entry.postage = QStringLiteral("0");
    for (qsizetype i = 0; i < request.lines.size(); ++i)
        request.lines[i].seqNum = static_cast<int>(i + 1);
    const Bill bill = BillFromEntry(entry, request.lines);
    SavedBill saved;
    saved.inserted = bill.id <= 0;
    saved.id = SaveBill(bill, request.lines, request.deletedLineIds, request.alsoInTransaction);
    entry.currentBillId = saved.id;
    saved.entry = entry;
    saved.lines = LoadGoodsLines(saved.id);
    return saved;
}

bool BillService::IsPrinted(qint64 billId) {
    QSqlQuery q =
        storage::OpenParamSql(QStringLiteral("select Printed from qh_expressList where ID=?"), {billId});
    return q.next() && q.value(0).toInt() != 0;
}

void BillService::MarkPrinted(const QList<qint64>& ids, bool printed) {
    if (ids.isEmpty())
        return;
    storage::Transaction tx(storage::MainConnection());
    for (const qint64 id : ids)
        storage::RunParamSql(QStringLiteral("update qh_expressList set Printed=? where ID=?"),
                             {printed ? 1 : 0, id});
    tx.commit();
}

void BillService::Delete(const QList<qint64>& ids) {
    DeleteBills(ids);
}

QList<std::pair<int, QString>> BillService::WaybillTemplates() {
    QList<std::pair<int, QString>> list;
    QSqlQuery q = storage::OpenParamSql(
        QStringLiteral("select ID,FName from qh_EPFList where FHide=0 order by id"), {});
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString()});
    return list;
}

}  // namespace tovana::bills
