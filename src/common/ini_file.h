#pragma once
// Settings files in the classic ini layout ([section], key=value), UTF-8. Section and key
// names compare without regard to case. Writes replace the file atomically.
#include <QString>
#include <QStringList>

namespace tovana {

// Writes each key with its value into the section, in order, keeping everything else.
// Raises AppError "标识符与与值的个数不一致！" when the lists differ in length, and an
// AppError naming the file when it cannot be written.
void WriteIni(const QString& file, const QString& section, const QStringList& keys,
              const QStringList& values);

// The key's value, or the default when the file, section or key is missing.
QString ReadIni(const QString& file, const QString& section, const QString& key,
                const QString& defaultValue = {});

}  // namespace tovana
