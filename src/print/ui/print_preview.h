#pragma once
// The preview of a print job: a QPrintPreviewDialog whose pages the print engine draws onto
// the dialog's printer, as it would draw them on paper.
#include <QPrintPreviewDialog>

#include <memory>

#include "print/print_engine.h"
#include "print/print_job.h"

class QPrinter;
class QWidget;

namespace tovana::print::ui {

// The preview window of a job on `printer` (the caller shows or executes it). A drawing
// error ends the drawing; the pages drawn so far stay and the error is kept for the caller.
// With a `pdfFileName` the job's document goes into a PDF file: `printer` is set to PDF output,
// the pages are laid out as that file holds them (no printer needed), and the window's print
// button saves the file, proposed under that name, written whole or not at all.
class PrintPreview : public QPrintPreviewDialog {
    Q_OBJECT
  public:
    PrintPreview(PrintEngine& engine, int copies, QPrinter& printer, QWidget* parent = nullptr,
                 const QString& pdfFileName = QString());
    // Raises the error of the last drawing, if any.
    void RethrowError() const;

  private:
    void Paint(QPrinter* printer);
    void SavePdf();
    PrintEngine& engine_;
    int copies_;
    QString pdfFileName_;
    std::exception_ptr error_;
};

// The preview of a print job in preview mode (print::JobWindows::preview): the window over
// the active window, shown modally; the job's warnings follow it. A drawing error reaches
// the caller once the window is closed.
void ShowJobPreview(PrintEngine& engine, const PrintRequest& request);

}  // namespace tovana::print::ui
