/*
 * Finds libpq's password file and rewrites it with one entry replaced. Existing lines are read,
 * any line whose first four unescaped fields equal host, port, database and user is dropped, and
 * the new escaped entry is appended last. The whole text is written through QSaveFile, so a failed
 * write leaves the old file untouched.
 */
#include "storage/pgpass.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include "common/errors.h"

namespace tovana::storage {
namespace {

// 1 MiB; the size is checked before reading, so a larger file is refused, not cut.
constexpr qint64 kMaxBytes = 1 << 20;

// For example "a:b\c" becomes "a\:b\\c".
QString Escaped(const QString& field) {
    QString out;
    for (const QChar c : field) {
        if (c == u':' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// The first four fields of a line, unescaped.
QStringList LeadingFields(const QString& line) {
    QStringList fields;
    QString current;
    // Stops after four fields, so "h:5432:db:u:pw" gives [h, 5432, db, u]; a line with fewer than
    // four colons gives fewer items and never matches the key.
    for (qsizetype i = 0; i < line.size() && fields.size() < 4; ++i) {
        // A backslash at the line's end is kept as a plain character.
        if (line[i] == u'\\' && i + 1 < line.size()) {
            current += line[++i];
        } else if (line[i] == u':') {
            fields << current;
            current.clear();
        } else {
            current += line[i];
        }
    }
    return fields;
}

}  // namespace

QString PasswordFile() {
    // An empty PGPASSFILE counts as unset.
    const QString given = qEnvironmentVariable("PGPASSFILE");
    return given.isEmpty() ? QDir::homePath() + QStringLiteral("/.pgpass") : given;
}

void SavePassword(const QString& file, const ServerAddress& address, const QString& password) {
    const QString failed = QStringLiteral("无法写入密码文件：") + QDir::toNativeSeparators(file);
    QStringList lines;
    {
        QFile in(file);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxBytes)
                throw AppError(failed);
            lines = QString::fromUtf8(in.read(kMaxBytes)).split(u'\n');
        }
    }
    const QStringList key = {address.host, QString::number(address.port), address.database, address.user};
    // The file is one entry a line: a line break in a field would make a second entry.
    for (const QString& field : key + QStringList{password}) {
        if (field.contains(u'\n') || field.contains(u'\r'))
            throw AppError(QStringLiteral("服务器地址、数据库、用户名和密码中不能有换行符。"));
    }
    QStringList kept;
    // Empty lines go, including the one after the final newline.
    for (const QString& line : lines)
        if (!line.isEmpty() && LeadingFields(line) != key)
            kept << line;
    QStringList entry;
    for (const QString& field : key)
        entry << Escaped(field);
    entry << Escaped(password);
    kept << entry.join(u':');
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(failed);
    // Only the user may read it; libpq ignores a password file others can read.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write((kept.join(u'\n') + u'\n').toUtf8());
    if (!out.commit())
        throw AppError(failed);
    // Set again on the final path after the rename, so the file ends with owner read and write
    // only.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace tovana::storage
