/*
 * Reads and writes the archive layout without using the component under test. Little-endian 32-bit
 * integers frame the header: title length, title, total size and file count. Each entry follows as
 * name length, name, packed time and a data block of signed chunk lengths ending in zero, and a
 * zero name length marks the end. ParseArchive walks a volume, with TakeInt advancing one shared
 * position, while DataBlock and ArchiveOf build the same layout so tests can write damaged or
 * foreign archives. The other helpers read and write whole files and make data that compresses
 * badly or well.
 */
#include "archive_test_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QFile>
#include <QRandomGenerator>

namespace tovana::test {
namespace {

// Reads a little-endian value at pos and advances pos by 4. When fewer than 4 bytes remain, it
// fails the test and moves pos to one past the end, which callers check as pos > size to stop.
qint32 TakeInt(const QByteArray& b, qsizetype& pos) {
    if (pos + 4 > b.size()) {
        ADD_FAILURE() << "archive ends early at " << pos;
        // One past the end, rather than the end itself, lets callers tell a failed read apart from
        // a read that ended exactly at the last byte.
        pos = b.size() + 1;
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + pos);
    pos += 4;
    return static_cast<qint32>(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 |
                               quint32(p[3]) << 24);
}

}  // namespace

// Writes the two's-complement bits low byte first, so Le32(258) gives 02 01 00 00 and Le32(-3)
// gives FD FF FF FF.
QByteArray Le32(qint32 value) {
    const auto u = static_cast<quint32>(value);
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return b;
}

RawArchive ParseArchive(const QByteArray& b) {
    RawArchive a;
    qsizetype pos = 0;
    const qint32 titleLength = TakeInt(b, pos);
    a.title = b.mid(pos, titleLength);
    pos += titleLength;
    a.totalSize = TakeInt(b, pos);
    a.fileCount = TakeInt(b, pos);
    // With pos equal to the size the loop still runs once, so an archive that stops where a name
    // length is due gets reported by TakeInt.
    while (pos <= b.size()) {
        const qint32 nameLength = TakeInt(b, pos);
        if (pos > b.size())
            break;
        if (nameLength == 0) {
            // The end marker counts only when those four bytes are the last in the volume.
            a.endMarker = pos == b.size();
            break;
        }
        RawEntry e;
        e.name = b.mid(pos, nameLength);
        pos += nameLength;
        // A volume switch carries no time or block, so it is recorded by name and parsing stops.
        if (e.name.startsWith("NEXT:DISK")) {
            a.entries << e;
            break;
        }
        e.time = static_cast<quint32>(TakeInt(b, pos));
        if (b.mid(pos, 4) != QByteArray("EC2\0", 4)) {
            ADD_FAILURE() << "no block marker for " << e.name.constData();
            break;
        }
        pos += 4;
        // A positive length is a zlib stream, a negative length is that many stored bytes, and
        // zero ends the block; for example -16384 stores 16384 raw bytes.
        for (;;) {
            const qint32 length = TakeInt(b, pos);
            if (length == 0 || pos > b.size())
                break;
            e.chunkLengths << length;
            const QByteArray payload = b.mid(pos, qAbs(length));
            pos += qAbs(length);
            if (length < 0) {
                e.data += payload;
                continue;
            }
            // A chunk inflates to at most 16384 bytes, so uncompress fails rather than growing the
            // buffer when a stream holds more.
            QByteArray out(16384, '\0');
            uLongf outSize = 16384;
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                                 reinterpret_cast<const Bytef*>(payload.constData()),
                                 static_cast<uLong>(payload.size())),
                      Z_OK);
            e.data += out.left(static_cast<qsizetype>(outSize));
        }
        a.entries << e;
    }
    return a;
}

// Splits the data into 16384-byte pieces and stores a piece raw only when its level-9 stream is
// longer than 16384. A final piece of 7232 noise bytes therefore stays compressed even though its
// stream outgrows it. Empty data gives only the marker and the zero length.
QByteArray DataBlock(const QByteArray& data) {
    QByteArray out("EC2\0", 4);
    for (qsizetype pos = 0; pos < data.size(); pos += 16384) {
        const QByteArray piece = data.mid(pos, 16384);
        QByteArray z(compressBound(16384), '\0');
        uLongf zSize = static_cast<uLongf>(z.size());
        compress2(reinterpret_cast<Bytef*>(z.data()), &zSize,
                  reinterpret_cast<const Bytef*>(piece.constData()), static_cast<uLong>(piece.size()), 9);
        if (zSize <= 16384) {
            out += Le32(static_cast<qint32>(zSize)) + z.left(static_cast<qsizetype>(zSize));
        } else {
            out += Le32(-static_cast<qint32>(piece.size())) + piece;
        }
    }
    return out + Le32(0);
}

// Writes an empty title and a total size of zero, then the given count. Names and blocks go in
// byte for byte, so a test can supply broken blocks or foreign names.
QByteArray ArchiveOf(const QList<QPair<QByteArray, QByteArray>>& entries, quint32 time) {
    QByteArray out = Le32(0) + Le32(0) + Le32(static_cast<qint32>(entries.size()));
    for (const auto& [name, block] : entries) {
        out += Le32(static_cast<qint32>(name.size())) + name + Le32(static_cast<qint32>(time)) + block;
    }
    return out + Le32(0);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT returns only from this helper; the calling test continues.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Noise(int size, quint32 seed) {
    // The same seed always yields the same bytes, so expected contents can be rebuilt.
    QRandomGenerator gen(seed);
    QByteArray b(size, '\0');
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

QByteArray BillText(int size) {
    QByteArray b;
    // Appends numbered text rows until there are at least size bytes, then cuts to exactly size;
    // BillText(16384) fills exactly one chunk.
    for (int i = 0; b.size() < size; ++i) {
        b += "ID=" + QByteArray::number(i) + ";FNo=" + QByteArray::number(3500000000LL + i * 37) +
             ";toName=zhang" + QByteArray::number(i % 97) + ";Postage=" + QByteArray::number(i % 23) + "\r\n";
    }
    return b.left(size);
}

}  // namespace tovana::test
