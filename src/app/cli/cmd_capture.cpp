#include <QJsonDocument>

#include "app/cli/commands.h"
#include "capture/capture_flow.h"
#include "capture/headless_editor.h"
#include "common/errors.h"

namespace tovana::cli {
namespace {

QString ResultText(capture::CaptureResult result) {
    switch (result) {
        case capture::CaptureResult::NoFile:
            return QStringLiteral("no such hand-off file");
        case capture::CaptureResult::Unreadable:
            return QStringLiteral("the hand-off file cannot be read (not a file, or larger than 80 MB)");
        case capture::CaptureResult::NoSeparator:
            return QStringLiteral("the hand-off file has no separator line");
        case capture::CaptureResult::NicknameLength:
            return QStringLiteral("the nickname must be 2 to 30 bytes long");
        default:
            return QString();
    }
}

}  // namespace

// capture FILE [--yes]
// Runs the one-click capture on a hand-off file as the bill window does, without a window:
// a new bill with the default sender and template, filled from the pages, saved when
// "AutoSave-OKI" is "1" (--yes answers the duplicate-recipient question with yes). Prints the
// bill as one JSON object. The file is deleted, as the program does. Nothing is printed on
// paper: printing belongs to the desktop program.
int RunCapture(CliArgs& args) {
    const bool yes = args.takeFlag(QStringLiteral("--yes"));
    if (args.args.size() != 1)
        throw UsageError{QStringLiteral("capture needs one hand-off file")};
    const QString file = args.args.first();
    QString error;
    capture::CaptureResult result = capture::CaptureResult::Blank;
    {
        // The data folder stays locked while the capture writes, as for every writing command.
        const DataStoreSession session(args);
        if (!session.startup().error.isEmpty())
            throw AppError(session.startup().error);
        capture::HeadlessBillEditor editor(session.paths(), yes);
        try {
            result = capture::CaptureFile(file, session.paths(), editor);
        } catch (const AppError& e) {
            error = e.message();
        }
        // A hand-off captured before prints the bill it made then.
        if (result == capture::CaptureResult::Filled || result == capture::CaptureResult::AlreadyCaptured ||
            !error.isEmpty())
            Out(QString::fromUtf8(QJsonDocument(editor.toJson()).toJson(QJsonDocument::Indented)));
    }
    if (error.isEmpty())
        error = ResultText(result);
    if (!error.isEmpty()) {
        Err(error + u'\n');
        return 1;
    }
    return 0;
}

}  // namespace tovana::cli
