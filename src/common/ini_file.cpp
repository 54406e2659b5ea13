/*
 * Reads and edits ini text as a list of lines: ReadLines loads the file, FindSection finds a
 * section's body and FindKey finds a key line inside it. WriteIni edits that list in memory and
 * writes it back through QSaveFile, so the file changes only when the whole text is committed;
 * ReadIni only reads. Only the first section with a given name is ever used.
 */
#include "common/ini_file.h"

#include <QFile>
#include <QSaveFile>

#include "common/errors.h"

namespace tovana {
namespace {

QStringList ReadLines(const QString& file) {
    QFile f(file);
    // A missing or unreadable file reads as no lines, so ReadIni returns the default and WriteIni
    // starts from an empty text.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves one empty element after the split; dropping it keeps WriteIni from
    // adding a blank line on every write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsSectionLine(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// Index of "key=" within [begin, end) or -1.
qsizetype FindKey(const QStringList& lines, qsizetype begin, qsizetype end, const QString& key) {
    for (qsizetype i = begin; i < end; ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// [begin, end) of the section's body, or begin = -1 when missing.
void FindSection(const QStringList& lines, const QString& section, qsizetype* begin, qsizetype* end) {
    *begin = -1;
    *end = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!IsSectionLine(lines[i], &name))
            continue;
        // The first section line after the wanted one ends its body, whatever its name; when the
        // wanted section is the last one, its body runs to the end of the file.
        if (*begin >= 0) {
            *end = i;
            return;
        }
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            *begin = i + 1;
    }
}

}  // namespace

void WriteIni(const QString& file, const QString& section, const QStringList& keys,
              const QStringList& values) {
    if (keys.size() != values.size())
        throw AppError(QStringLiteral("标识符与与值的个数不一致！"));
    QStringList lines = ReadLines(file);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        QString value = values[k];
        value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString line = keys[k] + QLatin1Char('=') + value;
        qsizetype begin, end;
        // Searched again for each key, since an earlier key may have added the section or a line
        // and shifted the indexes.
        FindSection(lines, section, &begin, &end);
        if (begin < 0) {
            // A new section goes at the end, after one blank line unless the text is empty or
            // already ends blank.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
            continue;
        }
        const qsizetype at = FindKey(lines, begin, end, keys[k]);
        if (at >= 0) {
            lines[at] = line;
        } else {
            qsizetype insertAt = end;
            // Placed before the section's trailing blank lines: with "[A]", "x=1", "", "[B]" a new
            // key lands after "x=1", keeping the blank line before "[B]".
            while (insertAt > begin && lines[insertAt - 1].trimmed().isEmpty())
                --insertAt;
            lines.insert(insertAt, line);
        }
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(file, out.errorString()));
    }
    out.write(lines.join(QLatin1Char('\n')).toUtf8());
    out.write("\n");
    if (!out.commit()) {
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(file, out.errorString()));
    }
}

QString ReadIni(const QString& file, const QString& section, const QString& key,
                const QString& defaultValue) {
    const QStringList lines = ReadLines(file);
    qsizetype begin, end;
    FindSection(lines, section, &begin, &end);
    if (begin < 0)
        return defaultValue;
    const qsizetype at = FindKey(lines, begin, end, key);
    if (at < 0)
        return defaultValue;
    // The value is everything after the first "=", trimmed; an empty value comes back empty rather
    // than as the default.
    return lines[at].mid(lines[at].indexOf(QLatin1Char('=')) + 1).trimmed();
}

}  // namespace tovana
