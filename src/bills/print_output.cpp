#include "bills/print_output.h"

#include "common/errors.h"
#include "common/file_utils.h"
#include "print/print_job.h"
#include "print/print_targets.h"

namespace tovana::bills {

bool PrintsToPdf(const QString& sysParIni) {
    return print::PdfOutputChosen(sysParIni) || print::InstalledPrinters().isEmpty();
}

namespace {

// The document ("快递单" or "发货单") and what names its bills.
std::pair<QString, QString> DocumentAndBills(const QString& templateCode, const QStringList& expressNumbers) {
    const QString document =
        templateCode.startsWith(QStringLiteral("shipbill_sign_user"), Qt::CaseInsensitive)
            ? QStringLiteral("发货单")
            : QStringLiteral("快递单");
    QString first;
    for (const QString& number : expressNumbers) {
        first = FileNamePart(number, 64);
        if (!first.isEmpty())
            break;
    }
    const qsizetype bills = expressNumbers.size();
    QString name;
    if (bills <= 1)
        name = first.isEmpty() ? QStringLiteral("无单号") : first;
    else if (first.isEmpty())
        name = QStringLiteral("%1单").arg(bills);
    else
        name = QStringLiteral("%1等%2单").arg(first).arg(bills);
    return {document, name};
}

}  // namespace

QString PdfFileName(const QString& templateCode, const QStringList& expressNumbers) {
    const auto [document, bills] = DocumentAndBills(templateCode, expressNumbers);
    return document + u'_' + bills + QStringLiteral(".pdf");
}

QString PrintJobName(const QString& templateCode, const QStringList& expressNumbers) {
    const auto [document, bills] = DocumentAndBills(templateCode, expressNumbers);
    return document + u' ' + bills;
}

QStringList BatchExpressNumbers(const storage::DataSet& dataSet) {
    QStringList numbers;
    const int id = dataSet.fieldIndex(QStringLiteral("ID")),
              number = dataSet.fieldIndex(QStringLiteral("FNo"));
    QVariant last;
    for (int r = 0; r < dataSet.rowCount(); ++r) {
        const QVariant bill = dataSet.value(r, id);
        if (r > 0 && bill == last)
            continue;
        last = bill;
        numbers << dataSet.value(r, number).toString();
    }
    return numbers;
}

void RunBillPrintJob(const BillPrintJob& job, templates::FormMode mode, const ChooseFile& chooseFile) {
    const bool toPdf = mode != templates::FormMode::Design && PrintsToPdf(job.sysParIni);
    const QString pdfFileName = toPdf ? PdfFileName(job.templateCode, job.expressNumbers) : QString();
    if (!toPdf || mode == templates::FormMode::Preview) {
        print::PrintDocument(job.templateCode, mode, job.data, job.copies, job.keyColumn, job.namedValues,
                             pdfFileName,
                             mode == templates::FormMode::Print ? job.confirmPrintProblems : nullptr,
                             mode == templates::FormMode::Print ? job.progress : nullptr, job.windows,
                             PrintJobName(job.templateCode, job.expressNumbers));
        return;
    }
    print::RefuseUnprintable(job.data, job.namedValues);
    const QString file = chooseFile(pdfFileName);
    if (file.isEmpty())
        throw SilentAbort();
    const print::PrintRequest request{.templateCode = job.templateCode,
                                      .organisation = QString(),
                                      .namedValues = job.namedValues,
                                      .data = job.data,
                                      .copies = job.copies,
                                      .keyColumn = job.keyColumn,
                                      .pdfFileName = pdfFileName,
                                      .confirmPrintProblems = job.confirmPrintProblems,
                                      .progress = job.progress,
                                      .documentName = PrintJobName(job.templateCode, job.expressNumbers)};
    print::PrintTemplateToFile(request, {print::FileOutput::Kind::Pdf, file, 300});
}

}  // namespace tovana::bills
