/*
 * Path and file-name helpers: a single trailing slash on a path, a fresh randomly named
 * sub-folder, removal of a folder tree, and a text made fit for a file name.
 */
#include "common/file_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "common/errors.h"
#include "common/text_utils.h"

namespace tovana {

QString WithTrailingSlash(const QString& path) {
    QString p = path;
    // Stops at one character, so "///" gives "/" and "a//" gives "a/".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

QString MakeTempSubDir(const QString& folder) {
    QDir base(folder);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Up to 1000 random names are tried. A name that exists, or a mkdir that fails, moves on
        // to the next; after that the error is raised.
        const QString name = QStringLiteral("T") + PadZero(QRandomGenerator::global()->bounded(10000000), 7);
        if (base.exists(name))
            continue;
        if (base.mkdir(name))
            return WithTrailingSlash(base.filePath(name));
    }
    throw AppError(QStringLiteral("无法在“%1”中创建临时文件夹。").arg(folder));
}

bool DeleteDirTree(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists())
        return true;
    return dir.removeRecursively();
}

QString FileNamePart(const QString& text, int maxLength) {
    QString out;
    for (const QChar c : text.trimmed())
        out +=
            (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"/\\:*?\"<>|").contains(c)) ? u'_' : c;
    // Trailing dots and blanks go first, then leading ones: " .a. " gives "a".
    while (!out.isEmpty() && (out.back() == u'.' || out.back().isSpace()))
        out.chop(1);
    while (!out.isEmpty() && (out.front() == u'.' || out.front().isSpace()))
        out.remove(0, 1);
    return out.left(maxLength);
}

}  // namespace tovana
