#pragma once
// The PostgreSQL server of the tests: its address comes from TOVANA_TEST_PG_URL, else from
// the throw-away cluster that ctest's fixture "pg_server" starts (scripts/pg-test-server.sh
// writes the address and a password file into the build folder's pg-test/). A test that
// needs it skips when there is none, and fails instead under CI (TOVANA_SYSTEM_INSTALL_TEST=1).
#include <gtest/gtest.h>

#include <QString>

namespace tovana::test {

// The server's address ("postgresql://user@127.0.0.1:port/db"); empty when there is none.
// Points libpq at the cluster's password file when PGPASSFILE is not set.
QString TestServerUrl();

// The password of the server's user as the password file libpq reads holds it (see
// TestServerUrl); empty when there is no server or no such line.
QString TestServerPassword();

// Whether a missing server fails the test (CI) rather than skipping it.
bool ServerRequired();

// A database of its own on the test server for one test, made empty and dropped at the end.
class ServerDatabase {
  public:
    // Makes the database; url() stays empty when there is no server or it fails.
    ServerDatabase();
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    const QString& url() const { return url_; }
    const QString& error() const { return error_; }

  private:
    QString admin_;
    QString name_;
    QString url_;
    QString error_;
};

// A PostgreSQL cluster of the test's own (scripts/pg-test-server.sh into a folder of its
// own), for a test that stops and starts its server: the shared one serves other tests
// meanwhile. Its password joins the password file libpq reads for as long as it lives.
class PrivateServer {
  public:
    // Starts the cluster; url() stays empty when it cannot (error() says why).
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    const QString& url() const { return url_; }
    const QString& error() const { return error_; }
    // Stops the server at once (pg_ctl -m immediate); true when done.
    bool pause();
    // Starts it again on the same port; true when it answers.
    bool resume();

  private:
    bool run(const QString& command);

    QString state_;
    QString url_;
    QString error_;
    QByteArray oldPassFile_;
    bool hadPassFile_ = false;
};

}  // namespace tovana::test

// Skips (or, under CI, fails) the test when the server database `db` could not be made.
#define TOVANA_REQUIRE_SERVER(db)                                                        \
    do {                                                                                 \
        if ((db).url().isEmpty()) {                                                      \
            if (::tovana::test::ServerRequired())                                        \
                FAIL() << "no PostgreSQL test server: " << (db).error().toStdString();   \
            GTEST_SKIP() << "no PostgreSQL test server: " << (db).error().toStdString(); \
        }                                                                                \
    } while (0)
