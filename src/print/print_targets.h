#pragma once
// Where a print job draws: the real printer (QPrinter over CUPS), a PDF file, PNG images.
// The preview draws onto the printer object of the preview dialog (print/ui).
#include <QImage>
#include <QPainter>
#include <QString>

#include <memory>

#include "print/page_geometry.h"
#include "templates/template_model.h"

class QPrinter;
class QPdfWriter;
class QSaveFile;

namespace tovana::print {

class PrintSurface {
  public:
    virtual ~PrintSurface() = default;
    // Takes the template's printer, paper and orientation. Raises AppError when they
    // cannot be applied (the job then does not start).
    virtual void ApplySettings(const templates::PageSetup& settings) = 0;
    virtual DeviceInfo Device() const = 0;
    // Starts the document and returns the painter of its first sheet.
    virtual QPainter& BeginDocument(const QString& title) = 0;
    virtual void NewSheet() = 0;
    virtual void EndDocument() = 0;
    // True when the device prints the copies itself; otherwise the job draws the document
    // that many times.
    virtual bool PrintsCopies() const { return false; }
    virtual void SetCopies(int) {}
};

// A PDF file; pages of the template's paper, no unprintable area. The file is written under
// a temporary name and takes its own name only at Commit(), so that a job that fails leaves
// an earlier file of that name as it was.
class PdfSurface : public PrintSurface {
  public:
    explicit PdfSurface(const QString& fileName, int dpi = 600);
    ~PdfSurface() override;
    void ApplySettings(const templates::PageSetup& settings) override;
    DeviceInfo Device() const override;
    QPainter& BeginDocument(const QString& title) override;
    void NewSheet() override;
    void EndDocument() override;
    // Puts the finished document in place; raises AppError when it cannot be written.
    void Commit();

  private:
    QString fileName_;
    int dpi_;
    QPageSize pageSize_{QPageSize::A4};
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
};

// One PNG image per sheet: FILE-1.png, FILE-2.png, ... (FILE is the name without ".png").
class PngSurface : public PrintSurface {
  public:
    PngSurface(const QString& fileName, int dpi);
    void ApplySettings(const templates::PageSetup& settings) override;
    DeviceInfo Device() const override;
    QPainter& BeginDocument(const QString& title) override;
    void NewSheet() override;
    void EndDocument() override;
    const QStringList& files() const { return files_; }

  private:
    void SaveSheet();
    QString base_;
    int dpi_;
    QSize pixels_;
    QImage image_;
    QPainter painter_;
    QStringList files_;
};

// A QPrinter: the installed printer named by the settings (else the current one), paper
// code or custom paper in 0.1 mm, orientation. Printable area and offsets as the driver
// reports them.
class PrinterSurface : public PrintSurface {
  public:
    // `deviceCopies`: the printer makes the copies itself (false for the preview, which
    // must show every copy).
    explicit PrinterSurface(QPrinter& printer, bool deviceCopies = true)
        : printer_(printer), deviceCopies_(deviceCopies) {}
    void ApplySettings(const templates::PageSetup& settings) override;
    DeviceInfo Device() const override;
    QPainter& BeginDocument(const QString& title) override;
    void NewSheet() override;
    void EndDocument() override;
    bool PrintsCopies() const override { return deviceCopies_; }
    void SetCopies(int copies) override;

  protected:
    QPrinter& printer() { return printer_; }
    const QPrinter& printer() const { return printer_; }

  private:
    QPrinter& printer_;
    bool deviceCopies_;
    QPainter painter_;
};

// The preview of a document that goes into a PDF file: draws on the preview's printer (set to
// PDF output by the caller) with the geometry of the PDF file, the template's paper without
// an unprintable area. Needs no installed printer.
class PdfPreviewSurface : public PrinterSurface {
  public:
    explicit PdfPreviewSurface(QPrinter& printer) : PrinterSurface(printer, false) {}
    void ApplySettings(const templates::PageSetup& settings) override;
    DeviceInfo Device() const override;

  private:
    QPageSize pageSize_{QPageSize::A4};
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
};

// Installed printer names; empty when none.
QStringList InstalledPrinters();

// The resolution a job to `printerName` (empty: the default printer) prints at: the dots
// the printer itself puts on paper (a CUPS queue that rasterises the job at its own
// resolution), else the resolution the job draws at; 300 when no printer is installed.
int TargetPrinterDpi(const QString& printerName);

// The resolution CUPS queue `printerName` puts its dots at: the one chosen in its options,
// else its default; 0 when the queue does not say (or there is no such queue).
int QueueDotsPerInch(const QString& printerName);

// The resolution barcodes are checked at for a device: its own dots.
inline int CheckDpi(const DeviceInfo& device) {
    return device.dotsPerInch > 0 ? device.dotsPerInch : device.dpiX;
}

}  // namespace tovana::print
