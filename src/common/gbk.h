#pragma once
// GBK (code page 936) conversion. Texts are UTF-8/QString inside the program; GBK is used
// only where bytes are counted (formula positions, length limits) or a file format fixes it.
#include <QByteArray>
#include <QString>

namespace tovana {

// Encodes as GBK; a character GBK cannot hold becomes "?" (one byte), as the
// Windows conversion with a default character did.
QByteArray ToGbk(const QString& text);

// Decodes GBK bytes (read with the GB18030 superset, so every GBK text decodes).
// Invalid bytes become U+FFFD.
QString FromGbk(const QByteArray& bytes);

// Number of bytes the text takes in GBK.
int GbkLength(const QString& text);

}  // namespace tovana
