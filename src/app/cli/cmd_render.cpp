#include <QFileInfo>

#include "app/cli/commands.h"
#include "bills/bill_print_data.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "print/print_job.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"

namespace tovana::cli {

// render --template CODE (--bill ID | --bills ID,ID,...) [--copies N] --out FILE.pdf|FILE.png [--dpi N]
//        [--printer NAME]
// Prints the bill(s) through the template as the bill window would: one bill with its
// named values and goods lines (the delivery note breaks on "ListID"), or a batch of bills
// as one data set keyed by "ID"; into a PDF, or one PNG per page (FILE-1.png, ...). With
// --printer the pages are moved and scaled by that printer's calibration of the template.
int RunRender(CliArgs& args) {
    const QString code = args.takeOption(QStringLiteral("--template")).trimmed();
    const QString bill = args.takeOption(QStringLiteral("--bill")).trimmed();
    const QString batch = args.takeOption(QStringLiteral("--bills")).trimmed();
    const QString copiesText = args.takeOption(QStringLiteral("--copies"));
    const QString out = args.takeOption(QStringLiteral("--out"));
    const QString dpiText = args.takeOption(QStringLiteral("--dpi"));
    const QString printer = args.takeOption(QStringLiteral("--printer")).trimmed();
    if (!args.args.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument: ") + args.args.first()};
    if (code.isEmpty() || out.isEmpty() || bill.isEmpty() == batch.isEmpty())
        throw UsageError{QStringLiteral("render needs --template, --out and one of --bill or --bills")};
    qint64 copies = 1;
    if (!copiesText.isEmpty() && (!ParseIntText(copiesText, &copies) || copies < 1 || copies > 999))
        throw UsageError{QStringLiteral("--copies must be a number from 1 to 999")};
    const int dpi = ParseDpi(dpiText);
    print::FileOutput output;
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix == u"pdf")
        output.kind = print::FileOutput::Kind::Pdf;
    else if (suffix == u"png")
        output.kind = print::FileOutput::Kind::Png;
    else
        throw UsageError{QStringLiteral("--out must name a .pdf or .png file")};
    output.fileName = out;
    output.dpi = dpi;

    QList<qint64> ids;
    for (const QString& part : (bill.isEmpty() ? batch : bill).split(u',')) {
        qint64 id = 0;
        if (!ParseIntText(part, &id))
            throw UsageError{QStringLiteral("not a bill id: ") + part};
        ids << id;
    }
    if (!bill.isEmpty() && ids.size() != 1)
        throw UsageError{QStringLiteral("--bill takes one id; use --bills for several")};

    const DataStoreSession session(args);
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
    RequireTemplateRows(code);
    RequireBills(ids);
    const bool deliveryNote = code.startsWith(QStringLiteral("shipbill_sign_user"), Qt::CaseInsensitive);
    storage::DataSet dataSet;
    print::PrintRequest request;
    request.templateCode = code;
    request.copies = static_cast<int>(copies);
    request.calibrationPrinter = printer;
    if (!bill.isEmpty()) {
        request.namedValues = bills::BillNamedValues(ids.first());
        bills::OpenBillDetail(dataSet, ids.first());
        request.keyColumn = deliveryNote ? QStringLiteral("ListID") : QString();
    } else {
        bills::OpenMultiPrint(dataSet, ids, false);
        request.keyColumn = QStringLiteral("ID");
    }
    print::DataSetRows data =
        bill.isEmpty() ? bills::MultiPrintRows(dataSet) : print::DataSetRows(dataSet, bills::DetailFields());
    request.data = &data;
    print::RefuseUnprintable(&data, request.namedValues);
    const QStringList files = print::PrintTemplateToFile(request, output);
    for (const QString& f : files)
        Out(f + u'\n');
    return 0;
}

}  // namespace tovana::cli
