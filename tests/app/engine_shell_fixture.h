#pragma once
// The program's windows against a fresh data folder on either engine: the seed database as
// the data folder's file (SQLite), or copied onto a database of its own on the PostgreSQL
// test server, which then is the main connection.
#include <gtest/gtest.h>

#include <memory>

#include "app/shell_fixture.h"
#include "storage/connection.h"
#include "support/pg_server.h"
#include "support/storage_fixture.h"

namespace tovana::test {

// A derived SetUp calls EngineShellTest::SetUp first and returns when IsSkipped().
class EngineShellTest : public ShellTest, public ::testing::WithParamInterface<storage::Engine> {
  protected:
    void SetUp() override;
    bool onServer() const { return engine_ == storage::Engine::Postgres; }
    // The main connection's database: the file, or the server database's address.
    QString database() const;

    storage::Engine engine_ = storage::Engine::Sqlite;
    std::unique_ptr<ServerDatabase> server_;
};

// After rows were inserted with ids of their own: the server's auto-numbers go on after
// the highest id of each table (SQLite does so by itself).
void ContinueIdentities();

}  // namespace tovana::test
