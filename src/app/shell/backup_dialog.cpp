/*
 * A dialog that either backs the database up into a .tvb archive or restores one, according to its
 * mode. The work is done by a DataBackup object, which reaches the user only through the hooks set
 * here: questions, messages, file choices, archive errors and requests for the next volume. The
 * order is fixed: in restore mode an archive must be opened before Restore is enabled. A
 * successful restore accepts the dialog so the program can restart, and a failed one reopens the
 * main connection if it was closed.
 */
#include "app/shell/backup_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "common/app_paths.h"
#include "storage/connection.h"

namespace tovana::app {
namespace {

// The operations write line breaks as "\r"; boxes here break lines at "\n".
QString BoxText(QString text) {
    // The pair is replaced first so it gives one break, not two: "a\r\nb" becomes "a\nb", and a
    // lone "\r" in "a\rb" becomes "a\nb".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

QString ArchiveDialogFilter() {
    return QStringLiteral("青禾软件备份文件 (*.tvb)");
}

}  // namespace

TFrmBakRes::TFrmBakRes(Mode mode, const AppPaths& paths, std::function<void()> requestRestart,
                       QWidget* parent)
    : ui::TfrmBase(parent), mode_(mode), dbFileName_(paths.dbFileName) {
    setObjectName(QStringLiteral("TFrmBakRes"));
    setWindowTitle(QStringLiteral("数据备份与恢复"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    LblBakInf = new QLabel(QStringLiteral("备份说明："), this);
    MemoBakInf = new QPlainTextEdit(this);
    BtnBakup = new QPushButton(QStringLiteral("备份"), this);
    btnOpen = new QPushButton(QStringLiteral("打开"), this);
    BtnRestor = new QPushButton(QStringLiteral("恢复"), this);
    BtnExit = new QPushButton(QStringLiteral("关闭"), this);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(BtnBakup);
    buttons->addWidget(btnOpen);
    buttons->addWidget(BtnRestor);
    buttons->addWidget(BtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblBakInf);
    layout->addWidget(MemoBakInf, 1);
    layout->addLayout(buttons);

    DataBackupHooks hooks;
    hooks.ask = [this](const QString& caption, const QString& text) {
        return ui::AskYesNo(this, BoxText(text), caption);
    };
    hooks.inform = [this](const QString& caption, const QString& text) {
        ui::ShowInfo(this, BoxText(text), caption);
    };
    hooks.chooseSaveFile = [this](const QString& defaultName) {
        // No default suffix here: ".tvb" is added only to a path without any ".".
        return ui::ChooseSaveFile(this, defaultName, ArchiveDialogFilter(), QString());
    };
    hooks.chooseOpenFile = [this] { return ui::ChooseOpenFile(this, ArchiveDialogFilter()); };
    // Only the error code is used: the message comes from ArchiveErrorMessage, and the second
    // argument is ignored.
    hooks.archiveError = [this](int code, const QString&) {
        ui::ShowError(this, BoxText(ArchiveErrorMessage(code)));
    };
    // The next volume of an archive split over several files.
    hooks.needDisk = [this](int volume) {
        // True only when the user presses Ok; Cancel, or closing the box, answers false.
        return ui::ShowBox(this, QMessageBox::Information, QStringLiteral("提示"),
                           BoxText(InsertDiskText(volume)),
                           QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // DataBackup decides when to call this; the main connection must be closed before the database
    // file can be replaced.
    hooks.closeConnection = [] { storage::CloseMainConnection(); };
    hooks.requestRestart = std::move(requestRestart);
    backup_ = std::make_unique<DataBackup>(paths, std::move(hooks));

    // Backup mode shows only the Backup button and an editable description filled with the default
    // lines. Restore mode shows Open and Restore, with the description read-only and Restore
    // disabled until an archive is opened.
    MemoBakInf->clear();
    const bool backupMode = mode_ == Mode::Backup;
    BtnBakup->setVisible(backupMode);
    btnOpen->setVisible(!backupMode);
    BtnRestor->setVisible(!backupMode);
    BtnRestor->setEnabled(false);
    MemoBakInf->setReadOnly(!backupMode);
    if (backupMode)
        MemoBakInf->setPlainText(InitialBackupDescription(QDateTime::currentDateTime()).join(u'\n'));

    connect(BtnBakup, &QPushButton::clicked, this,
            [this] { ui::Guarded([this] { BtnBakupClick(); }, this); });
    // Restore is enabled from the DataBackup's state even when opening failed and Guarded reported
    // the error.
    connect(btnOpen, &QPushButton::clicked, this, [this] {
        ui::Guarded([this] { btnOpenClick(); }, this);
        BtnRestor->setEnabled(backup_->restoreEnabled());
    });
    // Not wrapped here, because BtnRestorClick guards the restore itself and needs its result.
    connect(BtnRestor, &QPushButton::clicked, this, [this] { BtnRestorClick(); });
    connect(BtnExit, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(420, 300);
}

TFrmBakRes::~TFrmBakRes() = default;

bool TFrmBakRes::restored() const {
    return backup_->restored();
}

QStringList TFrmBakRes::DescriptionLines() const {
    return MemoBakInf->toPlainText().split(u'\n');
}

// The two local structs undo their step in their destructors, so the button comes back and the
// wait cursor goes away even when Backup throws.
void TFrmBakRes::BtnBakupClick() {
    BtnBakup->setEnabled(false);
    struct Enable {
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enable{BtnBakup};
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct Cursor {
        ~Cursor() { QGuiApplication::restoreOverrideCursor(); }
    } cursor;
    backup_->Backup(DescriptionLines());
}

void TFrmBakRes::btnOpenClick() {
    // An archive without a description leaves the one shown.
    backup_->setDescription(DescriptionLines());
    if (backup_->OpenArchive())
        MemoBakInf->setPlainText(backup_->description().join(u'\n'));
}

void TFrmBakRes::BtnRestorClick() {
    const bool done = ui::Guarded([this] { backup_->Restore(); }, this);
    // Disabled after every attempt, so the same archive cannot be restored twice without opening
    // it again.
    BtnRestor->setEnabled(false);
    if (done && backup_->restored()) {
        accept();  // the program ends and starts again on the restored database
        return;
    }
    // A failed restore may have closed the connection: the program goes on with the
    // database it had.
    if (!storage::IsMainConnected())
        ui::Guarded([this] { storage::OpenMainConnection(dbFileName_); }, this);
}

}  // namespace tovana::app
