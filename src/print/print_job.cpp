/*
 * Turns a print request into one run of PrintEngine. MakeEngine builds the engine from the stored
 * template, the request's data, its clock and its progress callback. File and printer output then
 * follow one order: apply the calibration, ask about barcode and text problems, print while
 * storing the automatically found margins, and pass the engine's warnings on. Preview hands the
 * engine to the window callback, and design hands a BillDesignRequest instead. PrintDocument first
 * refuses data being edited or a job with nothing to print.
 */
#include "print/print_job.h"

#include <QPrinter>

#include "common/errors.h"
#include "print/data_items.h"
#include "print/print_targets.h"
#include "storage/parameters.h"
#include "templates/template_store.h"

namespace tovana::print {

namespace {

PrintEngine MakeEngine(const PrintRequest& r, templates::FormMode mode) {
    // The clock is read once here, so every page of the job shows the same print date however long
    // printing takes.
    PrintEngine engine(templates::ReadTemplate(r.templateCode),
                       JobData{r.organisation, r.namedValues, r.data, r.keyColumn, mode,
                               r.clock ? r.clock() : QDateTime::currentDateTime()});
    if (!r.documentName.isEmpty())
        engine.SetDocumentName(r.documentName);
    if (r.progress) {
        const int copies = std::max(1, r.copies);
        // Counts every page drawn across all copies. The total is pageCount() times copies but
        // never less than the pages done: with 3 pages and 2 copies it reports 1/6 up to 6/6. A
        // false answer throws SilentAbort out of the page loop.
        engine.onPageDrawn = [progress = r.progress, copies, done = 0](const PrintEngine& e) mutable {
            ++done;
            if (!progress(done, std::max(done, e.pageCount() * copies)))
                throw SilentAbort();
        };
    }
    return engine;
}

// Stores what automatic margins found into the template's page row.
void StoreMargins(const PrintEngine& engine) {
    const MarginWrite& w = engine.marginWrite();
    // An empty MarginWrite means automatic margins found nothing, so the template's page row stays
    // as it was.
    if (!w.empty())
        templates::StoreAutomaticMargins(engine.tpl().code, w.topMm, w.leftMm);
}

// Runs the job and stores the margins, also when drawing failed after the geometry was
// known.
void RunStoringMargins(const PrintEngine& engine, const std::function<void()>& run) {
    // The margins are stored before the exception is rethrown. A job that fails, or is stopped by
    // SilentAbort, after its geometry was known still keeps what automatic margins found.
    try {
        run();
    } catch (...) {
        StoreMargins(engine);
        throw;
    }
    StoreMargins(engine);
}

void ApplyCalibration(PrintEngine& engine, const QString& printerName) {
    // This must run before PrintTo, because the engine uses the calibration when it works out the
    // page geometry.
    if (const auto calibration = templates::ReadCalibration(engine.tpl().code, printerName))
        engine.SetCalibration(*calibration);
}

// Asks the request's question when barcodes would not scan at `dpi` or texts would be cut off
// at their box's edge; a no ends the job.
void ConfirmPrintProblems(PrintEngine& engine, const PrintRequest& request, int dpi) {
    if (!request.confirmPrintProblems)
        return;
    // Barcode lines come before text lines in the list the callback sees; an empty list asks
    // nothing.
    const QStringList problems = engine.BarcodeProblems(dpi) + engine.TextProblems();
    if (!problems.isEmpty() && !request.confirmPrintProblems(problems))
        throw SilentAbort();
}

void PrintAndStoreMargins(PrintEngine& engine, PrintSurface& surface, int copies) {
    RunStoringMargins(engine, [&] { engine.PrintTo(surface, copies); });
}

void Warn(const PrintRequest& request, const PrintEngine& engine) {
    if (request.warn && !engine.warnings().isEmpty())
        request.warn(engine.warnings());
}

}  // namespace

DesignRequest BillDesignRequest(const QString& templateCode) {
    DesignRequest r{templateCode, BillHeaderItemNames(), GoodsLineItemNames()};
    // Templates printed in batches use the items only a batch of bills answers.
    for (const HeaderItem& item : BatchOnlyItems())
        r.headerItems << item.name;
    return r;
}

QStringList PrintTemplateToFile(const PrintRequest& request, const FileOutput& output) {
    PrintEngine engine = MakeEngine(request, templates::FormMode::Print);
    ApplyCalibration(engine, request.calibrationPrinter);
    // A PDF is checked at kPdfCheckDpi (300), although PdfSurface draws at 600 by default; a PNG
    // is checked at its own dpi.
    ConfirmPrintProblems(engine, request, output.kind == FileOutput::Kind::Pdf ? kPdfCheckDpi : output.dpi);
    if (output.kind == FileOutput::Kind::Pdf) {
        PdfSurface surface(output.fileName);
        PrintAndStoreMargins(engine, surface, request.copies);
        // The file takes its name only here, after every page was drawn. A failed or aborted job
        // therefore writes no file, and its warnings are never reported.
        surface.Commit();
        Warn(request, engine);
        return {output.fileName};
    }
    PngSurface surface(output.fileName, output.dpi);
    PrintAndStoreMargins(engine, surface, request.copies);
    Warn(request, engine);
    // One file per sheet, numbered from 1.
    return surface.files();
}

void PrintTemplate(const PrintRequest& request, templates::FormMode mode, const JobWindows& windows) {
    // Design needs no printer, and neither does a preview of a PDF document; only Print and a
    // printer-bound preview require an installed printer.
    const bool needsPrinter =
        mode == templates::FormMode::Print || (mode == templates::FormMode::Preview && !request.ToPdf());
    if (needsPrinter && InstalledPrinters().isEmpty())
        throw AppError(QStringLiteral("系统没有安装任何打印机驱动。请先安装打印机驱动！"));
    if (mode == templates::FormMode::Design) {
        if (!windows.design)
            throw AppError(QStringLiteral("模板设计器不可用。"));
        windows.design(BillDesignRequest(request.templateCode));
        return;
    }
    PrintEngine engine = MakeEngine(request, mode);
    if (mode == templates::FormMode::Preview) {
        if (!windows.preview)
            throw AppError(QStringLiteral("预览窗口不可用。"));
        // The preview gets no calibration. Margins found by whatever the window draws are stored
        // when the callback returns or throws.
        RunStoringMargins(engine, [&] { windows.preview(engine, request); });
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    PrinterSurface surface(printer);
    // The template's printer decides the calibration and the resolution barcodes are
    // checked at.
    surface.ApplySettings(engine.tpl().pageSetup);
    ApplyCalibration(engine, printer.printerName());
    ConfirmPrintProblems(engine, request, CheckDpi(surface.Device()));
    PrintAndStoreMargins(engine, surface, request.copies);
    Warn(request, engine);
}

bool PdfOutputChosen(const QString& sysParIni) {
    // Only the exact text "1" chooses PDF output; any other value means printing.
    return storage::ReadSetting(sysParIni, QStringLiteral("PrintToPdf")) == QLatin1String("1");
}

void RefuseUnprintable(const DetailRows* data, const formula::HeaderValues& namedValues) {
    // The editing check comes first. A job with no named values and either no data or zero rows is
    // refused as having nothing to print.
    if (data && data->editing())
        throw AppError(QStringLiteral("请先保存数据后再打印或预览！"));
    if (namedValues.isEmpty() && (!data || data->rowCount() == 0))
        throw AppError(QStringLiteral("当前没有任何数据，不能打印或预览！"));
}

void PrintDocument(const QString& templateCode, templates::FormMode mode, DetailRows* data, int copies,
                   const QString& keyColumn, const formula::HeaderValues& namedValues,
                   const QString& pdfFileName,
                   const std::function<bool(const QStringList&)>& confirmPrintProblems,
                   const std::function<bool(int, int)>& progress, const JobWindows& windows,
                   const QString& documentName) {
    // With null data, and always in design mode, the refusal is skipped.
    if (mode != templates::FormMode::Design && data)
        RefuseUnprintable(data, namedValues);
    // No organisation is passed here, so this request carries an empty one.
    PrintRequest request{templateCode, QString(), namedValues, data, copies, keyColumn, pdfFileName};
    request.confirmPrintProblems = confirmPrintProblems;
    request.progress = progress;
    request.documentName = documentName;
    PrintTemplate(request, mode, windows);
}

}  // namespace tovana::print
