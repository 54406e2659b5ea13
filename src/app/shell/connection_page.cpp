/*
 * Builds the settings page that chooses between the data folder's own database file and a
 * PostgreSQL server, and moves that choice between the widgets and SysPar.ini. load() fills the
 * widgets from the stored setting and clears modified_; user edits and the radio toggle set
 * modified_ and emit edited(); save() writes only when modified_ is set and then reloads.
 * typedServer() turns the four edits into a server address and points at the failing edit, and
 * both testConnection() and save() go through it, so testing and saving apply the same checks. The
 * password edit starts empty on every load.
 */
#include "app/shell/connection_page.h"

#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "common/errors.h"
#include "storage/data_store.h"
#include "storage/pgpass.h"
#include "storage/server_connection.h"

namespace tovana::app {
namespace {

// Port shown when no server is stored or when the stored address cannot be read.
const QString kDefaultPort = QStringLiteral("5432");
// Used for the button's normal caption, the caption put back after a test, and the title of the
// result box.
const QString kTestCaption = QStringLiteral("测试连接");

}  // namespace

// Only the SysPar.ini path is kept; paths.dbFileName is used once, as the text of a label.
ConnectionPage::ConnectionPage(const AppPaths& paths, QWidget* parent)
    : QWidget(parent), sysParIni_(paths.sysParIni) {
    setObjectName(QStringLiteral("ConnectionPage"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("数据保存在*"), this);
    auto* groupLayout = new QVBoxLayout(group);

    rbLocalFile = new QRadioButton(QStringLiteral("本机数据文件（默认）"), group);
    rbLocalFile->setObjectName(QStringLiteral("rbLocalFile"));
    auto* fileLabel = new QLabel(QDir::toNativeSeparators(paths.dbFileName), group);
    fileLabel->setObjectName(QStringLiteral("lblDataFile"));
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileLabel->setContentsMargins(22, 0, 0, 6);
    rbServer = new QRadioButton(QStringLiteral("PostgreSQL 数据服务器（多台电脑共用一份数据）"), group);
    rbServer->setObjectName(QStringLiteral("rbServer"));
    groupLayout->addWidget(rbLocalFile);
    groupLayout->addWidget(fileLabel);
    groupLayout->addWidget(rbServer);

    // Each line edit is created inside the group and gets the object name passed in, so it can be
    // found by that name.
    auto named = [group](const char* name) {
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    edtHost = named("edtHost");
    edtHost->setPlaceholderText(QStringLiteral("主机名或IP地址，例如 192.168.1.10"));
    edtPort = named("edtPort");
    // Five digits hold any TCP port up to 65535.
    edtPort->setMaxLength(5);
    edtPort->setFixedWidth(70);
    edtDatabase = named("edtDatabase");
    edtUser = named("edtUser");
    edtPassword = named("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setPlaceholderText(QStringLiteral("留空则使用密码文件中已有的密码"));
    auto* form = new QFormLayout();
    form->setContentsMargins(22, 0, 0, 0);
    form->addRow(QStringLiteral("服务器地址："), edtHost);
    form->addRow(QStringLiteral("端口："), edtPort);
    form->addRow(QStringLiteral("数据库："), edtDatabase);
    form->addRow(QStringLiteral("用户名："), edtUser);
    form->addRow(QStringLiteral("密码："), edtPassword);
    groupLayout->addLayout(form);

    auto* passwordNote = new QLabel(
        QStringLiteral("密码只保存在本用户的密码文件 %1 中（仅本用户可读），不写入本软件的设置文件。")
            .arg(QDir::toNativeSeparators(storage::PasswordFile())),
        group);
    passwordNote->setWordWrap(true);
    passwordNote->setContentsMargins(22, 0, 0, 0);
    groupLayout->addWidget(passwordNote);

    btnTestConnection = new QPushButton(kTestCaption, group);
    btnTestConnection->setObjectName(QStringLiteral("btnTestConnection"));
    btnTestConnection->setAutoDefault(false);
    auto* testRow = new QHBoxLayout();
    testRow->addStretch();
    testRow->addWidget(btnTestConnection);
    groupLayout->addLayout(testRow);

    lblStoredError = new QLabel(QStringLiteral("设置文件中的数据服务器地址不正确，请重新填写。"), group);
    lblStoredError->setObjectName(QStringLiteral("lblStoredError"));
    lblStoredError->setStyleSheet(QStringLiteral("color:red;"));
    // Made visible by load() only when the stored address could not be parsed.
    lblStoredError->hide();
    groupLayout->addWidget(lblStoredError);

    layout->addWidget(group);
    layout->addWidget(new QLabel(QStringLiteral("更改数据连接后，重新启动本软件才使用新的连接。"), this));
    layout->addStretch();

    // Runs before the signals below are connected, so filling the widgets here does not mark the
    // page modified.
    load();

    connect(rbServer, &QRadioButton::toggled, this, [this] {
        updateEnabled();
        markModified();
    });
    // textEdited fires only on typing, not on setText, so load() refilling the edits does not
    // count as a change.
    for (QLineEdit* edit : {edtHost, edtPort, edtDatabase, edtUser, edtPassword})
        connect(edit, &QLineEdit::textEdited, this, &ConnectionPage::markModified);
    connect(btnTestConnection, &QPushButton::clicked, this, &ConnectionPage::testConnection);
}

void ConnectionPage::load() {
    // Empty means the local data file is in use.
    const QString stored = storage::ReadServerSetting(sysParIni_);
    // Defaults are empty host, database and user with port 5432; they stay as they are when the
    // stored text fails to parse.
    storage::ServerFields fields{{}, kDefaultPort, {}, {}};
    bool unreadable = false;
    if (!stored.isEmpty()) {
        try {
            fields = storage::FieldsOfServerUrl(stored);
        } catch (const AppError&) {
            // Never shown as it stands: a hand-written address may hold a password.
            unreadable = true;
        }
    }
    (stored.isEmpty() ? rbLocalFile : rbServer)->setChecked(true);
    edtHost->setText(fields.host);
    edtPort->setText(fields.port);
    edtDatabase->setText(fields.database);
    edtUser->setText(fields.user);
    edtPassword->clear();
    lblStoredError->setVisible(unreadable);
    updateEnabled();
    // Must come last: when save() reloads, the signals are already connected, and setChecked above
    // fires toggled, which calls markModified() and sets modified_ again.
    modified_ = false;
}

void ConnectionPage::updateEnabled() {
    const bool server = rbServer->isChecked();
    // The edits and the test button are enabled only while the server choice is checked; the local
    // file choice needs none of them.
    for (QWidget* w : {static_cast<QWidget*>(edtHost), static_cast<QWidget*>(edtPort),
                       static_cast<QWidget*>(edtDatabase), static_cast<QWidget*>(edtUser),
                       static_cast<QWidget*>(edtPassword), static_cast<QWidget*>(btnTestConnection)})
        w->setEnabled(server);
}

void ConnectionPage::markModified() {
    modified_ = true;
    emit edited();
}

storage::ServerAddress ConnectionPage::typedServer() {
    try {
        return storage::ServerAddressOf(
            {edtHost->text(), edtPort->text(), edtDatabase->text(), edtUser->text()});
    } catch (const storage::ServerFieldError& e) {
        // edtHost is also the edit used for any error field the switch below does not list.
        QLineEdit* field = edtHost;
        switch (e.field()) {
            case storage::ServerField::Host:
                break;
            case storage::ServerField::Port:
                field = edtPort;
                break;
            case storage::ServerField::Database:
                field = edtDatabase;
                break;
            case storage::ServerField::User:
                field = edtUser;
                break;
        }
        // The message goes out together with the edit that holds the bad value.
        ui::FailInput(e.message(), field);
    }
}

void ConnectionPage::testConnection() {
    // The whole test runs inside ui::Guarded with this page as parent; an invalid field from
    // typedServer() leaves before anything is disabled or started.
    ui::Guarded(
        [this] {
            const storage::ServerAddress address = typedServer();
            // Read on this thread; the worker lambda takes its own copies of address and password
            // and never touches a widget.
            const QString password = edtPassword->text();
            // The page waits, painted but without input, for at most the connect timeout.
            struct Busy {
                ConnectionPage* page;
                explicit Busy(ConnectionPage* p) : page(p) {
                    page->setEnabled(false);
                    page->btnTestConnection->setText(QStringLiteral("正在连接…"));
                    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                }
                ~Busy() {
                    QGuiApplication::restoreOverrideCursor();
                    page->btnTestConnection->setText(kTestCaption);
                    page->setEnabled(true);
                }
            };
            storage::ServerTestResult result;
            {
                Busy busy(this);
                // result is captured by reference and written only by the worker; it is read after
                // wait() below.
                std::unique_ptr<QThread> worker(QThread::create([&result, address, password] {
                    result = storage::TestServerConnection(address, password);
                }));
                QEventLoop loop;
                // Connected before start(), so a worker that ends at once cannot leave the loop
                // waiting forever.
                connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
                worker->start();
                // Painting and timers go on while the worker blocks in the connect, but keyboard
                // and mouse input is dropped.
                loop.exec(QEventLoop::ExcludeUserInputEvents);
                // Makes sure the thread has fully ended before result is read and before the
                // unique_ptr destroys the QThread.
                worker->wait();
            }
            // Outside the Busy block, so the result box appears with the page enabled and the
            // normal caption back.
            if (result.connected)
                ui::ShowInfo(this, result.message, kTestCaption);
            else
                ui::ShowWarning(this, result.message, kTestCaption);
        },
        this);
}

void ConnectionPage::save() {
    // Nothing changed since the last load or save: no write and no message.
    if (!modified_)
        return;
    std::optional<storage::ServerAddress> server;
    // typedServer() can raise here; then nothing is written and modified_ stays set.
    if (rbServer->isChecked())
        server = typedServer();
    // With the local file chosen, no password is passed on.
    const QString password = server ? edtPassword->text() : QString();
    const bool changed = storage::SaveServerChoice(sysParIni_, server, password, storage::PasswordFile());
    // Refills the page from what is now stored, which clears the password edit and modified_.
    load();
    // A changed choice gets the restart message; an unchanged choice with a typed password only
    // reports where the password went; otherwise nothing is shown.
    if (changed)
        ui::ShowInfo(this, QStringLiteral("数据连接已更改，重新启动程序后生效。"));
    else if (!password.isEmpty())
        ui::ShowInfo(this, QStringLiteral("密码已保存到密码文件 %1。")
                               .arg(QDir::toNativeSeparators(storage::PasswordFile())));
}

}  // namespace tovana::app
