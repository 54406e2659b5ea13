#include "support/storage_fixture.h"

#include <QFile>
#include <QSqlQuery>

#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::test {

void StorageTest::SetUp() {
    dbFile_ = dir_.file("qh_Tovana.db");
}

void StorageTest::TearDown() {
    storage::CloseMainConnection();
}

void StorageTest::CreateDb(const QStringList& statements) {
    storage::CloseMainConnection();
    QFile::remove(dbFile_);
    {
        QFile f(dbFile_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    storage::OpenMainConnection(dbFile_);
    for (const QString& s : statements)
        storage::Exec(db(), s);
}

QSqlDatabase StorageTest::db() const {
    return storage::MainConnection();
}

QString StorageTest::TableSql(const QString& table) const {
    QSqlQuery q =
        storage::Select(db(), "SELECT sql FROM sqlite_master WHERE type='table' AND name=?", {table});
    return q.next() ? q.value(0).toString() : QString();
}

QStringList StorageTest::Columns(const QString& table) const {
    QStringList names;
    QSqlQuery q = storage::Select(db(), QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

qint64 StorageTest::Count(const QString& sql) const {
    QSqlQuery q = storage::Select(db(), sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

}  // namespace tovana::test
