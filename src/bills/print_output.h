#pragma once
// Where the bill window's documents go: to the printer, or into PDF files when the seller
// prints without a printer ("打印时输出为PDF文件（不使用打印机）") or none is installed; the
// names proposed for those files; and the one entry that runs a print, preview or design
// job of the bill window accordingly.
#include <QString>
#include <QStringList>

#include <functional>

#include "formula/header_values.h"
#include "print/detail_data.h"
#include "print/print_job.h"
#include "storage/data_set.h"
#include "templates/template_model.h"

namespace tovana::bills {

// True when documents go into PDF files: the station setting "PrintToPdf" of the data
// folder's SysPar.ini `sysParIni` is "1", or no printer is installed.
bool PrintsToPdf(const QString& sysParIni);

// The name proposed for the PDF file of a document printed through `templateCode` for the
// bills whose 快递单号 are `expressNumbers` (one per bill, in print order):
// "快递单_<快递单号>.pdf" for a waybill, "发货单_<快递单号>.pdf" for a delivery note; for several
// bills "<document>_<first 快递单号>等<n>单.pdf". Characters that file names may not hold
// (/ \ : * ? " < > | and control characters) become "_"; a bill without a 快递单号 gives
// "<document>_无单号.pdf", several without any "<document>_<n>单.pdf".
QString PdfFileName(const QString& templateCode, const QStringList& expressNumbers);

// The name of the print job of those bills in the printer's queue (and the PDF's title):
// "快递单 <快递单号>", "快递单 <first 快递单号>等<n>单", "快递单 无单号" or "快递单 <n>单" as
// PdfFileName names them, "发货单 …" for delivery notes.
QString PrintJobName(const QString& templateCode, const QStringList& expressNumbers);

// The 快递单号 of the bills of a batch data set (OpenMultiPrint), once per bill, in the order
// they print.
QStringList BatchExpressNumbers(const storage::DataSet& dataSet);

// One print job of the bill window.
struct BillPrintJob {
    QString templateCode;
    print::DetailRows* data = nullptr;
    int copies = 1;
    QString keyColumn;
    formula::HeaderValues namedValues;
    QStringList expressNumbers;  // of the bills printed, for the PDF file's name
    // Asked once when barcodes would not scan from the target or texts would be cut off
    // (print::PrintRequest).
    std::function<bool(const QStringList& problems)> confirmPrintProblems = {};
    // Told after every printed page; false stops the job (print::PrintRequest::progress).
    std::function<bool(int pagesDone, int pagesTotal)> progress = {};
    // The preview and designer windows a preview or design job opens.
    print::JobWindows windows = {};
    // The data folder's SysPar.ini, whose station settings say whether documents go into
    // PDF files on this station.
    QString sysParIni = {};
};

// Asks for the file a document is written to, proposing a name; an empty answer cancels.
using ChooseFile = std::function<QString(const QString& proposedName)>;

// Runs the job in `mode`. When documents go into PDF files (PrintsToPdf), a print asks
// `chooseFile` for the file (cancelling ends the job silently) and writes it, and a
// preview shows the pages as that file would hold them without needing a printer and
// saves the file from its print button; otherwise the job goes to the printer or its
// preview. Except in design mode, a job that print::RefuseUnprintable refuses is refused.
void RunBillPrintJob(const BillPrintJob& job, templates::FormMode mode, const ChooseFile& chooseFile);

}  // namespace tovana::bills
