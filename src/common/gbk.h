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

// The same decoding into UTF-8 bytes, for readers that need no QString.
QByteArray GbkToUtf8(const QByteArray& bytes);

// Number of bytes the text takes in GBK.
int GbkLength(const QString& text);

// Turns a text that arrives in pieces into UTF-8, piece by piece: GBK (read with the GB18030
// superset, as FromGbk) or UTF-8 (checked). A character cut between two pieces is completed
// by the next one; invalid bytes, and a character left incomplete at the end, become U+FFFD
// each, as in FromGbk.
class Utf8StreamDecoder {
  public:
    enum class Source { Gbk, Utf8 };
    explicit Utf8StreamDecoder(Source source);
    ~Utf8StreamDecoder();
    Utf8StreamDecoder(const Utf8StreamDecoder&) = delete;
    Utf8StreamDecoder& operator=(const Utf8StreamDecoder&) = delete;

    // Appends the UTF-8 of `size` more bytes to `out`; `last` marks the end of the text.
    void decode(const char* data, qsizetype size, bool last, QByteArray& out);

  private:
    void* cd_;            // the iconv descriptor
    QByteArray pending_;  // the start of a character cut at the end of the previous piece
};

}  // namespace tovana
