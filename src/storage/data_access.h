#pragma once
// Statement execution and single-value reads on the main connection. Every value goes
// into a statement as a bound parameter ("?" or ":name" markers, bound in the order in
// which they occur); statement texts only ever hold names chosen by the program.
// Database errors raise AppError with the driver's text; an error that shows the file to be
// damaged notes the damage (NoteDatabaseDamage) and raises DamagedDatabaseError, and once
// damage is known every write (Exec, PreparedStatement, BulkStatement, Transaction) raises it
// at once.
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <utility>

#include "common/errors.h"

namespace tovana::storage {

// Executes a statement without values. Does nothing while the main connection is down.
void RunSql(const QString& sql);

// Opens a select on the main connection, positioned before the first row.
QSqlQuery OpenSql(const QString& sql);

// Executes a statement with its values.
void RunParamSql(const QString& sql, const QVariantList& values);

// As RunParamSql, waiting up to 60 seconds for a database held by another process.
void RunParamSqlTimed(const QString& sql, const QVariantList& values);

// Opens a select with its values.
QSqlQuery OpenParamSql(const QString& sql, const QVariantList& values);

// Executes a statement whose values are bound by name (":name" markers).
using NamedValues = QList<std::pair<QString, QVariant>>;
void RunNamedSql(const QString& sql, const NamedValues& values);

// The same on any connection.
void Exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {});
QSqlQuery Select(QSqlDatabase db, const QString& sql, const QVariantList& values = {});

// A server hands the rows of a select over one by one and drops the ones not read yet as
// soon as another statement runs on the connection. Whoever runs statements while it walks
// through rows reads them whole first:
// every row of the select, read before anything else runs on the connection;
QList<QSqlRecord> SelectAll(QSqlDatabase db, const QString& sql, const QVariantList& values = {});
// the rows of an open select not read yet. A result that ended early (its rows dropped)
// raises AppError instead of handing back part of the rows.
QList<QSqlRecord> ReadRemainingRows(QSqlQuery& query);

// Whether a failed statement read or wrote: a failed read says "读取数据失败", a failed
// write "数据没有保存".
enum class DatabaseUse { Write, Read };

// The message for a database error: for the failures a seller can act on (disk full, the
// database busy, read-only, unreadable or damaged, the server gone) a Chinese sentence saying
// so, followed by the database's own text on a line of its own; other errors keep the
// database's text.
QString DatabaseErrorMessage(const QSqlError& error, DatabaseUse use = DatabaseUse::Write);
// That Chinese sentence alone; empty for the other errors.
QString DatabaseErrorSentence(const QSqlError& error, DatabaseUse use = DatabaseUse::Write);
// The sentence for a server connection that went away.
QString ServerLostSentence(DatabaseUse use);

// Whether a Transaction is open on the connection (on this thread).
bool InTransaction(const QSqlDatabase& db);

// SQLite's verdict in a driver error, by its native result code: another connection holds
// the database (SQLITE_BUSY, SQLITE_LOCKED); the file is damaged (SQLITE_CORRUPT,
// SQLITE_NOTADB).
bool IsBusyError(const QSqlError& error);
bool IsDamageError(const QSqlError& error);

// A write the database refused because a value did not fit its column: longer than the
// column's length, or outside the column's range.
struct RefusedWrite {
    QString column;
    int maxLength = 0;  // the column's length for a text too long; 0 for a value out of range
};
// Reads the database's refusal ("CHECK constraint failed: length(toAdd)<=255"); nothing for
// any other error text.
std::optional<RefusedWrite> ParseRefusedWrite(const QString& databaseError);
// The message that tells the user which field to mend, naming it by its label.
QString RefusedWriteMessage(const RefusedWrite& refused, const QString& fieldLabel);
// Runs a write; a refusal of the database for a column becomes an AppError with that
// message (the label from `fieldLabel`, the column's name when it has none). Other errors
// pass unchanged.
void TranslateRefusedWrite(const std::function<void()>& write,
                           const std::function<QString(const QString& column)>& fieldLabel);

// The last auto-number created on the main connection, as text.
QString LastIdentity();

// True when the select returns no row.
bool SqlIsEmpty(const QString& sql, const QVariantList& values = {});

enum class ValueKind { Text, Integer, Boolean, Money, DateTime, Variant };

