#pragma once
// The entry of a print job: a template code, the named values of a bill, its detail rows,
// copies, mode and key column, printed to the printer, previewed, or written to PDF/PNG.
// The job reads the template with its page setup and stores the margins that automatic
// margins found; the engine itself touches no database.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include "formula/header_values.h"
#include "print/detail_data.h"
#include "print/print_engine.h"
#include "templates/template_model.h"

namespace tovana::print {

struct PrintRequest {
    QString templateCode;
    QString organisation;               // answered for "软件使用单位"
    formula::HeaderValues namedValues;  // the bill's header data items, in order
    DetailRows* data = nullptr;
    int copies = 1;
    QString keyColumn;
    // Not empty when the document goes into a PDF file instead of a printer: the name
    // proposed for that file. A preview then needs no installed printer, shows the pages as
    // the file holds them and saves the file from its print button.
    QString pdfFileName = QString();
    // Told, after a job printed, what the seller should check on paper (barcodes that could
    // not hold their data); a preview shows these itself.
    std::function<void(const QStringList&)> warn = {};
    // Asked once per job, before anything prints, when barcodes would not scan from the
    // target (its resolution; a PDF counts as 300 dpi) or label texts would be cut off even
    // shrunk to 6 pt, with one line per element; false ends the job silently (SilentAbort).
    // Without it the job prints without checking.
    std::function<bool(const QStringList& problems)> confirmPrintProblems = {};
    // A file written as this printer would print it: its calibration for the template, when
    // one is stored, moves and scales the pages. Printing to a printer always applies that
    // printer's calibration; a preview never does.
    QString calibrationPrinter = QString();
    // Told after every page with the pages drawn and the pages of the whole job; false stops
    // the job after that page (SilentAbort): a PDF file is then not written at all, a
    // printer gets the pages drawn so far.
    std::function<bool(int pagesDone, int pagesTotal)> progress = {};
    // The job's clock, read once when the job starts: that time is "打印日期" on every page
    // of the job, however long it prints. Without it the system clock.
    std::function<QDateTime()> clock = {};
    // The job's name in the printer's queue and the PDF file's title; empty keeps the
    // engine's own.
    QString documentName = QString();

    bool ToPdf() const { return !pdfFileName.isEmpty(); }
};

// Where the document goes when it is not the printer.
struct FileOutput {
    enum class Kind { Pdf, Png } kind = Kind::Pdf;
    QString fileName;
    int dpi = 300;  // PNG; PDF uses 600
};

// Reads the template and prints it to a file (no printer needed). Returns the files written.
QStringList PrintTemplateToFile(const PrintRequest& request, const FileOutput& output);

// What a job in design mode opens: the template, and the data items its formulas may name
// (the designer's print-item boxes and pickers offer them).
struct DesignRequest {
    QString templateCode;
    QStringList headerItems;  // names of the header data items
    QStringList detailItems;  // display labels of the detail fields
};

// The design request of a template of bill printing: the catalogue of data items that bill
// printing fills (a bill's header items, the items only a batch of bills answers, the
// goods-line labels).
DesignRequest BillDesignRequest(const QString& templateCode);

// The windows a job opens in preview and design mode. The window layer makes them and
// whoever runs print jobs is given them; a missing one is not available.
struct JobWindows {
    // Shows the job's pages (the request gives the copies and the PDF file).
    std::function<void(PrintEngine& engine, const PrintRequest& request)> preview;
    // Opens the designer.
    std::function<void(const DesignRequest& request)> design;
};

// Prints or previews through the installed printers: mode Print goes to the printer
// (PRINTERNAME of the template, else the default), Preview to `windows.preview`, Design to
// `windows.design` with the catalogue of bill data items (BillDesignRequest). Raises
// "系统没有安装任何打印机驱动。请先安装打印机驱动！" for print, and for a preview that is not
// of a PDF document (`request.ToPdf()`), when no printer is installed.
void PrintTemplate(const PrintRequest& request, templates::FormMode mode, const JobWindows& windows = {});

// True when the seller prints into PDF files instead of a printer on this station ("打印时输出为
// PDF文件（不使用打印机）", the station setting "PrintToPdf" of the data folder's SysPar.ini
// `sysParIni` is "1").
bool PdfOutputChosen(const QString& sysParIni);

// Refuses a print or preview while the detail rows are being edited ("请先保存数据后再打印或
// 预览！") and when there are neither named values nor rows ("当前没有任何数据，不能打印或预
// 览！"); `data` may be null.
void RefuseUnprintable(const DetailRows* data, const formula::HeaderValues& namedValues);

// The bill window's entry: refuses while the detail rows are being edited ("请先保存数据后
// 再打印或预览！") and when there are neither named values nor rows ("当前没有任何数据，不能
// 打印或预览！"), except in design mode. The job reads rows by number and moves no
// data set's current row. `pdfFileName`: see PrintRequest.
void PrintDocument(const QString& templateCode, templates::FormMode mode, DetailRows* data, int copies,
                   const QString& keyColumn, const formula::HeaderValues& namedValues,
                   const QString& pdfFileName = QString(),
                   const std::function<bool(const QStringList&)>& confirmPrintProblems = {},
                   const std::function<bool(int, int)>& progress = {}, const JobWindows& windows = {},
                   const QString& documentName = QString());

// The resolution a barcode check assumes for PDF output.
inline constexpr int kPdfCheckDpi = 300;

}  // namespace tovana::print
