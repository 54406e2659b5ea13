/*
 * Prepares window tests for the engine given as the test parameter. On SQLite the seed file that
 * ShellTest opened stays the main connection. On PostgreSQL a server database is created, made the
 * main connection, and filled by copying every table from the seed file. ContinueIdentities, on
 * PostgreSQL only, moves each table's identity sequence past the ids already stored.
 */
#include "app/engine_shell_fixture.h"

#include "storage/data_access.h"
#include "storage/table_copy.h"
#include "storage/table_defs.h"

namespace tovana::test {

void EngineShellTest::SetUp() {
    ShellTest::SetUp();
    engine_ = GetParam();
    // SQLite runs keep ShellTest's setup unchanged.
    if (!onServer())
        return;
    server_ = std::make_unique<ServerDatabase>();
    TOVANA_REQUIRE_SERVER(*server_);
    storage::OpenMainConnection(server_->url());
    // The seed file is read over a separate connection named "seed", which is closed as soon as
    // the tables are copied.
    QSqlDatabase seed = storage::OpenOwnConnection(paths_.dbFileName, QStringLiteral("seed"));
    storage::CopyAllTables(seed, storage::MainConnection());
    storage::CloseOwnConnection(seed);
}

QString EngineShellTest::database() const {
    return onServer() ? server_->url() : paths_.dbFileName;
}

void ContinueIdentities() {
    QSqlDatabase db = storage::MainConnection();
    if (!storage::IsPostgres(db))
        return;
    for (const storage::TableDef& def : storage::TableDefs()) {
        const QString column = storage::IdentityColumn(def.definition);
        if (column.isEmpty())
            continue;
        // With is_called false the next id equals the third argument. For example, a max id of 7
        // makes the next insert get 8, and an empty table gets 1. The names are lowercased for
        // pg_get_serial_sequence because unquoted PostgreSQL identifiers are folded to lower case.
        storage::Exec(db,
                      QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), "
                                     "coalesce((SELECT max(%2) FROM %1), 0) + 1, false)")
                          .arg(def.name, column),
                      {def.name.toLower(), column.toLower()});
    }
}

}  // namespace tovana::test
