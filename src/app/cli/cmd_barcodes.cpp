#include "app/cli/commands.h"
#include "bills/bill_print_data.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "print/print_engine.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "templates/template_store.h"

namespace tovana::cli {

// check-barcodes --template CODE [--bill ID] [--dpi N]
// Draws every barcode of the template at the resolution (300 dpi unless given), with the
// bill's values or, without a bill, the sample code, and reads it back. Prints one line per
// barcode that would not scan and exits 3 when there is one.
int RunCheckBarcodes(CliArgs& args) {
    const QString code = args.takeOption(QStringLiteral("--template")).trimmed();
    const QString bill = args.takeOption(QStringLiteral("--bill")).trimmed();
    const QString dpiText = args.takeOption(QStringLiteral("--dpi"));
    if (!args.args.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument: ") + args.args.first()};
    if (code.isEmpty())
        throw UsageError{QStringLiteral("check-barcodes needs --template")};
    qint64 dpi = 300, id = 0;
    if (!dpiText.isEmpty() && (!ParseIntText(dpiText, &dpi) || dpi < 96 || dpi > 2400))
        throw UsageError{QStringLiteral("--dpi must be a number from 96 to 2400")};
    if (!bill.isEmpty() && !ParseIntText(bill, &id))
        throw UsageError{QStringLiteral("not a bill id: ") + bill};

    const DataStoreSession session(args);
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
    if (!storage::ValueExists(storage::MainConnection(), QStringLiteral("ppvchfmt"), QStringLiteral("FCode"),
                              code))
        throw AppError(QStringLiteral("打印模板不存在：") + code);
    formula::HeaderValues values;
    if (!bill.isEmpty()) {
        if (!storage::Select(storage::MainConnection(),
                             QStringLiteral("SELECT 1 FROM qh_expressList WHERE ID = ?"), {id})
                 .next())
            throw AppError(QStringLiteral("单据不存在：") + bill);
        values = bills::BillNamedValues(id);
    }
    print::PrintEngine engine(
        templates::ReadTemplate(code),
        print::JobData{QString(), values, nullptr, QString(), templates::FormMode::Print});
    const QStringList problems = engine.BarcodeProblems(static_cast<int>(dpi));
    for (const QString& p : problems)
        Out(p + u'\n');
    return problems.isEmpty() ? 0 : 3;
}

}  // namespace tovana::cli
