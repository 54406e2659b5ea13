#pragma once
// The data folder's choice of database as a person sets it: the folder's own file, or a
// PostgreSQL server given field by field, checked by connecting with the typed password,
// and saved as the server's address in SysPar.ini with the password in libpq's password
// file only.
#include <QString>

#include <optional>

#include "common/errors.h"
#include "storage/connection.h"

namespace tovana::storage {

// A server as typed: each field as text.
struct ServerFields {
    QString host;
    QString port;
    QString database;
    QString user;

    bool operator==(const ServerFields&) const = default;
};

enum class ServerField { Host, Port, Database, User };

// A field that does not make a server address: the message says which and why.
class ServerFieldError : public AppError {
  public:
    ServerFieldError(ServerField field, const QString& message) : AppError(message), field_(field) {}
    ServerField field() const noexcept { return field_; }

  private:
    ServerField field_;
};

// The address of the typed fields (each trimmed): the host not blank, the port a whole
// number 1..65535, the database and the user not blank, and all of them such that the
// address reads back as the same fields. Raises ServerFieldError otherwise.
ServerAddress ServerAddressOf(const ServerFields& fields);

// The fields of an address; of a stored address text (ParseServerUrl raises AppError for
// one that is not an address).
ServerFields FieldsOf(const ServerAddress& address);
ServerFields FieldsOfServerUrl(const QString& url);

// How long "测试连接" waits for a server that does not answer (libpq's connect_timeout).
constexpr int kServerTestTimeoutSeconds = 5;

struct ServerTestResult {
    bool connected = false;
    // For the user, in Chinese; a failure names the server's host and port and carries
    // the driver's text.
    QString message;
};

// Connects to the server once on a connection of its own, with `password` handed to the
// driver directly (an empty one: libpq's password file), runs the same probe as the start
// and closes again. Waits at most `timeoutSeconds` for each of the host's addresses. May
// run on any thread.
ServerTestResult TestServerConnection(const ServerAddress& address, const QString& password,
                                      int timeoutSeconds = kServerTestTimeoutSeconds);

// Saves the choice: for a server, first the password (when one is given) into
// `passwordFile` (SavePassword), then its address into `sysParIni` (WriteServerSetting);
// for the data folder's file (no server) the setting is cleared. True when the stored
// address changed. Raises AppError when a file cannot be written (a password that could not
// be saved leaves the setting as it was).
bool SaveServerChoice(const QString& sysParIni, const std::optional<ServerAddress>& server,
                      const QString& password, const QString& passwordFile);

}  // namespace tovana::storage
