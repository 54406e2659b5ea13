/*
 * Runs each print, preview or design job of the bill window through bills::RunBillPrintJob. It
 * gives each job a warning box for the problems found before printing, a PDF save dialog that
 * remembers its folder, and a progress window over the bill window. The entry paths wrap the
 * on-screen bill's goods lines as detail rows, together with the entry's named values and express
 * number. The batch path opens the chosen bills into a data set and runs one job per waybill
 * template. Printed marks go through BillService: at once after the first print of a stored bill,
 * and for a batch only after the seller confirms.
 */
#include "bills/ui/bill_print_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"
#include "bills/bill_print_data.h"
#include "bills/bill_service.h"
#include "bills/print_output.h"
#include "common/errors.h"
#include "print/detail_data.h"
#include "print/ui/print_progress.h"
#include "storage/data_set.h"
#include "storage/parameters.h"
#include "templates/template_model.h"

namespace tovana::bills::ui {

using templates::FormMode;

namespace {

// Both the entry and the batch paths print the delivery note through the ship bill template code.
QString DeliveryNoteCode() {
    return templates::ShipBillTemplateCode();
}

}  // namespace

BillPrintController::BillPrintController(QWidget* window, print::JobWindows windows, QString sysParIni)
    : QObject(window), window_(window), windows_(std::move(windows)), sysParIni_(std::move(sysParIni)) {}

void BillPrintController::runJob(const QString& templateCode, FormMode mode, print::DetailRows* data,
                                 int copies, const QString& keyColumn,
                                 const formula::HeaderValues& namedValues,
                                 const QStringList& expressNumbers) {
    // Only an explicit Yes lets the job go on, because the box's default button is No.
    const auto confirmProblems = [this](const QStringList& problems) {
        return tovana::ui::ShowBox(
                   window_, QMessageBox::Warning, QStringLiteral("警告"),
                   QStringLiteral("打印前检查发现以下问题：\n%1\n\n仍然打印吗？").arg(problems.join(u'\n')),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    const auto chooseFile = [this](const QString& proposed) {
        const QString file = tovana::ui::ChooseSaveFile(window_, proposed, QStringLiteral("PDF文件 (*.pdf)"),
                                                        QStringLiteral("pdf"), pdfFolder());
        // An empty name means the dialog was cancelled, so the remembered folder changes only when
        // a file was chosen.
        if (!file.isEmpty())
            lastPdfFolder_ = QFileInfo(file).absolutePath();
        return file;
    };
    bills::RunBillPrintJob({templateCode, data, copies, keyColumn, namedValues, expressNumbers,
                            confirmProblems, print::ui::PrintProgressWindow(window_), windows_, sysParIni_},
                           mode, chooseFile);
}

QString BillPrintController::pdfFolder() const {
    // If the remembered folder has since been removed, the proposal falls back to the documents
    // folder and then to the home folder.
    if (!lastPdfFolder_.isEmpty() && QFileInfo(lastPdfFolder_).isDir())
        return lastPdfFolder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void BillPrintController::design(const QString& code) {
    // A design job needs no detail rows, uses one copy, and has no key column, named values or
    // express numbers.
    runJob(code, FormMode::Design, nullptr, 1, QString(), {});
}

bool BillPrintController::printEntry(BillDocument& document, PrintedForm form, FormMode mode,
                                     const QString& templateKey, int templateCount,
                                     const QString& copiesText) {
    if (form == PrintedForm::DeliveryNote) {
        printDeliveryNote(document, mode, copiesText);
        // A delivery note printed alone never marks the bill, so the result is false.
        return false;
    }
    // The missing-template error comes before the unchosen-template error, so with no templates at
    // all the seller is sent to add one.
    if (templateCount == 0)
        throw AppError(QStringLiteral("请先进入“管理”界面新增一种快递面单后再做此操作！"));
    if (templateKey.isEmpty())
        throw AppError(QStringLiteral("请先选择一种快递面单再做此操作！"));
    const bool marked = printWaybill(document, mode, templateKey);
    // The setting is read at every print, with a default of "0", and only "1" prints the bound
    // delivery note in the same copies as the entry asks.
    if (mode == FormMode::Print && storage::ReadComSys(QStringLiteral("ExpressShipBillBindPrint"),
                                                       QStringLiteral("0")) == QLatin1String("1"))
        printDeliveryNote(document, FormMode::Print, copiesText);
    return marked;
}

bool BillPrintController::printWaybill(BillDocument& document, FormMode mode, const QString& templateKey) {
    // The goods lines on screen (saved or not) are the job's detail rows.
    GoodsLineRows data(document.lines(), document.billId());
    bool wasPrinted = false;
    const qint64 billId = document.billId();
    // Only a stored bill (id above 0) is checked, so a new unsaved bill is never asked about and
    // never marked.
    if (mode == FormMode::Print && billId > 0) {
        wasPrinted = BillService::IsPrinted(billId);
        if (wasPrinted) {
            const BillDocument::QuestionScope asking(document);
            if (!tovana::ui::AskYesNo(window_, QStringLiteral("该快递单已打印过，确认要再次打印吗？")))
                throw SilentAbort();
        }
    }
    runJob(templates::ExpressTemplateCode(templateKey.toLongLong()), mode, &data, 1, QString(),
           BuildNamedValues(document.entry()), {document.entry().expressNo});
    // Only the first print of a stored bill marks it. A reprint is already marked, and preview or
    // design marks nothing.
    if (mode != FormMode::Print || wasPrinted || billId <= 0)
        return false;
    BillService::MarkPrinted({billId}, true);
    return true;
}

void BillPrintController::printDeliveryNote(BillDocument& document, FormMode mode,
                                            const QString& copiesText) {
    bool ok = false;
    // For example, " 3 " gives 3 copies, while "0", "-1" or "abc" throw.
    const int copies = copiesText.trimmed().toInt(&ok);
    if (!ok || copies < 1)
        throw AppError(QStringLiteral("份数输入不正确！"));
    GoodsLineRows data(document.lines(), document.billId());
    runJob(DeliveryNoteCode(), mode, &data, copies, QStringLiteral("ListID"),
           BuildNamedValues(document.entry()), {document.entry().expressNo});
}

void BillPrintController::printBatch(const QList<qint64>& ids, std::optional<int> templateId, bool byNumber) {
    // An empty selection returns without a job and without the question.
    if (ids.isEmpty())
        return;
    if (!templateId) {
        // Delivery notes are printed without the question and without a printed mark.
        printBatchPart(DeliveryNoteCode(), ids, byNumber);
        return;
    }
    // Every bill prints on its own carrier's waybill: one job per template. When a later job
    // is stopped (a declined barcode question, a cancelled file, an error), the question
    // still covers the jobs that went out before it.
    QList<qint64> sent;
    const auto askPrinted = [this, &sent] {
        if (!sent.isEmpty() && tovana::ui::AskYesNo(window_, QStringLiteral("是否打印成功？")))
            BillService::MarkPrinted(sent, true);
    };
    for (const BatchPart& part : SplitBatchByTemplate(ids, *templateId)) {
        try {
            printBatchPart(templates::ExpressTemplateCode(part.templateId), part.ids, byNumber);
        } catch (...) {
            askPrinted();
            throw;
        }
        // Ids are added only after their job returned.
        sent << part.ids;
    }
    askPrinted();
}

void BillPrintController::printBatchPart(const QString& code, const QList<qint64>& ids, bool byNumber) {
    storage::DataSet ds;
    OpenMultiPrint(ds, ids, byNumber);
    print::DataSetRows data = MultiPrintRows(ds);
    // The data set's express numbers name the PDF file, and "ID" is the key column.
    runJob(code, FormMode::Print, &data, 1, QStringLiteral("ID"), {}, bills::BatchExpressNumbers(ds));
}

}  // namespace tovana::bills::ui
