#include "app/cli/commands.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "templates/template_library.h"

namespace tovana::cli {

namespace {

void RefuseFailedStartup(const DataStoreSession& session) {
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
}

}  // namespace

// export-template ID FILE.lmf: writes the library row's template as a template file
// (".lmf" appended unless the name holds it); prints the file written.
int RunExportTemplate(CliArgs& args) {
    if (args.args.size() != 2)
        throw UsageError{QStringLiteral("export-template needs a library id and a file name")};
    qint64 id = 0;
    if (!ParseIntText(args.args[0], &id) || id <= 0)
        throw UsageError{QStringLiteral("not a library id: ") + args.args[0]};
    const DataStoreSession session(args);
    RefuseFailedStartup(session);
    const QString file = templates::ExportTemplate(id, args.args[1]);
    Out(file + u'\n');
    return 0;
}

// import-template FILE.lmf: adds the file's template to the library under the file's
// name; prints the new library id.
int RunImportTemplate(CliArgs& args) {
    if (args.args.size() != 1)
        throw UsageError{QStringLiteral("import-template needs one file name")};
    const DataStoreSession session(args);
    RefuseFailedStartup(session);
    const qint64 id = templates::ImportTemplate(args.args[0]);
    Out(QString::number(id) + u'\n');
    return 0;
}

}  // namespace tovana::cli
