#pragma once
// The file dialogs of the program behind one helper: real QFileDialogs shown modally.
#include <QString>
#include <QWidget>

namespace tovana::ui {

// The save dialog with a proposed name; the default suffix is added when the typed name
// has none. Empty when cancelled. Filters are in Qt's form: "Excel文档 (*.xlsx)". The
// dialog opens in `folder`, or in the process's working folder when none is given.
QString ChooseSaveFile(QWidget* parent, const QString& proposedName, const QString& filter,
                       const QString& defaultSuffix, const QString& folder = QString());
// The open dialog of an existing file, with its title and starting folder; empty when
// cancelled.
QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& caption = QString(),
                       const QString& folder = QString());

}  // namespace tovana::ui
