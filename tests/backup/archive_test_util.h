#pragma once
// An independent reader and writer of the archive layout for the tests: archives made by
// the component are taken apart here, and damaged or foreign archives are put together.
#include <QByteArray>
#include <QList>

namespace tovana::test {

QByteArray Le32(qint32 value);

struct RawEntry {
    QByteArray name;
    quint32 time = 0;
    QList<qint32> chunkLengths;  // of the first data block
    QByteArray data;             // the inflated bytes of the first data block
};

struct RawArchive {
    QByteArray title;
    qint32 totalSize = 0;
    qint32 fileCount = 0;
    QList<RawEntry> entries;  // up to the end marker or a volume switch (its name only)
    bool endMarker = false;   // the archive ends with the end marker and nothing after it
};

// Takes one archive volume apart; fails the current test on a malformed layout.
RawArchive ParseArchive(const QByteArray& bytes);

// A data block of the bytes: chunks of 16384 compressed at level 9 (or stored when that
// does not fit), as the component writes them.
QByteArray DataBlock(const QByteArray& data);
// Header, the given raw entry texts (name length, name, time, then the block bytes as
// given) and the end marker.
QByteArray ArchiveOf(const QList<QPair<QByteArray, QByteArray>>& entriesWithBlocks,
                     quint32 time = 0x5A2C6B3D);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
// Bytes that do not compress.
QByteArray Noise(int size, quint32 seed = 1);
// Bytes that compress well, looking like rows of bills.
QByteArray BillText(int size);

}  // namespace tovana::test
