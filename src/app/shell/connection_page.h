#pragma once
// The page "数据连接" of the settings dialog: the data folder's own file, or a PostgreSQL
// server that several stations share. The choice is kept in the data folder's SysPar.ini
// and the password only in libpq's password file; it takes effect at the next start.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <optional>

#include "common/app_paths.h"
#include "storage/connection.h"

namespace tovana::app {

class ConnectionPage : public QWidget {
    Q_OBJECT
  public:
    explicit ConnectionPage(const AppPaths& paths, QWidget* parent = nullptr);

    // True when something was changed since it was loaded or saved.
    bool isModified() const { return modified_; }

    // Saves a changed choice: the fields are checked first (raises AppError with the
    // message, the field focused), then the typed password goes into the password file and
    // the address into SysPar.ini. Tells the user that a new choice takes effect at the
    // next start; the running program keeps its connection.
    void save();

    QRadioButton* rbLocalFile;
    QRadioButton* rbServer;
    QLineEdit* edtHost;
    QLineEdit* edtPort;
    QLineEdit* edtDatabase;
    QLineEdit* edtUser;
    QLineEdit* edtPassword;
    QPushButton* btnTestConnection;
    QLabel* lblStoredError;  // the stored address could not be read

  signals:
    void edited();

  private:
    void load();
    void updateEnabled();
    void markModified();
    // The typed server; raises AppError with the field focused when it is not one.
    storage::ServerAddress typedServer();
    // "测试连接": connects with the typed values on a worker thread and reports.
    void testConnection();

    QString sysParIni_;
    bool modified_ = false;
};

}  // namespace tovana::app
