#pragma once
// libpq's password file: the one place a server password is kept (never our ini files).
#include <QString>

#include "storage/connection.h"

namespace tovana::storage {

// The password file libpq reads: PGPASSFILE when set, else ~/.pgpass.
QString PasswordFile();

// Writes the password of the address's user into `file` (host:port:database:user:password,
// ":" and "\" escaped), replacing the line of the same host, port, database and user and
// keeping every other line. The file is written under a temporary name with mode 0600,
// synced and renamed. Raises AppError when it cannot be written or is larger than 1 MB.
void SavePassword(const QString& file, const ServerAddress& address, const QString& password);

}  // namespace tovana::storage
