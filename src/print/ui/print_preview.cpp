#include "print/ui/print_preview.h"

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

#include "app/ui/file_dialogs.h"
#include "app/ui/message_box.h"

#include "print/print_job.h"
#include "print/print_targets.h"

namespace tovana::print::ui {

namespace {

// Before the dialog takes the printer: a PDF document needs no printer. The printer gets no
// file name: Qt's own export would write to it even when its file dialog is cancelled.
QPrinter& Prepared(QPrinter& printer, bool pdf) {
    if (pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString());
    }
    return printer;
}

}  // namespace

PrintPreview::PrintPreview(PrintEngine& engine, int copies, QPrinter& printer, QWidget* parent,
                           const QString& pdfFileName)
    : QPrintPreviewDialog(&Prepared(printer, !pdfFileName.isEmpty()), parent),
      engine_(engine),
      copies_(copies),
      pdfFileName_(pdfFileName) {
    setWindowTitle(QStringLiteral("打印预览(青禾软件)"));
    // Large enough to read a page: nine tenths of the screen it opens on, centred.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(available.size() * 9 / 10);
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    connect(this, &QPrintPreviewDialog::paintRequested, this, &PrintPreview::Paint);
    // The print button, the last of the tool bar, saves the PDF file our way: proposed under
    // its name, and written whole or not at all.
    auto* bar = findChild<QToolBar*>();
    if (!pdfFileName_.isEmpty() && bar && !bar->actions().isEmpty()) {
        QAction* print = bar->actions().last();
        disconnect(print, &QAction::triggered, this, nullptr);
        connect(print, &QAction::triggered, this, &PrintPreview::SavePdf);
    }
}

void PrintPreview::SavePdf() {
    const QString file = tovana::ui::ChooseSaveFile(this, pdfFileName_, QStringLiteral("PDF文件 (*.pdf)"),
                                                    QStringLiteral("pdf"));
    if (file.isEmpty())
        return;
    error_ = nullptr;
    try {
        PdfSurface surface(file);
        engine_.PrintTo(surface, copies_);
        surface.Commit();
        accept();
    } catch (...) {
        // Reported by the caller once the window is closed.
        error_ = std::current_exception();
        reject();
    }
}

void PrintPreview::Paint(QPrinter* printer) {
    error_ = nullptr;
    try {
        if (!pdfFileName_.isEmpty()) {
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

void ShowJobPreview(PrintEngine& engine, const PrintRequest& request) {
    QPrinter printer(QPrinter::HighResolution);
    PrintPreview preview(engine, request.copies, printer, QApplication::activeWindow(), request.pdfFileName);
    preview.exec();
    preview.RethrowError();
    if (!engine.warnings().isEmpty())
        tovana::ui::ShowWarning(QApplication::activeWindow(), engine.warnings().join(u'\n'));
}

}  // namespace tovana::print::ui
