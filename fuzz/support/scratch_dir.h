#pragma once
// The scratch folder of a fuzz target that writes files for every input: in memory
// (/dev/shm) when the machine has it, so that a run costs no disk writes or syncs.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tovana::fuzz {

inline QTemporaryDir* NewScratchDir() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return new QTemporaryDir(QDir(shm.filePath()).filePath(QStringLiteral("tovana-fuzz-XXXXXX")));
    return new QTemporaryDir();
}

}  // namespace tovana::fuzz
