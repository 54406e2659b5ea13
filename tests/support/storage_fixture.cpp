/*
 * Fixtures that give each storage test a fresh main connection: an SQLite file in a temporary
 * folder, or a database of its own on the PostgreSQL test server. EngineTest takes the engine from
 * the test parameter and skips or fails when the server is missing. CreateDb then opens the
 * connection, and UpgradedEngineTest also runs the schema upgrade. TearDown closes the main
 * connection, so the next test starts without one.
 */
#include "support/storage_fixture.h"

#include <QFile>
#include <QSqlQuery>

#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"

namespace tovana::test {

void StorageTest::SetUp() {
    // Only the path is set here; CreateDb makes the file itself.
    dbFile_ = dir_.file("qh_Tovana.db");
}

void StorageTest::TearDown() {
    storage::CloseMainConnection();
}

void EngineTest::SetUp() {
    StorageTest::SetUp();
    engine_ = GetParam();
    if (engine_ == storage::Engine::Postgres) {
        server_ = std::make_unique<ServerDatabase>();
        // On skip or failure the macro returns from SetUp; derived SetUp methods see this through
        // IsSkipped().
        TOVANA_REQUIRE_SERVER(*server_);
    }
}

std::string EngineName(const ::testing::TestParamInfo<storage::Engine>& info) {
    return info.param == storage::Engine::Postgres ? "Postgres" : "Sqlite";
}

QString StorageTest::Database() const {
    // With Postgres but no server database made yet, this gives the file path.
    return engine_ == storage::Engine::Postgres && server_ ? server_->url() : dbFile_;
}

void StorageTest::CreateDb(const QStringList& statements) {
    // Closed first, so the old SQLite file can be removed and the new database becomes the main
    // connection.
    storage::CloseMainConnection();
    if (engine_ == storage::Engine::Postgres) {
        if (!server_)
            server_ = std::make_unique<ServerDatabase>();
        // The assertion returns from CreateDb with no connection opened when the server database
        // could not be made.
        ASSERT_FALSE(server_->url().isEmpty()) << server_->error().toStdString();
        storage::OpenMainConnection(server_->url());
        for (const QString& s : statements)
            storage::Exec(db(), s);
        return;
    }
    QFile::remove(dbFile_);
    {
        // The inner scope closes the file, leaving an empty file before the connection opens it.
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
    // Reads SQLite's catalog, so it answers only on an SQLite connection. No matching row gives an
    // empty string.
    QSqlQuery q =
        storage::Select(db(), "SELECT sql FROM sqlite_master WHERE type='table' AND name=?", {table});
    return q.next() ? q.value(0).toString() : QString();
}

QStringList StorageTest::Columns(const QString& table) const {
    QStringList names;
    if (engine_ == storage::Engine::Postgres) {
        QSqlQuery q =
            storage::Select(db(),
                            QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                           "table_schema = current_schema() AND table_name = lower(?) "
                                           "ORDER BY ordinal_position"),
                            {table});
        while (q.next())
            names << q.value(0).toString();
        return names;
    }
    QSqlQuery q = storage::Select(db(), QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

qint64 StorageTest::Count(const QString& sql) const {
    QSqlQuery q = storage::Select(db(), sql);
    // -1 marks a query that returned no row.
    return q.next() ? q.value(0).toLongLong() : -1;
}

void UpgradedEngineTest::SetUp() {
    EngineTest::SetUp();
    // A skipped test creates no database.
    if (IsSkipped())
        return;
    CreateDb();
    storage::UpgradeSchema(db());
}

}  // namespace tovana::test
