#pragma once
// One function per tovana-cli command, each in its own cmd_<name>.cpp.
#include <QList>

#include "app/cli/cli.h"
#include "common/app_paths.h"
#include "storage/data_store.h"

namespace tovana::cli {

// Resolves the data folder of --data-dir as the program does (a new folder gets the
// seed database), sets the process paths and returns them.
AppPaths OpenDataFolder(const CliArgs& args);

// The start-up of the data store for a command: the database is checked (PRAGMA
// quick_check) before anything writes to it when the last session did not end cleanly
// or compaction is due (as at the program's start); steps that failed without stopping the
// start-up are written to standard error. Raises as storage::OpenDataStore.
storage::DataStoreStartup OpenCheckedDataStore(const AppPaths& paths);

// What every command that reads or writes the database opens, for as long as it runs:
//     const DataStoreSession session(args);
// It resolves the data folder (OpenDataFolder), runs the start-up of the data store as
// the program does and keeps the data folder's lock until it is destroyed, so no other
// process compacts, upgrades or restores the database under the command. Raises
// AppError when the folder or its database cannot be opened (damaged, locked, missing).
class DataStoreSession {
  public:
    explicit DataStoreSession(const CliArgs& args);
    ~DataStoreSession();
    DataStoreSession(const DataStoreSession&) = delete;
    DataStoreSession& operator=(const DataStoreSession&) = delete;

    const AppPaths& paths() const { return paths_; }
    // What the start-up did; `error` holds a failed upgrade's message.
    const storage::DataStoreStartup& startup() const { return startup_; }

  private:
    AppPaths paths_;
    storage::DataStoreStartup startup_;
};

// --dpi of the commands that draw: 300 when empty; a UsageError outside 96 to 2400.
int ParseDpi(const QString& text);
// Raise "打印模板不存在：" + code when no template rows bear the code (a code without
// elements would print blank pages as if all went well), and "单据不存在：" with the ids
// that name no bill (fewer bills would print than asked for). Inside a DataStoreSession.
void RequireTemplateRows(const QString& code);
void RequireBills(const QList<qint64>& ids);

int RunOpen(CliArgs& args);
int RunEval(CliArgs& args);
int RunBackup(CliArgs& args);
int RunRestore(CliArgs& args);
int RunRender(CliArgs& args);
int RunExportTemplate(CliArgs& args);
int RunImportTemplate(CliArgs& args);
int RunCapture(CliArgs& args);
int RunImport(CliArgs& args);
int RunCheckBarcodes(CliArgs& args);
int RunCalibrate(CliArgs& args);
int RunSaveBill(CliArgs& args);
int RunMigrate(CliArgs& args);

}  // namespace tovana::cli
