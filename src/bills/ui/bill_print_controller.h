#pragma once
// Printing from the bill window: the bill on screen (waybill or delivery note, preview, print
// or design, the reprint question, the printed mark, the delivery note printed along when so
// set) and a batch of bills of the list (the question whether the waybills printed, then the
// printed mark). Jobs go through bills::RunBillPrintJob with the window's progress, barcode
// question and file dialog (PDF files instead of the printer when so chosen).
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "bills/bill_document.h"
#include "bills/ui/bill_entry_commands.h"
#include "formula/header_values.h"
#include "print/print_job.h"
#include "templates/template_model.h"

class QWidget;

namespace tovana::print {
class DetailRows;
}

namespace tovana::bills::ui {

class BillPrintController : public QObject {
    Q_OBJECT
  public:
    // `window`: the parent of the boxes, the progress window and the file dialog; `windows`:
    // the preview and the designer that preview and design jobs open; `sysParIni`: the data
    // folder's settings (whether this station prints into PDF files; without one the value
    // kept in the database counts).
    BillPrintController(QWidget* window, print::JobWindows windows, QString sysParIni = {});

    // `expressNumbers` name the PDF file.
    void runJob(const QString& templateCode, templates::FormMode mode, print::DetailRows* data, int copies,
                const QString& keyColumn, const formula::HeaderValues& namedValues,
                const QStringList& expressNumbers = {});
    // Opens the template `code` in the designer.
    void design(const QString& code);

    // What the entry's print buttons print: the waybill through the chosen template (refused
    // when there is none) and, after a print when "ExpressShipBillBindPrint" is on, the
    // delivery note; or the delivery note alone in `copiesText` copies. True when a bill was
    // marked printed.
    bool printEntry(BillDocument& document, PrintedForm form, templates::FormMode mode,
                    const QString& templateKey, int templateCount, const QString& copiesText);
    // The bill on screen through the waybill template `templateKey`; a stored bill printed
    // before asks first, and a print marks it printed (true then).
    bool printWaybill(BillDocument& document, templates::FormMode mode, const QString& templateKey);
    void printDeliveryNote(BillDocument& document, templates::FormMode mode, const QString& copiesText);

    // The bills `ids` (in this order, or by number) as waybills, each through its own waybill
    // template and those without one through `templateId`, one job per template, then the
    // question whether they printed; or as delivery notes without `templateId`.
    void printBatch(const QList<qint64>& ids, std::optional<int> templateId, bool byNumber);

  private:
    void printBatchPart(const QString& code, const QList<qint64>& ids, bool byNumber);

    // Where the next PDF file is proposed: the folder of the last one, at first the
    // documents folder (never the working folder of whoever started the program, such as
    // the browser's native host).
    QString pdfFolder() const;

    QWidget* window_;
    print::JobWindows windows_;
    QString lastPdfFolder_;
    QString sysParIni_;
};

}  // namespace tovana::bills::ui
