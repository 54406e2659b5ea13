// Feeds arbitrary bytes to the archive reader as an archive file and restores it into a
// scratch folder. Beyond the sanitizers' checks: nothing may appear outside the target
// folder, no scratch file may be left behind, and the outcome must agree with the errors
// reported.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "backup/backup_file.h"
#include "support/scratch_dir.h"

using namespace tovana;

namespace {

QTemporaryDir* g_dir = nullptr;

void Check(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    f.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_dir = tovana::fuzz::NewScratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString base = g_dir->path();
    const QString archive = base + QStringLiteral("/a.tvb");
    const QString volume = base + QStringLiteral("/a.001");
    const QString target = base + QStringLiteral("/out");
    // Bytes after the separator "#V1#" become the second volume, so that volume switches
    // are reached too.
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf("#V1#");
    WriteFile(archive, split < 0 ? input : input.left(split));
    QFile::remove(volume);
    if (split >= 0)
        WriteFile(volume, input.mid(split + 4));

    BackupFile reader;
    reader.threadCount = 1;
    // The last byte picks the variant, so every mode is reached from the same corpus.
    const uint8_t variant = size > 0 ? data[size - 1] : 0;
    reader.restoreFullPath = (variant & 1) != 0;
    reader.restoreMode = static_cast<RestoreMode>((variant >> 1) % 5);
    int errors = 0;
    reader.onError = [&errors](int, const QString&) { ++errors; };
    bool ok = false;
    bool raised = false;
    try {
        ok = reader.Restore(archive, target);
    } catch (const ArchiveError& e) {
        raised = true;
        Check(e.code() == reader.errorCode() && e.code() != kErrNone, "raised without its code");
    }
    if (reader.cancelled()) {
        // Only a missing volume file cancels here (no disk prompt is set up).
        Check(reader.errorCode() == kErrNone && !ok, "cancel with an error or success");
        Check(input.contains("NEXT:DISK"), "cancel without a volume switch");
    } else if (!raised) {
        // A failure is reported exactly once; a success has no error.
        Check(ok == (reader.errorCode() == kErrNone), "outcome and error code disagree");
        Check(errors == (ok ? 0 : 1), "error not reported exactly once");
    }

    // Only the archive, its volume and the target folder may exist beside each other.
    const QStringList top = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : top) {
        Check(name == u"a.tvb" || name == u"a.001" || name == u"out", "file written outside the target");
    }
    QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        it.next();
        Check(!it.fileName().startsWith(QStringLiteral(".tovana-restore-")), "scratch file left behind");
        if (it.fileInfo().isFile())
            ++files;
    }
    Check(files <= reader.fileCount(), "more files than restored");
    QDir(target).removeRecursively();
    return 0;
}
