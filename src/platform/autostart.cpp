/*
 * Manages the user's XDG autostart desktop entry. AutostartFile locates it under the config home,
 * EnableAutostart builds its text and replaces it atomically, DisableAutostart deletes it, and
 * AutostartEnabled reads it back through ReadKey. Exec arguments are quoted by DesktopExecArgument
 * first and then escaped for the file by EscapeValue, in that order. InstallAppIconFile copies the
 * compiled-in SVG to disk so an entry can name it by path.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "common/errors.h"

namespace tovana::platform {
namespace {

// Every function here acts on this one entry file name, so enabling, checking and disabling always
// meet the same file.
const QString kEntryName = QStringLiteral("Lumaro_prime.desktop");

// Escaping of a string value in a desktop entry file.
QString EscapeValue(const QString& text) {
    QString out;
    // Doubles each backslash and copies everything else, so the quoted value "a\$b" is stored as
    // "a\\$b"; the reader's unescaping restores the single backslash before it applies the Exec
    // quoting.
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

// Returns the trimmed value of `key` from the [Desktop Entry] group only, because inEntry turns
// false at any other group header. An unreadable file and an absent key both give an empty string,
// which callers treat as not set.
QString ReadKey(const QString& file, const QString& key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inEntry && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

}  // namespace

QString AutostartFile() {
    // A relative XDG_CONFIG_HOME is ignored like an unset one, so with neither set the entry is
    // <home>/.config/autostart/ followed by kEntryName.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir(config).filePath(QStringLiteral("autostart/") + kEntryName);
}

bool AutostartEnabled() {
    const QString file = AutostartFile();
    if (!QFileInfo(file).isFile())
        return false;
    if (ReadKey(file, QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return false;
    // An entry without an Exec value starts nothing, so it does not count as enabled.
    return !ReadKey(file, QStringLiteral("Exec")).isEmpty();
}

QString DesktopExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = argument;
    // A single % begins a field code in Exec lines, so a literal one is doubled before any quoting
    // is decided.
    arg.replace(u'%', QStringLiteral("%%"));
    bool needsQuotes = arg.isEmpty();
    for (const QChar c : arg) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return arg;
    QString quoted;
    for (const QChar c : arg) {
        // Inside double quotes only these four characters get a backslash; for example, my $dir
        // becomes "my \$dir".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

QString AppIconResource() {
    return QStringLiteral(":/app/tovana.svg");
}

QString InstallAppIconFile(const QString& folder) {
    if (folder.isEmpty())
        return {};
    QFile source(AppIconResource());
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = source.readAll();
    const QString target = QDir(folder).absoluteFilePath(QStringLiteral("tovana.svg"));
    QFile existing(target);
    // When the file already holds identical bytes it is left untouched and its path is returned,
    // so repeated calls do not rewrite it.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return target;
    existing.close();
    QDir().mkpath(folder);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return {};
    return target;
}

void EnableAutostart(const QString& program, const QStringList& arguments, const QString& icon) {
    const QString file = AutostartFile();
    const QString failed = QStringLiteral("无法写入开机自动启动项：") + file;
    QStringList parts{DesktopExecArgument(program)};
    for (const QString& a : arguments)
        parts << DesktopExecArgument(a);
    const QString exec = parts.join(u' ');
    // A line break would end the Exec line early and start a line of its own.
    if (exec.contains(u'\n') || exec.contains(u'\r'))
        throw AppError(failed);
    // An empty icon, or one containing a line break, leaves out the Icon line instead of failing
    // as the Exec check does.
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=青禾快递单发货单打印软件\n"
                             "Exec=") +
                         EscapeValue(exec) + QStringLiteral("\n") +
                         (icon.isEmpty() || icon.contains(u'\n') || icon.contains(u'\r')
                              ? QString()
                              : QStringLiteral("Icon=") + EscapeValue(icon) + QStringLiteral("\n")) +
                         QStringLiteral(
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n");
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(failed);
}

void DisableAutostart() {
    const QString file = AutostartFile();
    // Checking for existence first makes disabling an absent entry a no-op; only a failed removal
    // of an existing file raises.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        throw AppError(QStringLiteral("无法删除开机自动启动项：") + file);
}

}  // namespace tovana::platform
