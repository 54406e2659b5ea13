#include "print/ui/print_preview.h"

#include <QApplication>
#include <QPrinter>

#include "print/print_job.h"
#include "print/print_targets.h"

namespace tovana::print::ui {

namespace {

// Before the dialog takes the printer: a PDF document needs no printer. No file name is
// proposed: the dialog's export writes that name even when its file dialog is cancelled.
QPrinter& Prepared(QPrinter& printer, bool pdf) {
    if (pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString());
    }
    return printer;
}

}  // namespace

PrintPreview::PrintPreview(PrintEngine& engine, int copies, QPrinter& printer, QWidget* parent, bool pdf)
    : QPrintPreviewDialog(&Prepared(printer, pdf), parent), engine_(engine), copies_(copies), pdf_(pdf) {
    setWindowTitle(QStringLiteral("打印预览(青禾软件)"));
    connect(this, &QPrintPreviewDialog::paintRequested, this, &PrintPreview::Paint);
}

void PrintPreview::Paint(QPrinter* printer) {
    error_ = nullptr;
    try {
        if (pdf_) {
            PdfPreviewSurface surface(*printer);
            engine_.PrintTo(surface, copies_);
        } else {
            PrinterSurface surface(*printer, false);
            engine_.PrintTo(surface, copies_);
        }
    } catch (...) {
        // Exceptions must not cross the event loop; the caller gets it after the window.
        error_ = std::current_exception();
    }
}

void PrintPreview::RethrowError() const {
    if (error_)
        std::rethrow_exception(error_);
}

void InstallPreviewHook() {
    SetPreviewHook([](PrintEngine& engine, int copies, bool pdf) {
        QPrinter printer(QPrinter::HighResolution);
        PrintPreview preview(engine, copies, printer, QApplication::activeWindow(), pdf);
        preview.exec();
        preview.RethrowError();
    });
}

}  // namespace tovana::print::ui
