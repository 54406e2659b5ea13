#include "app/cli/commands.h"
#include "common/errors.h"
#include "templates/template_store.h"

namespace tovana::cli {

namespace {

double Number(const QString& text, const char* option) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("%1 takes numbers: %2").arg(QLatin1String(option), text)};
    return v;
}

}  // namespace

// calibrate --template CODE --printer NAME (--offset X,Y --scale PERCENT[,PERCENT] | --clear)
// Stores how the printer misplaces the template's page (millimetres, percent), or removes it.
int RunCalibrate(CliArgs& args) {
    const QString code = args.takeOption(QStringLiteral("--template")).trimmed();
    const QString printer = args.takeOption(QStringLiteral("--printer")).trimmed();
    const QString offset = args.takeOption(QStringLiteral("--offset"));
    const QString scale = args.takeOption(QStringLiteral("--scale"));
    const bool clear = args.takeFlag(QStringLiteral("--clear"));
    if (!args.args.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument: ") + args.args.first()};
    if (code.isEmpty() || printer.isEmpty())
        throw UsageError{QStringLiteral("calibrate needs --template and --printer")};
    if (clear == !(offset.isEmpty() && scale.isEmpty()))
        throw UsageError{QStringLiteral("calibrate takes either --offset and --scale or --clear")};
    templates::Calibration c;
    if (!clear) {
        const QStringList xy = offset.split(u',');
        const QStringList percent = scale.split(u',');
        if (xy.size() != 2 || percent.size() > 2 || scale.isEmpty())
            throw UsageError{QStringLiteral("--offset takes X,Y in millimetres and --scale a percent")};
        c.offsetXMm = Number(xy[0], "--offset");
        c.offsetYMm = Number(xy[1], "--offset");
        c.scaleXPercent = Number(percent[0], "--scale");
        c.scaleYPercent = percent.size() == 2 ? Number(percent[1], "--scale") : c.scaleXPercent;
    }

    const DataStoreSession session(args);
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
    RequireTemplateRows(code);
    if (clear)
        templates::ClearCalibration(code, printer);
    else
        templates::WriteCalibration(code, printer, c);
    return 0;
}

}  // namespace tovana::cli
