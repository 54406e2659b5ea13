#include "print/ui/print_preview.h"

#include <QApplication>
#include <QPrinter>

#include "print/print_job.h"
#include "print/print_targets.h"

namespace tovana::print::ui {

PrintPreview::PrintPreview(PrintEngine& engine, int copies, QPrinter& printer, QWidget* parent)
    : QPrintPreviewDialog(&printer, parent), engine_(engine), copies_(copies) {
    setWindowTitle(QStringLiteral("打印预览(青禾软件)"));
    connect(this, &QPrintPreviewDialog::paintRequested, this, &PrintPreview::Paint);
}

void PrintPreview::Paint(QPrinter* printer) {
    error_ = nullptr;
    try {
        PrinterSurface surface(*printer, false);
        engine_.PrintTo(surface, copies_);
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
    SetPreviewHook([](PrintEngine& engine, int copies) {
        QPrinter printer(QPrinter::HighResolution);
        PrintPreview preview(engine, copies, printer, QApplication::activeWindow());
        preview.exec();
        preview.RethrowError();
    });
}

}  // namespace tovana::print::ui
