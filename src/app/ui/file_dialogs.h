#pragma once
// The file dialogs of the program behind one helper, so tests can choose the files.
#include <QString>
#include <QWidget>

#include <functional>

namespace tovana::ui {

enum class FileDialogKind { Save, Open };

struct FileRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString proposedName;
    QString filter;  // Qt form: "Excel文档 (*.xlsx)"
};

// While set, the responder chooses instead of a dialog; an empty answer is a cancel.
using FileResponder = std::function<QString(const FileRequest&)>;
void SetFileResponder(FileResponder responder);

// The save dialog with a proposed name; the default suffix is added when the typed name
// has none. Empty when cancelled.
QString ChooseSaveFile(QWidget* parent, const QString& proposedName, const QString& filter,
                       const QString& defaultSuffix);
// The open dialog, with its title and starting folder; empty when cancelled. A responder
// gets the folder as the proposed name.
QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& caption = QString(),
                       const QString& folder = QString());

}  // namespace tovana::ui