// SELECT fieldExpression FROM table / where 1=1 / [and keyColumn condition] / [extraClause];
// the first field of the first row converted to `kind`, or the kind's empty value
// (empty text, 0, false, invalid date-time) when no row comes back. The condition and
// the extra clause carry markers for `values` (e.g. condition "= ?", extra "order by
// FNo desc limit 1").
QVariant LookupValue(QSqlDatabase db, const QString& fieldExpression, const QString& table,
                     const QString& keyColumn, const QString& condition, const QString& extraClause,
                     ValueKind kind, const QVariantList& values = {});

// True when a row of `table` has `column` equal to `value`, compared without regard to
// case ("%" and "_" in the value are plain characters). The extra clause (and its values)
// narrows the rows further, e.g. "and id <> ?".
bool ValueExists(QSqlDatabase db, const QString& table, const QString& column, const QString& value,
                 const QString& extraClause = {}, const QVariantList& extraValues = {});

// Escapes "\", "%" and "_" for a LIKE pattern used with ESCAPE '\'.
QString LikeEscape(const QString& text);

// Appends name@value to a "|"-separated list of named values.
void AppendItemValue(QString& list, const QString& name, const QString& value);

// Money is stored rounded to 4 decimals.
double RoundMoney(double value);

// One statement prepared once and run many times with different values (bulk writes).
// The values are bound by position, as in Exec; failures raise AppError with the driver's
// text.
class PreparedStatement {
  public:
    PreparedStatement(QSqlDatabase db, const QString& sql);
    void run(const QVariantList& values);
    // The auto-number the last run created.
    qint64 lastInsertId() const;

  private:
    QSqlQuery query_;
    QString sql_;
    QSqlDatabase db_;
};

// A statement prepared once on an SQLite connection and run many times, its values bound
// straight from UTF-8 bytes and numbers (bulk writes without a QVariant per value). The
// bytes of a text must stay in place until run(). Failures raise AppError as Exec does.
class BulkStatement {
  public:
    BulkStatement(QSqlDatabase db, const char* sql);
    ~BulkStatement();
    BulkStatement(const BulkStatement&) = delete;
    BulkStatement& operator=(const BulkStatement&) = delete;

    // Values by position, from 1.
    void bindText(int position, QByteArrayView utf8);
    // The same from UTF-16, which the text must keep in place until run().
    void bindText(int position, const QString& text);
    void bindInteger(int position, qint64 value);
    void bindDouble(int position, double value);
    void run();
    // The auto-number the last run created.
    qint64 lastInsertId() const;

  private:
    [[noreturn]] void fail(int code) const;

    void* db_ = nullptr;    // sqlite3
    void* stmt_ = nullptr;  // sqlite3_stmt
    QString sql_;
    QString file_;  // the database file, for the damage it may show
};

// The connection to the server broke while the transaction's COMMIT was on its way: the
// server may have committed it or not. `transactionId` is the server's number of the
// transaction, for TransactionCommitted once the server answers again.
class CommitInDoubtError : public AppError {
  public:
    CommitInDoubtError(qint64 transactionId, const QString& detail)
        : AppError(QStringLiteral("与数据库服务器的连接在保存的最后一步断开，无法确定数据是否已经保存。"
                                  "程序会在下一次操作时重新连接，请检查网络和服务器后再查看。"),
                   {}, Icon::Warning, detail),
          transactionId_(transactionId) {}
    qint64 transactionId() const noexcept { return transactionId_; }

  private:
    qint64 transactionId_;
};

// Whether the server of the main connection committed the transaction `transactionId`
// (a CommitInDoubtError's): true, false, or nothing when the server no longer knows it.
// Raises AppError while the server cannot be asked.
std::optional<bool> TransactionCommitted(qint64 transactionId);

// A transaction on a connection that rolls back unless committed. Inside another
// Transaction on the same connection it becomes a savepoint, so operations that keep their
// own changes together (WriteComSys, WritePageSet, ...) can run inside a larger one.
class Transaction {
  public:
    // What the transaction does. A snapshot read sees one committed state of the whole
    // database from its first statement to its end, whatever other connections commit
    // meanwhile, and writes nothing: on a server REPEATABLE READ, READ ONLY; on an SQLite
    // file every transaction reads one state already. Only an outermost transaction can be one.
    enum class Kind { ReadWrite, SnapshotRead };
    explicit Transaction(QSqlDatabase db, Kind kind = Kind::ReadWrite);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

  private:
    void finish();

    QSqlDatabase db_;
    QString savepoint_;  // empty for the outermost transaction
    bool open_ = false;
};

}  // namespace tovana::storage
