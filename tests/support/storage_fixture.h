#pragma once
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QStringList>

#include <memory>

#include "storage/connection.h"
#include "support/pg_server.h"
#include "support/temp_dir.h"

namespace tovana::test {

// Creates an empty SQLite file (optionally with statements run on it first) in a fresh
// folder, and opens it as the main connection. With engine_ set to Postgres the database is
// an empty one of its own on the test server instead.
class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a new database file with the statements and makes it the main connection.
    void CreateDb(const QStringList& statements = {});
    QSqlDatabase db() const;
    // The CREATE TABLE text stored for a table.
    QString TableSql(const QString& table) const;
    // Column names of a table, in order.
    QStringList Columns(const QString& table) const;
    qint64 Count(const QString& sql) const;

    // The main connection's database: the file, or the server database's address.
    QString Database() const;

    TempDir dir_;
    QString dbFile_;
    storage::Engine engine_ = storage::Engine::Sqlite;
    std::unique_ptr<ServerDatabase> server_;
};

// A storage test run once on each engine (the parameter): SQLite, then PostgreSQL. A
// derived SetUp calls EngineTest::SetUp first and returns when IsSkipped().
class EngineTest : public StorageTest, public ::testing::WithParamInterface<storage::Engine> {
  protected:
    void SetUp() override;
};

// An engine test on a database created and upgraded to the current schema.
class UpgradedEngineTest : public EngineTest {
  protected:
    void SetUp() override;
};

std::string EngineName(const ::testing::TestParamInfo<storage::Engine>& info);

}  // namespace tovana::test

namespace tovana::storage {
inline void PrintTo(Engine engine, std::ostream* os) {
    *os << (engine == Engine::Postgres ? "Postgres" : "Sqlite");
}
}  // namespace tovana::storage

#define TOVANA_INSTANTIATE_ENGINES(suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Engines, suite,                                                                            \
        ::testing::Values(::tovana::storage::Engine::Sqlite, ::tovana::storage::Engine::Postgres), \
        ::tovana::test::EngineName)
