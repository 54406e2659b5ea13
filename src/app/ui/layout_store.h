#pragma once
// Window and grid layouts kept in the window class's settings file, config/<class>.ini.
#include <QString>
#include <QTableView>
#include <QWidget>

namespace tovana::ui {

// Position, size and state of the window, in section "Layout".
void SaveWindowLayout(const QWidget* window, const QString& windowClass);
// False when nothing was stored (the window keeps its own size).
bool RestoreWindowLayout(QWidget* window, const QString& windowClass);

// Column order, widths and hidden columns of a grid, in the section named after the grid.
void SaveGridLayout(const QTableView* grid, const QString& windowClass, const QString& gridName);
bool RestoreGridLayout(QTableView* grid, const QString& windowClass, const QString& gridName);

}  // namespace tovana::ui
