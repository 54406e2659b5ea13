// tovana-cli backup / restore: the archive format on its own, without the data folder.
#include <QDir>

#include <QFileInfo>
#include "app/cli/commands.h"

#include "backup/backup_file.h"
#include "backup/db_snapshot.h"

namespace tovana::cli {
namespace {

// Error events of the archive component become the command's message.
void CollectErrors(BackupFile& archive, QString& message) {
    archive.onError = [&archive, &message](int code, const QString&) {
        const QString text = ArchiveErrorMessage(code);
        message = archive.errorFile().isEmpty() ? text : text + QStringLiteral("：") + archive.errorFile();
    };
}

void RefuseOptions(const CliArgs& args) {
    for (const QString& a : args.args) {
        if (a.startsWith(QStringLiteral("--")))
            throw UsageError{QStringLiteral("unknown option ") + a};
    }
}

}  // namespace

int RunBackup(CliArgs& args) {
    const QString out = args.takeOption(QStringLiteral("--out"));
    RefuseOptions(args);
    if (out.isEmpty())
        throw UsageError{QStringLiteral("--out ARCHIVE is required")};
    // "PATTERN /s" searches the sub-folders too; the switch may also come as its own word.
    QStringList items;
    for (const QString& a : args.args) {
        if (a.compare(QStringLiteral("/s"), Qt::CaseInsensitive) == 0 && !items.isEmpty()) {
            items.last() += QStringLiteral(" /s");
        } else {
            items << a;
        }
    }
    if (items.isEmpty())
        throw UsageError{QStringLiteral("no files given")};

    BackupFile archive;
    archive.compressionLevel = CompressionLevel::clMax;
    QString message;
    CollectErrors(archive, message);
    // A database among the files is archived as a snapshot of one committed state, so a
    // program saving bills meanwhile cannot tear it.
    QList<BackupListItem> list = BackupFile::ListFiles(items, out);
    DatabaseSnapshots snapshots(QFileInfo(out).absolutePath());
    snapshots.Take(list);
    if (!archive.BackupItems(list, out)) {
        Err((message.isEmpty() ? QStringLiteral("备份已取消") : message) + u'\n');
        return 1;
    }
    Out(QStringLiteral("%1: %2 files\n").arg(QDir::toNativeSeparators(out)).arg(archive.fileCount()));
    return 0;
}

int RunRestore(CliArgs& args) {
    RefuseOptions(args);
    if (args.args.size() != 2)
        throw UsageError{QStringLiteral("restore needs ARCHIVE and DIR")};
    const QString archiveName = args.args[0];
    const QString dir = args.args[1];
    if (dir.isEmpty())
        throw UsageError{QStringLiteral("DIR must not be empty")};

    BackupFile archive;
    QString message;
    CollectErrors(archive, message);
    QStringList restored;
    archive.onFileRestored = [&restored](const QString& fileName, QFile&) { restored << fileName; };
    if (!archive.Restore(archiveName, dir)) {
        if (message.isEmpty()) {
            message = (archive.cancelled() ? QStringLiteral("缺少备份文件的分卷：")
                                           : QStringLiteral("备份文件不存在：")) +
                      archiveName;
        }
        Err(message + u'\n');
        return 1;
    }
    for (const QString& f : restored)
        Out(f + u'\n');
    return 0;
}

}  // namespace tovana::cli
