#pragma once
// The one database connection of the program, `MainConnection`: the SQLite file of the
// data folder, or a PostgreSQL server that several stations share, opened once through Qt
// SQL and used by every query and command.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include "common/errors.h"

namespace tovana::storage {

// The connection could not be opened: the message for the user, and the driver's error
// with its native code (SQLite's result code) for the caller to tell busy from damaged.
class ConnectionError : public AppError {
  public:
    ConnectionError(const QString& message, const QSqlError& error) : AppError(message), error_(error) {}
    const QSqlError& sqlError() const noexcept { return error_; }

  private:
    QSqlError error_;
};

// A PostgreSQL server given as "postgresql://user@host:port/database" (port 5432 when left
// out). A password never goes into the address: libpq reads it from the user's password
// file (~/.pgpass, mode 0600, or the file PGPASSFILE names).
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;

    // The address as text, without any password.
    QString url() const;
    // "host:port", for messages.
    QString hostAndPort() const;
};

// True for a text that names a server ("postgresql://" or "postgres://"), not a file.
bool IsServerUrl(const QString& text);

// Reads a server address; raises AppError for one that is not complete, holds a password
// or carries options.
ServerAddress ParseServerUrl(const QString& url);

// The storage engine of a connection.
enum class Engine { Sqlite, Postgres };
Engine EngineOf(const QSqlDatabase& db);
inline bool IsPostgres(const QSqlDatabase& db) {
    return EngineOf(db) == Engine::Postgres;
}

// Opens `dbFile` as the main connection (closing a previous one). The file must exist
// and be an SQLite database; it is never created or changed here. A server address
// (IsServerUrl) opens that server instead. Raises ConnectionError
// "连接数据库失败，错误信息：" + line break + the driver's text otherwise; for a server the
// message names its host and port.
void OpenMainConnection(const QString& dbFile);

// The main connection (invalid when never opened). A server connection that was found
// broken (the server stopped, the network went away) is opened again here, at the next
// statement outside a transaction; while the server stays away each statement fails at once
// with a message saying so, and a new attempt is made a few seconds later. A write is never
// repeated on the new connection: the action that met the loss has failed.
QSqlDatabase MainConnection();

// True while the main connection is on a server that went away and was not reached again.
bool MainServerLost();

// True while the main connection is open.
bool IsMainConnected();

// Closes the main connection and releases the file (restore replaces the file).
void CloseMainConnection();

// Opens a connection of its own to an SQLite file (or a server address) under a unique name; used for
// maintenance work on a file that is not the main connection, or on another thread (a
// connection is used only on the thread that opened it). Raises ConnectionError on failure.
// Close it with CloseOwnConnection.
QSqlDatabase OpenOwnConnection(const QString& dbFile, const QString& purpose);
void CloseOwnConnection(QSqlDatabase& db);

}  // namespace tovana::storage
