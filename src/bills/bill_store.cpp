/*
 * Checks, reads and writes bills in qh_expressList and their goods lines in qh_expressDetail. An
 * entry is checked by CheckBillEntry, turned into a Bill by BillFromEntry and written by SaveBill.
 * SaveBill runs WriteBill in one transaction: deleted lines, then the renumbered lines, then the
 * beforeHeader hook, then the header insert or update, then the caller's hook, then the commit.
 * Lines of a new bill are written with ListID 0 and are repointed once the header has its id, so
 * ListID 0 marks lines that no bill owns yet.
 */
#include "bills/bill_store.h"

#include <QHash>

#include <QSqlQuery>

#include "bills/bill_fields.h"
#include "bills/bill_statements.h"
#include "common/app_paths.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "common/text_utils.h"
#include "print/data_items.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/table_defs.h"

namespace tovana::bills {

using storage::RoundMoney;

// The product is rounded before the discount is taken off, and the difference is rounded again;
// amount 2, price 3.5, discount 1 gives RoundMoney(7) - 1 = 6.
double LineMoney(double amount, double price, double discount) {
    return RoundMoney(RoundMoney(amount * price) - discount);
}

// Line breaks are removed, not replaced, so "a\r\nb" becomes "ab".
QString WithoutLineBreaks(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}

// Returns only the first failure, in this order: name, sender, template, blank deal time,
// unreadable deal time. Whitespace-only name and nickname count as blank, but the sender and
// template keys are tested untrimmed.
std::optional<EntryRefused> CheckBillEntry(const BillEntry& e) {
    if (e.clientID.trimmed().isEmpty() && e.toName.trimmed().isEmpty())
        return EntryRefused{EntryField::Name, QStringLiteral("“客户网名”和“姓名”至少要填入一项！")};
    if (e.fromKey.isEmpty())
        return EntryRefused{EntryField::Sender, QStringLiteral("请选择一个发件地址！")};
    if (e.templateKey.isEmpty())
        return EntryRefused{EntryField::Template, QStringLiteral("请选择一种快递面单！")};
    if (e.dealTime.trimmed().isEmpty())
        return EntryRefused{EntryField::DealTime, QStringLiteral("请输入成交时间!")};
    if (!IsDateTimeText(e.dealTime))
        return EntryRefused{EntryField::DealTime, QStringLiteral("您输入的成交时间不正确!")};
    return std::nullopt;
}

namespace {

// The condition of one column of the duplicate check. The name and nickname are LIKE
// patterns; one without wildcards matches exactly the texts equal to it without regard to
// case (both engines compare these columns so), and that equality the column's index
// answers at once, where a LIKE would read every bill on a server.
QString RecipientMatch(const QString& column, const QString& pattern, bool server) {
    // A backslash counts as a wildcard only on the server; so "a_b" stays a LIKE, while "Li"
    // becomes toName = ?.
    const bool wildcards = pattern.contains(u'%') || pattern.contains(u'_') ||
                           (server && pattern.contains(u'\\'));  // the server's LIKE escape
    return column + (wildcards ? QStringLiteral(" like ?") : QStringLiteral(" = ?"));
}

}  // namespace

// Each condition appends its value in step, so the ? markers bind in order: date bound, name,
// nickname, then the bill's own id.
std::optional<QString> DuplicateRecipientQuestion(const BillEntry& e, int days, const QDateTime& now) {
    const QString name = e.toName.trimmed();
    // The nickname is tested for blankness trimmed but matched as typed, while the name is matched
    // trimmed.
    const QString nickname = e.clientID;
    const bool server = storage::IsPostgres(storage::MainConnection());
    QStringList either;
    QVariantList values;
    // The look-back first: the check reads the bills of those days, not all of them.
    QString sql = QStringLiteral("select id,FNo from qh_expressList where ");
    // With days 0 or less there is no date bound, so every earlier bill is searched.
    if (days > 0) {
        sql += QStringLiteral("FDate>? and ");
        values << ToDbDateTime(now.addDays(-days));
    }
    if (!name.isEmpty()) {
        either << RecipientMatch(QStringLiteral("toName"), name, server);
        values << name;
    }
    if (!nickname.trimmed().isEmpty()) {
        either << RecipientMatch(QStringLiteral("clientID"), nickname, server);
        values << nickname;
    }
    // With neither name nor nickname there is nothing to match and no query runs.
    if (either.isEmpty())
        return std::nullopt;
    sql += u'(' + either.join(QStringLiteral(" or ")) + u')';
    // Keeps an edited bill from matching itself; a new bill has id 0.
    if (e.currentBillId != 0) {
        sql += QStringLiteral(" and ID<>?");
        values << e.currentBillId;
    }
    sql += QStringLiteral(" limit 1");
    if (storage::SqlIsEmpty(sql, values))
        return std::nullopt;
    // Without a day limit every earlier bill counts: the question names no number of days.
    const QString when =
        days > 0 ? QStringLiteral("在最近的%1天时间里，").arg(days) : QStringLiteral("在以前的单据中，");
    return when + QStringLiteral(
                      "\n与客户网名为[%1]或姓名为[%2]的用户有过交易，\n"
                      "为避免重复填单，请仔细检查是否确认要保存？")
                      .arg(nickname, name);
}

// A missing NearDayRepeat reads as "1", so the check is on by default. The day count is kept only
// when it parses as a positive integer and is capped, so 250000 becomes 100000.
DuplicateCheckSettings ReadDuplicateCheckSettings(const AppPaths& paths) {
    const QString file = paths.formIniFile(QStringLiteral("TfrmMain"));
    DuplicateCheckSettings s;
    s.enabled = ReadIni(file, QStringLiteral("sysPar"), QStringLiteral("NearDayRepeat"),
                        QStringLiteral("1")) == QLatin1String("1");
    qint64 days = 0;
    if (ParseIntText(ReadIni(file, QStringLiteral("sysPar"), QStringLiteral("NearDayRepeatDays")), &days) &&
        days > 0)
        s.days = static_cast<int>(qMin<qint64>(days, 100000));
    return s;
}

// Only the number and the recipient name are trimmed. Text keys become numbers, and a non-numeric
// key gives 0. A deal time that does not parse gives an invalid QDateTime.
Bill BillFromEntry(const BillEntry& e, const QList<GoodsLine>& lines) {
    Bill b;
    b.id = e.currentBillId;
    b.shipType = e.expressCompanyId;
    b.epf = e.templateKey.toInt();
    b.fno = e.expressNo.trimmed();
    b.fdate = ParseDateTime(e.dealTime).value_or(QDateTime());
    b.fromInfo = e.fromKey.toLongLong();
    b.clientID = e.clientID;
    b.toName = e.toName.trimmed();
    b.toUnMPhone = e.toUnMPhone;
    b.toMphone = e.toMphone;
    b.toZip = e.toZip;
    b.toCity = e.toCity;
    b.toUnit = e.toUnit;
    b.toAdd = e.toAdd;
    b.innerGoods = e.innerGoods;
    b.fmemo = e.fmemo;
    b.flagMemo = e.flagMemo;
    b.buyerComment = e.buyerComment;
    b.postage = e.postage.trimmed().isEmpty() ? 0 : RoundMoney(e.postage.trimmed().toDouble());
    double amount = 0, money = 0;
    for (const GoodsLine& l : lines) {
        amount += l.amount;
        money += l.money;
    }
    b.totalAmount = RoundMoney(amount);
    // A total typed on the entry wins when it parses; otherwise the lines' money is summed. Lines
    // of 10 and 5.5 with a blank total give 15.5, and a typed "12" gives 12.
    bool typed = false;
    const double totalMoney = e.totalMoney.trimmed().toDouble(&typed);
    b.totalMoney = typed ? RoundMoney(totalMoney) : RoundMoney(money);
    return b;
}

namespace {

// The update of the bill's header (the insert is InsertBillSql), every value bound by its
// column's name; an update keeps `Printed`.
const QString& UpdateBillSql() {
    static const QString sql = [] {
        QStringList sets;
        for (const BillField& f : BillFields())
            if (f.type != FieldType::Flag)
                sets << f.column + QStringLiteral("=:") + f.column;
        return QStringLiteral("update qh_expressList set %1 where ID=:ID").arg(sets.join(u','));
    }();
    return sql;
}

// Used for the insert and for the update; both bind by column name, and neither has a marker for
// flag fields.
storage::NamedValues BillValues(const Bill& b) {
    storage::NamedValues values;
    for (const BillField& f : BillFields())
        if (f.type != FieldType::Flag)
            values.append({f.column, StoredValue(f, b)});
    return values;
}

void WriteLine(const GoodsLine& l, qint64 listId) {
    const QVariantList values = GoodsLineValues(l, listId);
    // Id 0 means the line is not stored yet, so it is inserted; otherwise the row is rewritten,
    // its ListID included, with the id appended for the where clause.
    if (l.id == 0) {
        storage::RunParamSql(InsertGoodsLineSql(), values);
    } else {
        storage::RunParamSql(
            QStringLiteral("update qh_expressDetail set ListID=?,SeqNum=?,ArtNo=?,GoodsName=?,"
                           "SPEC=?,Price=?,Amount=?,Discount=?,FMoney=?,OrderID_taobao=? where ID=?"),
            values + QVariantList{l.id});
    }
}

GoodsLine ReadLine(const QSqlQuery& q) {
    GoodsLine l;
    l.id = q.value(QStringLiteral("ID")).toLongLong();
    l.listId = q.value(QStringLiteral("ListID")).toLongLong();
    l.seqNum = q.value(QStringLiteral("SeqNum")).toInt();
    l.orderId = q.value(QStringLiteral("OrderID_taobao")).toString();
    l.artNo = q.value(QStringLiteral("ArtNo")).toString();
    l.goodsName = q.value(QStringLiteral("GoodsName")).toString();
    l.spec = q.value(QStringLiteral("SPEC")).toString();
    l.price = q.value(QStringLiteral("Price")).toDouble();
    l.amount = q.value(QStringLiteral("Amount")).toDouble();
    l.discount = q.value(QStringLiteral("Discount")).toDouble();
    l.money = q.value(QStringLiteral("FMoney")).toDouble();
    return l;
}

}  // namespace

// SaveBill passes this to TranslateRefusedWrite to name a column. Header fields are checked first,
// then visible goods line fields ignoring case; an unknown column gives "".
QString BillFieldLabel(const QString& column) {
    if (const BillField* f = FindBillField(column))
        return f->label;
    for (const print::DetailField& f : print::GoodsLineFields())
        if (f.visible && f.name.compare(column, Qt::CaseInsensitive) == 0)
            return f.label;
    return {};
}

// Falls back to the goods lines table when the header table reports no positive length.
int BillFieldLength(const QString& column) {
    const int length = storage::ColumnLength(QStringLiteral("qh_expressList"), column);
    return length > 0 ? length : storage::ColumnLength(QStringLiteral("qh_expressDetail"), column);
}

namespace {

// Bill and lines are taken by value, so the hook's number and the renumbering never reach the
// caller's copies.
qint64 WriteBill(Bill bill, QList<GoodsLine> lines, const QList<qint64>& deletedLineIds,
                 const std::function<void(qint64)>& alsoInTransaction,
                 const std::function<void(Bill&)>& beforeHeader) {
    storage::Transaction tx(storage::MainConnection());
    // Deletes come first, then the remaining lines are numbered 1, 2, 3 in list order.
    for (const qint64 id : deletedLineIds)
        storage::RunParamSql(QStringLiteral("delete from qh_expressDetail where ID=?"), {id});
    for (qsizetype i = 0; i < lines.size(); ++i) {
        lines[i].seqNum = static_cast<int>(i + 1);
        WriteLine(lines[i], bill.id > 0 ? bill.id : 0);
    }
    // Last before the header, so that a lock it takes (the number source) is held only
    // from here to the commit.
    if (beforeHeader)
        beforeHeader(bill);
    qint64 id = bill.id;
    if (id > 0) {
        storage::RunNamedSql(UpdateBillSql(),
                             BillValues(bill) + storage::NamedValues{{QStringLiteral("ID"), id}});
    } else {
        storage::RunNamedSql(InsertBillSql(), BillValues(bill));
        id = storage::LastIdentity().toLongLong();
        // Repoints every line still at ListID 0, those just written among them.
        storage::RunParamSql(QStringLiteral("update qh_expressDetail set ListID=? where ListID=0"), {id});
    }
    // Runs before the commit, so what it writes is kept or rolled back with the bill.
    if (alsoInTransaction)
        alsoInTransaction(id);
    try {
        tx.commit();
    } catch (const storage::CommitInDoubtError& e) {
        // An uncertain commit is raised with the bill's id attached.
        throw SaveInDoubtError(e, id);
    }
    return id;
}

}  // namespace

qint64 SaveBill(const Bill& bill, QList<GoodsLine> lines, const QList<qint64>& deletedLineIds,
                const std::function<void(qint64)>& alsoInTransaction,
                const std::function<void(Bill&)>& beforeHeader) {
    qint64 id = 0;
    storage::TranslateRefusedWrite(
        [&] { id = WriteBill(bill, std::move(lines), deletedLineIds, alsoInTransaction, beforeHeader); },
        &BillFieldLabel);
    return id;
}

std::optional<Bill> LoadBill(qint64 id) {
    QSqlQuery q =
        storage::OpenParamSql(QStringLiteral("select a.* from qh_expressList a where a.ID=?"), {id});
    if (!q.next())
        return std::nullopt;
    Bill b;
    b.id = id;
    for (const BillField& f : BillFields())
        SetFromStored(f, b, q.value(f.column));
    return b;
}

QList<GoodsLine> LoadGoodsLines(qint64 listId) {
    QList<GoodsLine> lines;
    QSqlQuery q = storage::OpenParamSql(
        QStringLiteral("select * from qh_expressDetail where ListID=? order by ID"), {listId});
    while (q.next())
        lines << ReadLine(q);
    return lines;
}

// With next set, returns the smallest id above currentId; otherwise the largest id below it.
qint64 NeighbourBill(qint64 currentId, bool next) {
    const QString extra = next ? QStringLiteral("and id>? order by id limit 1")
                               : QStringLiteral("and id<? order by id desc limit 1");
    return storage::LookupValue(storage::MainConnection(), QStringLiteral("id"),
                                QStringLiteral("qh_expressList"), QString(), QString(), extra,
                                storage::ValueKind::Integer, {currentId})
        .toLongLong();
}

// Picks the newest default sender whose name or address is not blank, and the newest shown default
// template with a name. A key stays empty when no row qualifies.
EntryDefaults DefaultEntryKeys() {
    EntryDefaults d;
    QSqlQuery from = storage::OpenSql(QStringLiteral(
        "select ID from qh_fromInfo where isDefault=1 and "
        "trim(coalesce(fromName,'')||' '||coalesce(fromAdd,''))<>'' order by ID desc limit 1"));
    if (from.next())
        d.fromKey = from.value(0).toString();
    QSqlQuery format = storage::OpenSql(QStringLiteral(
        "select ID from qh_EPFList where isDefault=1 and FHide=0 and trim(coalesce(FName,''))<>'' "
        "order by ID desc limit 1"));
    if (format.next())
        d.templateKey = format.value(0).toString();
    return d;
}

// Removes every goods line that no bill owns.
void DeleteUnsavedGoodsLines() {
    storage::RunSql(QStringLiteral("delete from qh_expressDetail where ListID=0"));
}

}  // namespace tovana::bills
