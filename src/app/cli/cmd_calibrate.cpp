#include "app/cli/commands.h"
#include "common/errors.h"
#include "print/calibration_sheet.h"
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

// "X,Y" of an option: two numbers.
std::pair<double, double> Pair(const QString& text, const char* option, const char* meaning) {
    const QStringList xy = text.split(u',');
    if (xy.size() != 2)
        throw UsageError{QStringLiteral("%1 takes %2").arg(QLatin1String(option), QLatin1String(meaning))};
    return {Number(xy[0], option), Number(xy[1], option)};
}

}  // namespace

// calibrate --template CODE --printer NAME
//           (--offset X,Y --scale PERCENT[,PERCENT] | --measured X,Y --rulers LX,LY | --clear)
// Stores the correction prints of the template to the printer get (millimetres, percent):
// given as it is, or from what the calibration sheet measured on paper (where the marked
// cross landed, how long the rulers came out), as the calibration window takes it; or
// removes it.
int RunCalibrate(CliArgs& args) {
    const QString code = args.takeOption(QStringLiteral("--template")).trimmed();
    const QString printer = args.takeOption(QStringLiteral("--printer")).trimmed();
    const QString offset = args.takeOption(QStringLiteral("--offset"));
    const QString scale = args.takeOption(QStringLiteral("--scale"));
    const QString measured = args.takeOption(QStringLiteral("--measured"));
    const QString rulers = args.takeOption(QStringLiteral("--rulers"));
    const bool clear = args.takeFlag(QStringLiteral("--clear"));
    if (!args.args.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument: ") + args.args.first()};
    if (code.isEmpty() || printer.isEmpty())
        throw UsageError{QStringLiteral("calibrate needs --template and --printer")};
    const bool given = !offset.isEmpty() || !scale.isEmpty();
    const bool fromSheet = !measured.isEmpty() || !rulers.isEmpty();
    if (int(clear) + int(given) + int(fromSheet) != 1)
        throw UsageError{QStringLiteral(
            "calibrate takes either --offset and --scale, --measured and --rulers, or --clear")};
    templates::Calibration c;
    if (given) {
        const QStringList percent = scale.split(u',');
        if (offset.isEmpty() || percent.size() > 2 || scale.isEmpty())
            throw UsageError{QStringLiteral("--offset takes X,Y in millimetres and --scale a percent")};
        std::tie(c.offsetXMm, c.offsetYMm) = Pair(offset, "--offset", "X,Y in millimetres");
        c.scaleXPercent = Number(percent[0], "--scale");
        c.scaleYPercent = percent.size() == 2 ? Number(percent[1], "--scale") : c.scaleXPercent;
    }
    std::pair<double, double> cross, lengths;
    if (fromSheet) {
        if (measured.isEmpty() || rulers.isEmpty())
            throw UsageError{QStringLiteral("--measured and --rulers go together")};
        cross = Pair(measured, "--measured", "X,Y: where the marked cross landed, in millimetres");
        lengths = Pair(rulers, "--rulers", "LX,LY: the measured lengths of the rulers, in millimetres");
    }

    const DataStoreSession session(args);
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
    RequireTemplateRows(code);
    if (clear) {
        templates::ClearCalibration(code, printer);
        return 0;
    }
    if (fromSheet)
        c = print::CalibrationFromMeasurements(
            cross.first, cross.second, lengths.first, lengths.second,
            print::CalibrationRulersMm(print::TemplatePaperMm(templates::ReadPageSetup(code))));
    templates::WriteCalibration(code, printer, c);
    return 0;
}

}  // namespace tovana::cli
