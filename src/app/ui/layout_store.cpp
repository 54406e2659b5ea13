/*
 * Saves and restores a window's geometry and a grid's column header state in an INI file, each as
 * Base64 text under a section and key: "Layout"/"Geometry" for windows, and the grid's
 * name/"Columns" for grids. With an empty file name, saving does nothing and restoring returns
 * false.
 */
#include "app/ui/layout_store.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

#include "common/ini_file.h"

namespace tovana::ui {
namespace {

void Write(const QString& file, const QString& section, const QString& key, const QByteArray& data) {
    if (file.isEmpty())
        return;
    // Creates the INI file's folder first, so the first save can write.
    QDir().mkpath(QFileInfo(file).absolutePath());
    WriteIni(file, section, {key}, {QString::fromLatin1(data.toBase64())});
}

QByteArray Read(const QString& file, const QString& section, const QString& key) {
    if (file.isEmpty())
        return {};
    return QByteArray::fromBase64(ReadIni(file, section, key).toLatin1());
}

}  // namespace

void SaveWindowLayout(const QWidget* window, const QString& iniFile) {
    Write(iniFile, QStringLiteral("Layout"), QStringLiteral("Geometry"), window->saveGeometry());
}

bool RestoreWindowLayout(QWidget* window, const QString& iniFile) {
    const QByteArray data = Read(iniFile, QStringLiteral("Layout"), QStringLiteral("Geometry"));
    // Empty data returns false without touching the window, so the window keeps its current
    // geometry.
    return !data.isEmpty() && window->restoreGeometry(data);
}

void SaveGridLayout(const QTableView* grid, const QString& iniFile, const QString& gridName) {
    Write(iniFile, gridName, QStringLiteral("Columns"), grid->horizontalHeader()->saveState());
}

bool RestoreGridLayout(QTableView* grid, const QString& iniFile, const QString& gridName) {
    const QByteArray data = Read(iniFile, gridName, QStringLiteral("Columns"));
    return !data.isEmpty() && grid->horizontalHeader()->restoreState(data);
}

}  // namespace tovana::ui
