/*
 * Builds the bills of a benchmark database on a PostgreSQL server. FillBills writes bills and
 * their goods lines with fixed ids through two prepared statements, all inside one transaction.
 * OpenBenchServer opens the server named by TOVANA_BENCH_PG_URL as the main connection and
 * upgrades its schema. It refills the tables only when the bill count differs from the one asked
 * for. After a refill it moves the id sequence past the inserted ids and refreshes the table's
 * statistics. Failures come back as message text, and an empty string means the server is ready.
 */
#include "bench_bills.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariantList>

#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"

namespace tovana::bench {

void FillBills(QSqlDatabase db, int bills, int linesPerBill, int companies) {
    // Nothing is committed until every bill and line has been inserted, at tx.commit() below.
    storage::Transaction tx(db);
    // Taken once, so every date is relative to the same instant: bill i is dated i*120 seconds
    // earlier, and bill 30 is exactly one hour back.
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery bill(db), line(db);
    // Both statements are prepared once and reused for every row. Values are bound by position, so
    // each list below must keep the order of its column list.
    bill.prepare(QStringLiteral(
        "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,clientID,toAdd,toName,toMphone,toZip,"
        "toCity,Postage,TotalAmount,TotalMoney,FlagMemo,Printed) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    line.prepare(
        QStringLiteral("INSERT INTO qh_expressDetail(ListID,SeqNum,ArtNo,GoodsName,SPEC,Price,Amount,"
                       "Discount,FMoney,OrderID_taobao) VALUES(?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 1; i <= bills; ++i) {
        // Spreads bills over ids 1..companies: with 13 companies, bill 12 gets 13, and bill 13
        // gets 13 % 13 + 1 = 1.
        const int company = i % companies + 1;
        // Bill 5 gets FNo "SF1000000005". TotalMoney is 29.5 per line plus the 12.0 postage, so 3
        // lines give 100.5. Printed alternates with i % 2.
        const QVariantList values = {
            i,
            company,
            company,
            QStringLiteral("SF%1").arg(1000000000LL + i),
            now.addSecs(-i * 120LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            1,
            QStringLiteral("买家昵称%1").arg(i % 9000),
            QStringLiteral("浙江省杭州市西湖区文三路%1号 某某大厦%2室").arg(i % 500).arg(i % 97),
            QStringLiteral("收件人%1").arg(i % 7000),
            QStringLiteral("138%1").arg(10000000 + i),
            QStringLiteral("310000"),
            QStringLiteral("杭州"),
            12.0,
            double(linesPerBill),
            29.5 * linesPerBill + 12.0,
            QString(),
            i % 2};
        for (const QVariant& v : values)
            bill.addBindValue(v);
        bill.exec();
        // Lines are numbered 1..linesPerBill under ListID i. Each costs 29.5 for amount 1, so a
        // bill's lines add up to its TotalMoney less postage.
        for (int s = 1; s <= linesPerBill; ++s) {
            const QVariantList lv = {i,
                                     s,
                                     QStringLiteral("A%1").arg(s),
                                     QStringLiteral("纯棉T恤 白色"),
                                     QStringLiteral("XL"),
                                     29.5,
                                     1.0,
                                     0.0,
                                     29.5,
                                     QStringLiteral("12345678%1").arg(i)};
            for (const QVariant& v : lv)
                line.addBindValue(v);
            line.exec();
        }
    }
    tx.commit();
}

QString OpenBenchServer(int bills) {
    // An empty variable returns a message without touching any connection.
    const QString url = qEnvironmentVariable("TOVANA_BENCH_PG_URL");
    if (url.isEmpty())
        return QStringLiteral("TOVANA_BENCH_PG_URL is not set");
    try {
        storage::OpenMainConnection(url);
        storage::UpgradeSchema(storage::MainConnection());
        QSqlQuery q = storage::OpenSql(QStringLiteral("SELECT count(*) FROM qh_expressList"));
        // No row, or a count other than `bills`, wipes both tables (details first) and refills
        // them. A matching count keeps the existing rows, so repeated runs skip the fill.
        if (!q.next() || q.value(0).toLongLong() != bills) {
            storage::RunSql(QStringLiteral("DELETE FROM qh_expressDetail"));
            storage::RunSql(QStringLiteral("DELETE FROM qh_expressList"));
            // One goods line per bill, spread over 13 companies.
            FillBills(storage::MainConnection(), bills, 1, 13);
            // The bills came with their ids: new ones continue after them.
            storage::RunSql(
                QStringLiteral("SELECT setval(pg_get_serial_sequence('qh_expresslist','id'), (SELECT max(ID) "
                               "FROM qh_expressList))"));
            // Refreshes the planner statistics after the bulk rewrite.
            storage::RunSql(QStringLiteral("ANALYZE qh_expressList"));
        }
    } catch (const AppError& e) {
        // Any AppError from opening, upgrading or filling becomes the returned text.
        return e.message();
    }
    return {};
}

}  // namespace tovana::bench
