#include "app/cli/commands.h"
#include "bills/bill_print_data.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "print/barcode_check.h"
#include "print/print_engine.h"
#include "templates/template_store.h"

namespace tovana::cli {

// check-barcodes --template CODE [--bill ID] [--dpi N]
// Draws every barcode of the template at the resolution (300 dpi unless given), with the
// bill's values or, without a bill, as the designer shows it, and reads it back. Prints one line per barcode
// that would not scan and exits 3 when there is one.
int RunCheckBarcodes(CliArgs& args) {
    const QString code = args.takeOption(QStringLiteral("--template")).trimmed();
    const QString bill = args.takeOption(QStringLiteral("--bill")).trimmed();
    const QString dpiText = args.takeOption(QStringLiteral("--dpi"));
    if (!args.args.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument: ") + args.args.first()};
    if (code.isEmpty())
        throw UsageError{QStringLiteral("check-barcodes needs --template")};
    const int dpi = ParseDpi(dpiText);
    qint64 id = 0;
    if (!bill.isEmpty() && !ParseIntText(bill, &id))
        throw UsageError{QStringLiteral("not a bill id: ") + bill};

    const DataStoreSession session(args);
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
    RequireTemplateRows(code);
    formula::HeaderValues values;
    if (!bill.isEmpty()) {
        RequireBills({id});
        values = bills::BillNamedValues(id);
    }
    templates::Template tpl = templates::ReadTemplate(code);
    QStringList problems;
    if (bill.isEmpty()) {
        // Without a bill, as the designer checks them.
        for (const templates::Element& e : tpl.elements)
            if (const auto* b = std::get_if<templates::Barcode>(&e))
                if (const std::optional<QString> problem = print::DesignBarcodeProblem(*b, dpi))
                    problems << *problem;
    } else {
        print::PrintEngine engine(std::move(tpl), print::JobData{QString(), values, nullptr, QString(),
                                                                 templates::FormMode::Print});
        problems = engine.BarcodeProblems(dpi);
    }
    for (const QString& p : problems)
        Out(p + u'\n');
    return problems.isEmpty() ? 0 : 3;
}

}  // namespace tovana::cli
