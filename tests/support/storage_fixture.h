#pragma once
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QStringList>

#include "support/temp_dir.h"

namespace tovana::test {

// Creates an empty SQLite file (optionally with statements run on it first) in a fresh
// folder, and opens it as the main connection.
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

    TempDir dir_;
    QString dbFile_;
};

}  // namespace tovana::test
