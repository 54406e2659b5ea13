/*
 * Shows a modal QFileDialog to save or open one file. Returns the first selected path, or an empty
 * string when the dialog is cancelled or comes back with no selection.
 */
#include "app/ui/file_dialogs.h"

#include <QFileDialog>

namespace tovana::ui {

QString ChooseSaveFile(QWidget* parent, const QString& proposedName, const QString& filter,
                       const QString& defaultSuffix, const QString& folder) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // The proposed name is preselected, so the user can accept it as it is or edit it before
    // saving.
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& caption,
                       const QString& folder) {
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile makes the dialog accept only a file that already exists, so a returned path
    // always names one.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

}  // namespace tovana::ui
