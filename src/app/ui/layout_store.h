#pragma once
// Window and grid layouts kept in the window class's settings file, config/<class>.ini
// (AppPaths::formIniFile). An empty file name keeps nothing and restores nothing.
#include <QString>
#include <QTableView>
#include <QWidget>

namespace tovana::ui {

// Position, size and state of the window, in section "Layout".
void SaveWindowLayout(const QWidget* window, const QString& iniFile);
// False when nothing was stored (the window keeps its own size).
bool RestoreWindowLayout(QWidget* window, const QString& iniFile);

// Column order, widths and hidden columns of a grid, in the section named after the grid.
void SaveGridLayout(const QTableView* grid, const QString& iniFile, const QString& gridName);
bool RestoreGridLayout(QTableView* grid, const QString& iniFile, const QString& gridName);

}  // namespace tovana::ui
