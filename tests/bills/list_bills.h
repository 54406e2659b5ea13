#pragma once
// Bills for tests of the list: `count` bills whose names, postages, amounts and printed marks
// do not follow their ids, three to a deal time, each with one goods line. Ids 1..count.
#include <QDateTime>

#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::test {

inline QString ListBillName(int i) {
    return QStringLiteral("收件人%1").arg((i * 7919) % 1009, 4, 10, QLatin1Char('0'));
}

inline void InsertListBills(int count) {
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    storage::Transaction tx(storage::MainConnection());
    for (int i = 1; i <= count; ++i) {
        storage::RunParamSql(
            "INSERT INTO qh_expressList(ID,FNo,FDate,toName,Postage,TotalMoney,Printed,shipType) "
            "VALUES(?,?,?,?,?,?,?,?)",
            {i, QStringLiteral("N%1").arg(i % 37),
             start.addSecs((i / 3) * 60).toString("yyyy-MM-dd HH:mm:ss"), ListBillName(i), (i % 13) + 0.25,
             i * 1.5, i % 2, i % 4});
        storage::RunParamSql("INSERT INTO qh_expressDetail(ListID) VALUES(?)", {i});
    }
    tx.commit();
}

}  // namespace tovana::test
