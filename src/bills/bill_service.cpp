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

namespace {

// A recipient bill that another station saved after the question was answered: the save
// rolls back and asks.
struct RecipientAppeared {
    QString question;
};

// Whether the save draws the number itself: a new bill of a known company whose number is
// blank or still the one proposed when the bill was started.
bool DrawsNumber(const BillEntry& entry) {
    if (entry.currentBillId > 0 || entry.expressCompanyId <= 0)
        return false;
    const QString number = entry.expressNo.trimmed();
    return number.isEmpty() ||
           (!entry.proposedNo.trimmed().isEmpty() && number == entry.proposedNo.trimmed());
}

}  // namespace

SavedBill BillService::Save(SaveRequest request, SaveQuestions& questions) {
    try {
        return SaveEntry(std::move(request), questions);
    } catch (const SaveInDoubtError&) {
        throw;
    } catch (const EntryRefusedError&) {
        throw;
    } catch (const AppError& e) {
        // Whatever statement met the lost server, reading or writing, the bill was not saved.
        if (storage::MainServerLost())
            throw AppError(storage::ServerLostSentence(storage::DatabaseUse::Write), {},
                           AppError::Icon::Warning, e.detail().isEmpty() ? e.message() : e.detail());
        throw;
    }
}

SavedBill BillService::SaveEntry(SaveRequest request, SaveQuestions& questions) {
    BillEntry& entry = request.entry;
    const bool drawsNumber = DrawsNumber(entry);
    if (const std::optional<EntryRefused> refused = CheckBillEntry(entry))
        throw EntryRefusedError(*refused);
    const DuplicateCheckSettings& settings = request.duplicateCheck;
    bool confirmed = false;
    if (settings.enabled) {
        // The question is asked before the transaction: no write lock is held while the
        // seller thinks. The transaction looks again and asks once more when another
        // station saved such a bill in the meantime.
        if (const std::optional<QString> question = DuplicateRecipientQuestion(entry, settings.days)) {
            if (!questions.confirmDuplicate(*question))
                throw SilentAbort();
            confirmed = true;
        }
    }
    if (entry.postage.trimmed().isEmpty())
        entry.postage = QStringLiteral("0");
    for (qsizetype i = 0; i < request.lines.size(); ++i)
        request.lines[i].seqNum = static_cast<int>(i + 1);
    SavedBill saved;
    for (;;) {
        Bill bill = BillFromEntry(entry, request.lines);
        saved.inserted = bill.id <= 0;
        QString number = entry.expressNo;
        // In the save's transaction, its goods lines written: a number is drawn under the
        // number source's lock, which sees every bill another station committed and keeps
        // every other station from drawing before this one has committed or rolled back;
        // a save that draws no number takes no lock. The recipient check looks once more.
        const auto beforeHeader = [&](Bill& b) {
            if (drawsNumber) {
                LockNumberSource(request.numberLockWaitMs);
                if (const std::optional<QString> drawn = ProposeBillNo(entry.expressCompanyId)) {
                    number = *drawn;
                    b.fno = drawn->trimmed();
                }
            }
            if (settings.enabled && !confirmed) {
                if (const std::optional<QString> question = DuplicateRecipientQuestion(entry, settings.days))
                    throw RecipientAppeared{*question};
            }
        };
        try {
            saved.id = SaveBill(bill, request.lines, request.deletedLineIds, request.alsoInTransaction,
                                beforeHeader);
        } catch (const RecipientAppeared& appeared) {
            if (!questions.confirmDuplicate(appeared.question))
                throw SilentAbort();
            confirmed = true;
            continue;
        }
        entry.expressNo = number;
        break;
    }
    entry.currentBillId = saved.id;
    entry.proposedNo.clear();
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
    // A whole list may be selected: the ids go a few hundred to a statement.
    constexpr qsizetype kIdsPerStatement = 500;
    for (qsizetype at = 0; at < ids.size(); at += kIdsPerStatement) {
        QVariantList values{printed ? 1 : 0};
        QString markers;
        for (const qint64 id : ids.mid(at, kIdsPerStatement)) {
            markers += markers.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
            values << id;
        }
        storage::RunParamSql(
            QStringLiteral("update qh_expressList set Printed=? where ID in (") + markers + u')', values);
    }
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
