#include "common/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace tovana {
namespace {

// iconv descriptors keep conversion state, so every thread has its own pair.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

thread_local Converter toGbk("GBK", "UTF-8");
thread_local Converter fromGbk("UTF-8", "GB18030");

// Converts one code point (given as UTF-8) to GBK; false when GBK cannot hold it.
bool ConvertChunk(iconv_t cd, const QByteArray& in, QByteArray& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1))
        return false;
    out.append(buffer, static_cast<qsizetype>(dst - buffer));
    return true;
}

}  // namespace

QByteArray ToGbk(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    bool asciiOnly = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            asciiOnly = false;
            break;
        }
    }
    if (asciiOnly)
        return text.toLatin1();
    if (!toGbk.valid())
        return text.toLatin1();
    // Whole text at once first; only a text with a character GBK cannot hold is converted
    // per code point, so that each such character costs one "?".
    const QByteArray utf8 = text.toUtf8();
    {
        iconv(toGbk.get(), nullptr, nullptr, nullptr, nullptr);
        out.resize(utf8.size() + 8);
        char* src = const_cast<char*>(utf8.constData());
        size_t srcLeft = static_cast<size_t>(utf8.size());
        char* dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        if (iconv(toGbk.get(), &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) {
            out.resize(static_cast<qsizetype>(dst - out.data()));
            return out;
        }
        out.clear();
    }
    for (qsizetype i = 0; i < text.size();) {
        char32_t cp = text.at(i).unicode();
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        if (cp < 0x80) {
            out.append(static_cast<char>(cp));
        } else if (!ConvertChunk(toGbk.get(), text.mid(i, len).toUtf8(), out)) {
            out.append('?');
        }
        i += len;
    }
    return out;
}

QByteArray GbkToUtf8(const QByteArray& bytes) {
    bool asciiOnly = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            asciiOnly = false;
            break;
        }
    }
    if (asciiOnly)
        return bytes;
    if (!fromGbk.valid())
        return QString::fromLatin1(bytes).toUtf8();
    QByteArray out;
    // Two GBK bytes become at most three of UTF-8.
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    iconv(fromGbk.get(), nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(bytes.constData());
    size_t srcLeft = static_cast<size_t>(bytes.size());
    char buffer[65536];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(fromGbk.get(), &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // Invalid or incomplete sequence: one replacement character, skip one byte.
            out.append("\xEF\xBF\xBD");
            ++src;
            --srcLeft;
            iconv(fromGbk.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

QString FromGbk(const QByteArray& bytes) {
    return QString::fromUtf8(GbkToUtf8(bytes));
}

Utf8StreamDecoder::Utf8StreamDecoder(Source source)
    : cd_(iconv_open("UTF-8", source == Source::Gbk ? "GB18030" : "UTF-8")) {}

Utf8StreamDecoder::~Utf8StreamDecoder() {
    if (cd_ != reinterpret_cast<void*>(-1))
        iconv_close(static_cast<iconv_t>(cd_));
}

void Utf8StreamDecoder::decode(const char* data, qsizetype size, bool last, QByteArray& out) {
    if (cd_ == reinterpret_cast<void*>(-1)) {  // no converter: bytes as Latin-1, as FromGbk does
        out += QString::fromLatin1(pending_ + QByteArray(data, size)).toUtf8();
        pending_.clear();
        return;
    }
    const auto cd = static_cast<iconv_t>(cd_);
    QByteArray joined;
    if (!pending_.isEmpty()) {
        joined = pending_ + QByteArray::fromRawData(data, size);
        pending_.clear();
        data = joined.constData();
        size = joined.size();
    }
    char* src = const_cast<char*>(data);
    size_t srcLeft = static_cast<size_t>(size);
    while (srcLeft > 0) {
        // Room for the worst case (4 UTF-8 bytes per input byte) of a bounded step.
        const size_t step = std::min<size_t>(srcLeft, 1 << 16);
        const qsizetype start = out.size();
        out.resize(start + static_cast<qsizetype>(step) * 4 + 4);
        char* dst = out.data() + start;
        size_t dstLeft = step * 4 + 4;
        size_t stepLeft = step;
        const size_t r = iconv(cd, &src, &stepLeft, &dst, &dstLeft);
        const int error = r == static_cast<size_t>(-1) ? errno : 0;
        out.resize(static_cast<qsizetype>(dst - out.data()));
        srcLeft -= step - stepLeft;
        if (error == 0 || error == E2BIG)
            continue;
        // An incomplete character at the end of the input: wait for the next piece, unless
        // this was the end of the step only or the end of the text.
        if (error == EINVAL && stepLeft < 8 && stepLeft == srcLeft && !last) {
            pending_ = QByteArray(src, static_cast<qsizetype>(srcLeft));
            return;
        }
        if (error == EINVAL && stepLeft != srcLeft)
            continue;  // cut by the step's end: the next step starts at that character
        // Invalid or incomplete sequence: one replacement character, skip one byte.
        out.append("\xEF\xBF\xBD");
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

int GbkLength(const QString& text) {
    return static_cast<int>(ToGbk(text).size());
}

}  // namespace tovana
