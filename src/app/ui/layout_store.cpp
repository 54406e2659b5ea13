#include "app/ui/layout_store.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

#include "common/app_paths.h"
#include "common/ini_file.h"

namespace tovana::ui {
namespace {

void Write(const QString& windowClass, const QString& section, const QString& key, const QByteArray& data) {
    const QString file = FormIniFile(windowClass);
    QDir().mkpath(QFileInfo(file).absolutePath());
    WriteIni(file, section, {key}, {QString::fromLatin1(data.toBase64())});
}

QByteArray Read(const QString& windowClass, const QString& section, const QString& key) {
    return QByteArray::fromBase64(ReadIni(FormIniFile(windowClass), section, key).toLatin1());
}

}  // namespace

void SaveWindowLayout(const QWidget* window, const QString& windowClass) {
    Write(windowClass, QStringLiteral("Layout"), QStringLiteral("Geometry"), window->saveGeometry());
}

bool RestoreWindowLayout(QWidget* window, const QString& windowClass) {
    const QByteArray data = Read(windowClass, QStringLiteral("Layout"), QStringLiteral("Geometry"));
    return !data.isEmpty() && window->restoreGeometry(data);
}

void SaveGridLayout(const QTableView* grid, const QString& windowClass, const QString& gridName) {
    Write(windowClass, gridName, QStringLiteral("Columns"), grid->horizontalHeader()->saveState());
}

bool RestoreGridLayout(QTableView* grid, const QString& windowClass, const QString& gridName) {
    const QByteArray data = Read(windowClass, gridName, QStringLiteral("Columns"));
    return !data.isEmpty() && grid->horizontalHeader()->restoreState(data);
}

}  // namespace tovana::ui
