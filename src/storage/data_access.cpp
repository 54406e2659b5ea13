#include "storage/data_access.h"

#include <QRegularExpression>

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <cmath>

#include "common/datetime_format.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_store.h"

namespace tovana::storage {
namespace {

// What a failed statement means for the seller's data.
QString Outcome(DatabaseUse use) {
    return use == DatabaseUse::Read ? QStringLiteral("读取数据失败") : QStringLiteral("数据没有保存");
}

// PostgreSQL reports a five-character SQLSTATE ("23514", "08006", "40P01"); SQLite a
// number of at most four digits.
bool IsSqlState(const QString& code) {
    return code.size() == 5;
}

// A server that went away: the connection's SQLSTATE class, the server shutting down, or
// the driver's words for a broken connection (it has no code then).
bool IsConnectionLost(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (IsSqlState(code))
        return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0"));
    if (!code.isEmpty())
        return false;
    const QString text = error.text();
    return text.contains(QLatin1String("server closed the connection"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("terminating connection"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("connection to server"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("could not receive data from server"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("could not send data to server"), Qt::CaseInsensitive);
}

int PrimaryCode(const QSqlError& error) {
    if (IsSqlState(error.nativeErrorCode()))
        return -1;
    bool ok = false;
    // SQLite's primary result code is the low byte of an extended one.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok ? code : -1;
}

// A statement that only reads: its failure says the data could not be read, not that it
// was not saved.
DatabaseUse UseOf(const QString& sql) {
    const QString head = sql.trimmed().left(6);
    return head.compare(QLatin1String("select"), Qt::CaseInsensitive) == 0 ||
                   head.left(4).compare(QLatin1String("with"), Qt::CaseInsensitive) == 0
               ? DatabaseUse::Read
               : DatabaseUse::Write;
}

[[noreturn]] void FailWith(const QString& file, const QSqlError& error, const QString& sql) {
    if (IsDamageError(error))
        NoteDatabaseDamage(file, error.text());
    // A write refused by the read-only state of a damaged file says why.
    RefuseWriteWhenDamaged(file);
    // A failure the seller can act on says so in Chinese; the database's own text stays
    // behind the box's details.
    const QString sentence = DatabaseErrorSentence(error, UseOf(sql));
    const QString databaseText = error.text().trimmed();
    if (!sentence.isEmpty())
        throw AppError(sentence, {}, AppError::Icon::Warning, databaseText);
    throw AppError(databaseText.isEmpty() ? QStringLiteral("数据库语句执行失败：") + sql : databaseText);
}

[[noreturn]] void Fail(const QSqlDatabase& db, const QSqlQuery& q, const QString& sql) {
    FailWith(db.databaseName(), q.lastError(), sql);
}

// A default-constructed QString is an empty text, never NULL: the text columns hold ''
// (several are NOT NULL). NULL is bound only as an invalid QVariant.
QVariant BindableValue(const QVariant& v) {
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QStringLiteral("");
    return v;
}

// A connection that is not open: a server that went away says so (the next action connects
// again); anything else has no database at all.
[[noreturn]] void FailNotConnected(const QSqlDatabase& db, const QString& sql) {
    if (db.isValid() && IsPostgres(db))
        throw AppError(ServerLostSentence(UseOf(sql)), {}, AppError::Icon::Warning,
                       QStringLiteral("%1:%2").arg(db.hostName()).arg(db.port()));
    throw AppError(QStringLiteral("数据库没有连接。"));
}

QSqlQuery PrepareOnly(QSqlDatabase db, const QString& sql) {
    if (!db.isOpen())
        FailNotConnected(db, sql);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        Fail(db, q, sql);
    return q;
}

QSqlQuery Prepare(QSqlDatabase db, const QString& sql, const QVariantList& values) {
    QSqlQuery q = PrepareOnly(db, sql);
    for (const QVariant& v : values)
        q.addBindValue(BindableValue(v));
    return q;
}

// A statement without values on a server runs as it is: PostgreSQL prepares only queries
// and data changes, not DDL or transaction control.
QSqlQuery RunDirect(QSqlDatabase db, const QString& sql) {
    if (!db.isOpen())
        FailNotConnected(db, sql);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        Fail(db, q, sql);
    return q;
}

}  // namespace

void Exec(QSqlDatabase db, const QString& sql, const QVariantList& values) {
    if (values.isEmpty() && IsPostgres(db)) {
        RunDirect(db, sql);
        return;
    }
    RefuseWriteWhenDamaged(db.databaseName());
    QSqlQuery q = Prepare(db, sql, values);
    if (!q.exec())
        Fail(db, q, sql);
}

QSqlQuery Select(QSqlDatabase db, const QString& sql, const QVariantList& values) {
    if (values.isEmpty() && IsPostgres(db))
        return RunDirect(db, sql);
    QSqlQuery q = Prepare(db, sql, values);
    if (!q.exec())
        Fail(db, q, sql);
    return q;
}

QList<QSqlRecord> SelectAll(QSqlDatabase db, const QString& sql, const QVariantList& values) {
    QSqlQuery q = Select(db, sql, values);
    return ReadRemainingRows(q);
}

QList<QSqlRecord> ReadRemainingRows(QSqlQuery& query) {
    QList<QSqlRecord> rows;
    while (query.next())
        rows << query.record();
    // The driver notes rows it could no longer fetch as the query's error.
    if (query.lastError().isValid())
        throw AppError(QStringLiteral("读取数据失败：没有读到全部数据，请重试。"), {},
                       AppError::Icon::Warning, query.lastError().text().trimmed());
    return rows;
}

void RunSql(const QString& sql) {
    // MainConnection() first: a server found lost is reached again before the check.
    const QSqlDatabase db = MainConnection();
    if (!IsMainConnected())
        return;
    Exec(db, sql);
}

QSqlQuery OpenSql(const QString& sql) {
    return Select(MainConnection(), sql);
}

void RunParamSql(const QString& sql, const QVariantList& values) {
    Exec(MainConnection(), sql, values);
}

void RunParamSqlTimed(const QString& sql, const QVariantList& values) {
    QSqlDatabase db = MainConnection();
    if (IsPostgres(db)) {
        // A server waits for row locks by itself.
        Exec(db, sql, values);
        return;
    }
    Exec(db, QStringLiteral("PRAGMA busy_timeout=60000"));
    try {
        Exec(db, sql, values);
    } catch (...) {
        Exec(db, QStringLiteral("PRAGMA busy_timeout=5000"));
        throw;
    }
    Exec(db, QStringLiteral("PRAGMA busy_timeout=5000"));
}

QSqlQuery OpenParamSql(const QString& sql, const QVariantList& values) {
    return Select(MainConnection(), sql, values);
}

void RunNamedSql(const QString& sql, const NamedValues& values) {
    QSqlDatabase db = MainConnection();
    RefuseWriteWhenDamaged(db.databaseName());
    QSqlQuery q = PrepareOnly(db, sql);
    for (const auto& [name, value] : values)
        q.bindValue(QLatin1Char(':') + name, BindableValue(value));
    if (!q.exec())
        Fail(db, q, sql);
}

PreparedStatement::PreparedStatement(QSqlDatabase db, const QString& sql)
    : query_(PrepareOnly(db, sql)), sql_(sql), db_(db) {}

void PreparedStatement::run(const QVariantList& values) {
    RefuseWriteWhenDamaged(db_.databaseName());
    for (qsizetype i = 0; i < values.size(); ++i)
        query_.bindValue(static_cast<int>(i), BindableValue(values[i]));
    if (!query_.exec())
        Fail(db_, query_, sql_);
}

qint64 PreparedStatement::lastInsertId() const {
    return query_.lastInsertId().toLongLong();
}

BulkStatement::BulkStatement(QSqlDatabase db, const char* sql)
    : sql_(QString::fromUtf8(sql)), file_(db.databaseName()) {
    if (!db.isOpen())
        throw AppError(QStringLiteral("数据库没有连接。"));
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw AppError(QStringLiteral("数据库语句执行失败：") + sql_);
    db_ = *static_cast<sqlite3* const*>(handle.constData());
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v3(static_cast<sqlite3*>(db_), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    stmt_ = stmt;
    if (rc != SQLITE_OK)
        fail(rc);
}

BulkStatement::~BulkStatement() {
    sqlite3_finalize(static_cast<sqlite3_stmt*>(stmt_));
}

void BulkStatement::bindText(int position, QByteArrayView utf8) {
    // A null pointer would bind NULL; an empty text is ''.
    const char* data = utf8.isEmpty() ? "" : utf8.data();
    sqlite3_bind_text(static_cast<sqlite3_stmt*>(stmt_), position, data, static_cast<int>(utf8.size()),
                      SQLITE_STATIC);
}

void BulkStatement::bindText(int position, const QString& text) {
    const void* data = text.isEmpty() ? static_cast<const void*>(u"") : text.utf16();
    sqlite3_bind_text16(static_cast<sqlite3_stmt*>(stmt_), position, data,
                        static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_STATIC);
}

void BulkStatement::bindInteger(int position, qint64 value) {
    sqlite3_bind_int64(static_cast<sqlite3_stmt*>(stmt_), position, value);
}

void BulkStatement::bindDouble(int position, double value) {
    sqlite3_bind_double(static_cast<sqlite3_stmt*>(stmt_), position, value);
}

void BulkStatement::run() {
    RefuseWriteWhenDamaged(file_);
    auto* stmt = static_cast<sqlite3_stmt*>(stmt_);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(rc);
}

qint64 BulkStatement::lastInsertId() const {
    return sqlite3_last_insert_rowid(static_cast<sqlite3*>(db_));
}

void BulkStatement::fail(int code) const {
    auto* db = static_cast<sqlite3*>(db_);
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    FailWith(file_,
             QSqlError(QStringLiteral("Unable to execute statement"), text, QSqlError::StatementError,
                       QString::number(extended)),
             sql_);
}

QString LastIdentity() {
    // lastval(): the number the session's last insert drew from an identity column.
    QSqlQuery q = OpenSql(IsPostgres(MainConnection()) ? QStringLiteral("SELECT lastval()")
                                                       : QStringLiteral("SELECT last_insert_rowid()"));
    return q.next() ? q.value(0).toString() : QString();
}

bool SqlIsEmpty(const QString& sql, const QVariantList& values) {
    QSqlQuery q = OpenParamSql(sql, values);
    return !q.next();
}

QVariant LookupValue(QSqlDatabase db, const QString& fieldExpression, const QString& table,
                     const QString& keyColumn, const QString& condition, const QString& extraClause,
                     ValueKind kind, const QVariantList& values) {
    QString sql = QStringLiteral("SELECT ") + fieldExpression + QStringLiteral(" FROM ") + table +
                  QStringLiteral("\nwhere 1=1");
    if (!keyColumn.trimmed().isEmpty())
        sql += QStringLiteral("\nand ") + keyColumn + QLatin1Char(' ') + condition;
    if (!extraClause.trimmed().isEmpty())
        sql += QLatin1Char('\n') + extraClause;
    QSqlQuery q = Select(db, sql, values);
    const bool found = q.next();
    const QVariant v = found ? q.value(0) : QVariant();
    switch (kind) {
        case ValueKind::Text:
            return found ? v.toString() : QString();
        case ValueKind::Integer:
            return found ? v.toLongLong() : 0LL;
        case ValueKind::Boolean:
            return found ? v.toBool() : false;
        case ValueKind::Money:
            return found ? RoundMoney(v.toDouble()) : 0.0;
        case ValueKind::DateTime: {
            if (!found)
                return QDateTime();
            const auto dt = FromDbDateTime(v.toString());
            return dt ? *dt : QDateTime();
        }
        case ValueKind::Variant:
            return v;
    }
    return v;
}

QString LikeEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

bool ValueExists(QSqlDatabase db, const QString& table, const QString& column, const QString& value,
                 const QString& extraClause, const QVariantList& extraValues) {
    QString sql = QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                  QStringLiteral("\nWHERE ") + column + QStringLiteral(" LIKE ? ESCAPE '\\'");
    if (!extraClause.trimmed().isEmpty())
        sql += QLatin1Char('\n') + extraClause;
    sql += QStringLiteral("\nLIMIT 1");
    QVariantList values{LikeEscape(value)};
    values += extraValues;
    QSqlQuery q = Select(db, sql, values);
    return q.next();
}

void AppendItemValue(QString& list, const QString& name, const QString& value) {
    if (list.trimmed().isEmpty())
        list = name + QLatin1Char('@') + value;
    else
        list += QLatin1Char('|') + name + QLatin1Char('@') + value;
}

double RoundMoney(double value) {
    return std::round(value * 10000.0) / 10000.0;
}

namespace {

// Open transactions per connection name. A connection is used only on the thread that
// opened it, so each thread keeps its own.
int& TransactionDepth(const QSqlDatabase& db) {
    thread_local QHash<QString, int> depths;
    return depths[db.connectionName()];
}

}  // namespace

bool InTransaction(const QSqlDatabase& db) {
    return TransactionDepth(db) > 0;
}

Transaction::Transaction(QSqlDatabase db, Kind kind) : db_(db) {
    if (kind == Kind::ReadWrite)
        RefuseWriteWhenDamaged(db_.databaseName());
    int& depth = TransactionDepth(db_);
    if (depth == 0) {
        if (!db_.transaction())
            FailWith(db_.databaseName(), db_.lastError(), QStringLiteral("BEGIN"));
        if (kind == Kind::SnapshotRead && IsPostgres(db_)) {
            // Before the first statement of the transaction, or the server refuses it.
            QSqlQuery q(db_);
            if (!q.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"))) {
                const QSqlError error = q.lastError();
                db_.rollback();
                FailWith(db_.databaseName(), error, QStringLiteral("SET TRANSACTION"));
            }
        }
    } else {
        if (kind == Kind::SnapshotRead)
            throw AppError(QStringLiteral("快照读取不能嵌套在其他事务中。"));
        savepoint_ = QStringLiteral("tovana_savepoint_%1").arg(depth);
        Exec(db_, QStringLiteral("SAVEPOINT ") + savepoint_);
    }
    ++depth;
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        rollback();
    } catch (...) {
        // A destructor must not throw; the outer transaction still rolls back.
    }
}

void Transaction::finish() {
    open_ = false;
    --TransactionDepth(db_);
}

void Transaction::commit() {
    if (!open_)
        return;
    if (!savepoint_.isEmpty()) {
        finish();
        Exec(db_, QStringLiteral("RELEASE ") + savepoint_);
        return;
    }
    // On a server, the transaction's number first: when the connection breaks during the
    // COMMIT, the server can be asked later whether it got through.
    qint64 serverTransaction = 0;
    if (IsPostgres(db_)) {
        QSqlQuery q = Select(db_, QStringLiteral("SELECT txid_current_if_assigned()"));
        // None for a transaction that wrote nothing: it has nothing to be in doubt about.
        if (q.next() && !q.value(0).isNull())
            serverTransaction = q.value(0).toLongLong();
    }
    finish();
    if (!db_.commit()) {
        const QSqlError error = db_.lastError();
        db_.rollback();
        if (serverTransaction > 0 && (IsConnectionLost(error) || !db_.isOpen()))
            throw CommitInDoubtError(serverTransaction, error.text().trimmed());
        FailWith(db_.databaseName(), error, QStringLiteral("COMMIT"));
    }
}

std::optional<bool> TransactionCommitted(qint64 transactionId) {
    QSqlQuery q = Select(MainConnection(), QStringLiteral("SELECT txid_status(?)"), {transactionId});
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    const QString status = q.value(0).toString();
    if (status == QLatin1String("committed"))
        return true;
    if (status == QLatin1String("aborted"))
        return false;
    // "in progress": the server has not finished with the broken session yet.
    return std::nullopt;
}

void Transaction::rollback() {
    if (!open_)
        return;
    finish();
    if (!savepoint_.isEmpty()) {
        // Undoing is never refused, not even on a file known to be damaged.
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("ROLLBACK TO ") + savepoint_))
            FailWith(db_.databaseName(), q.lastError(), QStringLiteral("ROLLBACK TO"));
        if (!q.exec(QStringLiteral("RELEASE ") + savepoint_))
            FailWith(db_.databaseName(), q.lastError(), QStringLiteral("RELEASE"));
        return;
    }
    db_.rollback();
}

bool IsBusyError(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    if (IsSqlState(state))  // lock not available, serialization failure, deadlock
        return state == QLatin1String("55P03") || state == QLatin1String("40001") ||
               state == QLatin1String("40P01");
    const int code = PrimaryCode(error);
    return code == 5 || code == 6;  // SQLITE_BUSY, SQLITE_LOCKED
}

bool IsDamageError(const QSqlError& error) {
    const int code = PrimaryCode(error);
    return code == 11 || code == 26;  // SQLITE_CORRUPT, SQLITE_NOTADB
}

QString ServerLostSentence(DatabaseUse use) {
    return QStringLiteral(
               "与数据库服务器的连接已断开，%1。程序会在下一次操作时重新连接，请检查网络和服务器后再试。")
        .arg(Outcome(use));
}

QString DatabaseErrorMessage(const QSqlError& error, DatabaseUse use) {
    const QString text = error.text().trimmed();
    const QString sentence = DatabaseErrorSentence(error, use);
    if (sentence.isEmpty())
        return text;
    return text.isEmpty() ? sentence : sentence + u'\n' + text;
}

QString DatabaseErrorSentence(const QSqlError& error, DatabaseUse use) {
    const QString outcome = Outcome(use);
    if (IsConnectionLost(error))
        return ServerLostSentence(use);
    const QString state = error.nativeErrorCode();
    if (IsSqlState(state)) {
        if (IsBusyError(error))
            return QStringLiteral("数据库正被其他程序使用，%1，请稍后再试。").arg(outcome);
        if (state == QLatin1String("53100"))
            return QStringLiteral("数据库服务器的磁盘空间已满，%1。").arg(outcome);
        if (state == QLatin1String("25006"))
            return QStringLiteral("数据库服务器不能写入（只读），%1。").arg(outcome);
        if (state == QLatin1String("42501") || state.startsWith(QLatin1String("28")))
            return QStringLiteral("数据库服务器拒绝了这个用户的操作，%1。").arg(outcome);
        return {};
    }
    QString sentence;
    switch (PrimaryCode(error)) {
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            sentence = QStringLiteral("数据库正被其他程序使用，%1，请稍后再试。").arg(outcome);
            break;
        case 8:  // SQLITE_READONLY
            sentence = QStringLiteral("数据库文件不能写入（只读），%1。").arg(outcome);
            break;
        case 10:  // SQLITE_IOERR
            sentence = QStringLiteral("读写数据库文件时出错，%1。").arg(outcome);
            break;
        case 11:  // SQLITE_CORRUPT
        case 26:  // SQLITE_NOTADB
            sentence = QStringLiteral("数据库文件已损坏，请从备份中恢复数据。");
            break;
        case 13:  // SQLITE_FULL
            sentence = QStringLiteral("磁盘空间已满，%1。请清理磁盘后再试。").arg(outcome);
            break;
        case 14:  // SQLITE_CANTOPEN
            sentence = QStringLiteral("无法打开数据库文件。");
            break;
        default:
            break;
    }
    return sentence;
}

std::optional<RefusedWrite> ParseRefusedWrite(const QString& databaseError) {
    // SQLite names the check by its text; on PostgreSQL the check's name is that text.
    static const QRegularExpression tooLong(QStringLiteral(
        "(?:CHECK constraint failed: |violates check constraint \")length\\((\\w+)\\)<=(\\d+)"));
    static const QRegularExpression outOfRange(
        QStringLiteral("(?:CHECK constraint failed: |violates check constraint \")(\\w+) (BETWEEN|IN) "));
    if (const QRegularExpressionMatch m = tooLong.match(databaseError); m.hasMatch())
        return RefusedWrite{m.captured(1), m.captured(2).toInt()};
    if (const QRegularExpressionMatch m = outOfRange.match(databaseError); m.hasMatch())
        return RefusedWrite{m.captured(1), 0};
    return std::nullopt;
}

QString RefusedWriteMessage(const RefusedWrite& refused, const QString& fieldLabel) {
    if (refused.maxLength > 0)
        return QStringLiteral("“%1”的内容超过了%2个字符，请缩短后再保存！")
            .arg(fieldLabel)
            .arg(refused.maxLength);
    return QStringLiteral("“%1”的数值超出了允许的范围，请修改后再保存！").arg(fieldLabel);
}

void TranslateRefusedWrite(const std::function<void()>& write,
                           const std::function<QString(const QString& column)>& fieldLabel) {
    try {
        write();
    } catch (const AppError& e) {
        const std::optional<RefusedWrite> refused = ParseRefusedWrite(e.message());
        if (!refused)
            throw;
        QString label = fieldLabel ? fieldLabel(refused->column) : QString();
        throw AppError(RefusedWriteMessage(*refused, label.isEmpty() ? refused->column : label));
    }
}

}  // namespace tovana::storage
