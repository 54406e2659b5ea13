#include "app/ui/file_dialogs.h"

#include <QFileDialog>

namespace tovana::ui {
namespace {
FileResponder g_responder;
}

void SetFileResponder(FileResponder responder) {
    g_responder = std::move(responder);
}

QString ChooseSaveFile(QWidget* parent, const QString& proposedName, const QString& filter,
                       const QString& defaultSuffix) {
    if (g_responder)
        return g_responder(FileRequest{FileDialogKind::Save, proposedName, filter});
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& caption,
                       const QString& folder) {
    if (g_responder)
        return g_responder(FileRequest{FileDialogKind::Open, folder, filter});
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

}  // namespace tovana::ui
