#pragma once
// Start with the system: the XDG autostart entry "Lumaro_prime.desktop" in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart, normally ~/.config/autostart).
#include <QString>
#include <QStringList>

namespace tovana::platform {

QString AutostartFile();

// True when the entry exists, is not hidden and its Exec line is not blank.
bool AutostartEnabled();

// Writes the entry that starts `program` with `arguments` (each quoted as the desktop
// entry format requires, so no argument can add another) and, when given, shows the icon
// file `icon`. Raises AppError when the entry cannot be written.
void EnableAutostart(const QString& program, const QStringList& arguments = {}, const QString& icon = {});

// Removes the entry; nothing happens when there is none. Raises AppError when it stays.
void DisableAutostart();

// The program's own icon (SVG), compiled into the program.
QString AppIconResource();  // ":/app/tovana.svg"
// Writes the icon into `folder` as "tovana.svg" (replaced only when it differs) for the
// desktop entries that name it; returns its path, or empty when it cannot be written.
QString InstallAppIconFile(const QString& folder);

// One argument of an Exec line, quoted where needed, before the file's own escaping.
QString DesktopExecArgument(const QString& argument);

}  // namespace tovana::platform
