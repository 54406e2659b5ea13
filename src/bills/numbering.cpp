#include "bills/numbering.h"

#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <optional>

#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"

namespace tovana::bills {

namespace {

[[noreturn]] void NotAnInteger(const QString& text) {
    throw AppError(QStringLiteral("“%1”不是有效的整数。").arg(text));
}

QString ZeroFilled(qint64 value, qsizetype width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// The text before a number's trailing digits.
QString PrefixOf(const QString& number) {
    qsizetype start = number.size();
    while (start > 0 && number.at(start - 1) >= u'0' && number.at(start - 1) <= u'9')
        --start;
    return number.left(start);
}

// How many of the company's latest bills show what its own numbers look like.
constexpr int kRecentBills = 20;

// The value more than half of `values` hold, if one does.
template <class T>
std::optional<T> Majority(const QList<T>& values) {
    for (const T& v : values)
        if (values.count(v) * 2 > values.size())
            return v;
    return std::nullopt;
}

// The largest number of the company (text order, as the database sorts it) among those that
// look like its own: when most of its latest numbers share a prefix (the text before the
// trailing digits), only numbers of that prefix count, and when most of those share a
// length, only numbers of that length. Numbers of another carrier that came in with an
// import, on the company's template, so do not take over its sequence. Empty when the
// company has no bill.
QString LargestOwnNumber(const QSqlDatabase& db, int expressCompanyId) {
    QSqlQuery recent = storage::Select(
        db,
        QStringLiteral("SELECT FNo FROM qh_expressList WHERE shipType = ? AND FNo IS NOT NULL AND FNo <> '' "
                       "ORDER BY ID DESC LIMIT %1")
            .arg(kRecentBills),
        {expressCompanyId});
    QStringList numbers;
    while (recent.next())
        numbers << recent.value(0).toString();
    QList<QString> prefixes;
    for (const QString& n : numbers)
        prefixes << PrefixOf(n);
    const std::optional<QString> prefix = Majority(prefixes);
    QList<qsizetype> lengths;
    for (const QString& n : numbers)
        if (!prefix || PrefixOf(n) == *prefix)
            lengths << n.size();
    const std::optional<qsizetype> length = Majority(lengths);

    QString sql = QStringLiteral("SELECT FNo FROM qh_expressList WHERE shipType = ?");
    QVariantList values{expressCompanyId};
    if (prefix) {
        // That prefix followed by a digit.
        const int digitAt = int(prefix->size()) + 1;
        sql += QStringLiteral(" AND substr(FNo, ?, 1) >= '0' AND substr(FNo, ?, 1) <= '9'");
        values << digitAt << digitAt;
        if (!prefix->isEmpty()) {
            sql += QStringLiteral(" AND substr(FNo, 1, ?) = ?");
            values << int(prefix->size()) << *prefix;
        }
    }
    if (length) {
        sql += QStringLiteral(" AND length(FNo) = ?");
        values << int(*length);
    }
    sql += QStringLiteral(" ORDER BY FNo DESC LIMIT %1").arg(kRecentBills);
    QSqlQuery largest = storage::Select(db, sql, values);
    // The database's checks leave digits inside the prefix; the rows are checked whole.
    while (largest.next()) {
        const QString number = largest.value(0).toString();
        if (!prefix || PrefixOf(number) == *prefix)
            return number;
    }
    return {};
}

}  // namespace

QString IncrementBillNo(const QString& number) {
    bool whole = false;
    const qint64 value = number.toLongLong(&whole, 10);
    if (whole && !number.isEmpty() && number.at(0) != u'+' && !number.at(0).isSpace()) {
        if (value == std::numeric_limits<qint64>::max())
            NotAnInteger(number);
        return ZeroFilled(value + 1, number.size());
    }
    qsizetype start = number.size();
    while (start > 0 && number.at(start - 1) >= u'0' && number.at(start - 1) <= u'9')
        --start;
    if (start == number.size())
        return {};
    const QString run = number.mid(start);
    bool ok = false;
    const qint64 digits = run.toLongLong(&ok, 10);
    if (!ok || digits == std::numeric_limits<qint64>::max())
        NotAnInteger(run);
    return number.left(start) + ZeroFilled(digits + 1, run.size());
}

int ExpressCompanyOfTemplate(const QString& templateId) {
    if (templateId.trimmed().isEmpty())
        return 0;
    const QVariant v = storage::LookupValue(
        storage::MainConnection(), QStringLiteral("ExpressComp"), QStringLiteral("qh_EPFList"),
        QStringLiteral("ID"), QStringLiteral("= ?"), QString(), storage::ValueKind::Variant, {templateId});
    bool ok = false;
    const int id = v.toInt(&ok);
    return ok ? id : 0;
}

std::optional<QString> ProposeBillNo(int expressCompanyId, const QDate& today) {
    if (expressCompanyId <= 0)
        return std::nullopt;
    const QString modeText = storage::ReadComSys(QStringLiteral("BILLNONEWTYPE"), QStringLiteral("0"));
    bool ok = false;
    const int mode = modeText.trimmed().toInt(&ok) & 0xFF;
    if (!ok)
        NotAnInteger(modeText);
    const QSqlDatabase db = storage::MainConnection();
    switch (mode) {
        case 0:
        case 1: {
            // Mode 0 follows the text order of the numbers that look like the company's own
            // (9 sorts above 10), mode 1 the most recently entered bill.
            if (mode == 0)
                return IncrementBillNo(LargestOwnNumber(db, expressCompanyId));
            const QString last =
                storage::LookupValue(db, QStringLiteral("FNo"), QStringLiteral("qh_expressList"),
                                     QStringLiteral("shipType"), QStringLiteral("= ?"),
                                     QStringLiteral("order by ID Desc limit 1"), storage::ValueKind::Text,
                                     {expressCompanyId})
                    .toString();
            return IncrementBillNo(last);
        }
        case 3: {
            const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
            const QString count =
                storage::LookupValue(db, QStringLiteral("Count(*)+1"), QStringLiteral("qh_expressList"),
                                     QString(), QString(), QStringLiteral("and FDate>=? and FDate<=?"),
                                     storage::ValueKind::Text,
                                     {day + QStringLiteral(" 00:00:00"), day + QStringLiteral(" 23:59:59")})
                    .toString();
            return today.toString(QStringLiteral("yyyyMMdd")) + count.rightJustified(4, QLatin1Char('0'));
        }
        default:
            return QString();
    }
}

QString NumberSourceBusyMessage() {
    return QStringLiteral("其他工作站正在保存单据，等待单号超时，单据没有保存。\n请稍后再保存一次。");
}

void LockNumberSource(int waitMs) {
    QSqlDatabase db = storage::MainConnection();
    const QString name = QStringLiteral("BillNoSource");
    if (storage::IsPostgres(db)) {
        // Local to the transaction: it ends with the commit or the rollback.
        storage::Exec(db, QStringLiteral("SELECT set_config('lock_timeout', ?, true)"),
                      {QStringLiteral("%1ms").arg(std::max(waitMs, 1))});
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT ParVal FROM ComSys WHERE ParName = ? FOR UPDATE"));
        q.addBindValue(name);
        if (!q.exec()) {
            if (storage::IsBusyError(q.lastError()))
                throw AppError(NumberSourceBusyMessage());
            throw AppError(storage::DatabaseErrorMessage(q.lastError()));
        }
        if (q.next())
            return;
        // A server whose upgrade made no row yet: every save waits on the same key instead.
        storage::Exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {storage::kNumberSourceLockKey});
        return;
    }
    storage::Exec(db, QStringLiteral("UPDATE ComSys SET ParVal = ParVal WHERE ParName = ?"), {name});
}

}  // namespace tovana::bills
