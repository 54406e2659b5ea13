/*
 * Implements the drawing targets of a print job and the queries for a printer's resolution. Every
 * surface is used in one order: ApplySettings with the template's page setup, Device for the
 * geometry, BeginDocument for the painter, NewSheet between sheets and EndDocument at the end. The
 * PDF and PNG surfaces turn the paper's millimetres into pixels at their dpi, with the whole sheet
 * printable. PrinterSurface takes the printable rectangle from QPrinter. QueueDotsPerInch reads a
 * CUPS queue's resolution, so barcodes are checked at the dots the printer really puts on paper.
 */
#include "print/print_targets.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cups/cups.h>

#include <cmath>

#include "common/errors.h"

namespace tovana::print {

namespace {

QSizeF PaperMm(const QPageSize& size, QPageLayout::Orientation o) {
    // Landscape swaps the sides: A4 at 210×297 mm becomes 297×210.
    QSizeF mm = size.size(QPageSize::Millimeter);
    if (o == QPageLayout::Landscape)
        mm.transpose();
    return mm;
}

// A whole sheet of paper at `dpi`, all of it printable.
DeviceInfo WholeSheet(const QPageSize& size, QPageLayout::Orientation o, int dpi) {
    const QSizeF mm = PaperMm(size, o);
    DeviceInfo d;
    d.dpiX = d.dpiY = dpi;
    d.printableWidth = d.fullWidth = static_cast<int>(std::lround(mm.width() / 25.4 * dpi));
    d.printableHeight = d.fullHeight = static_cast<int>(std::lround(mm.height() / 25.4 * dpi));
    return d;
}

}  // namespace

PdfSurface::PdfSurface(const QString& fileName, int dpi) : fileName_(fileName), dpi_(dpi) {}
PdfSurface::~PdfSurface() {
    if (painter_.isActive())
        painter_.end();
    // The writer is destroyed before the save file is cancelled, so it finishes writing into the
    // temporary file. Cancelling then discards that file, and a job that never reached Commit
    // leaves the destination as it was. After Commit, file_ is null and nothing is cancelled.
    writer_.reset();
    if (file_)
        file_->cancelWriting();
}

void PdfSurface::ApplySettings(const templates::PageSetup& settings) {
    pageSize_ = settings.PageSize();
    orientation_ = settings.Orientation();
}

DeviceInfo PdfSurface::Device() const {
    return WholeSheet(pageSize_, orientation_, dpi_);
}

QPainter& PdfSurface::BeginDocument(const QString& title) {
    // QSaveFile writes under a temporary name until Commit. The page layout built from pageSize_
    // and orientation_ means ApplySettings must come first, or the page is A4 portrait.
    file_ = std::make_unique<QSaveFile>(fileName_);
    if (!file_->open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法写入文件：") + fileName_);
    writer_ = std::make_unique<QPdfWriter>(file_.get());
    writer_->setResolution(dpi_);
    writer_->setTitle(title);
    writer_->setCreator(QStringLiteral("Tovana"));
    // Zero margins make the PDF page match WholeSheet, so design coordinates are not shifted by an
    // unprintable area.
    writer_->setPageLayout(QPageLayout(pageSize_, orientation_, QMarginsF(0, 0, 0, 0)));
    if (!painter_.begin(writer_.get()))
        throw AppError(QStringLiteral("无法写入文件：") + fileName_);
    return painter_;
}

void PdfSurface::NewSheet() {
    writer_->newPage();
}

void PdfSurface::EndDocument() {
    // This finishes the PDF inside the save file but does not put it in place. Commit calls it
    // again, so a second call must do nothing: the painter is already inactive and the writer
    // already null.
    if (painter_.isActive())
        painter_.end();
    writer_.reset();
}

void PdfSurface::Commit() {
    EndDocument();
    // The file is null when BeginDocument never ran or Commit already succeeded; both cases raise
    // the write error.
    if (!file_ || !file_->commit())
        throw AppError(QStringLiteral("无法写入文件：") + fileName_);
    file_.reset();
}

// A dpi of zero or less falls back to 300. The suffix is removed whatever its case, so "out.PNG"
// gives out-1.png. The default PageSetup gives pixels_ a size even if ApplySettings is never
// called.
PngSurface::PngSurface(const QString& fileName, int dpi) : dpi_(dpi > 0 ? dpi : 300) {
    base_ = fileName;
    if (base_.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        base_.chop(4);
    ApplySettings(templates::PageSetup{});
}

void PngSurface::ApplySettings(const templates::PageSetup& settings) {
    const QSizeF mm = PaperMm(settings.PageSize(), settings.Orientation());
    pixels_ = QSize(static_cast<int>(std::lround(mm.width() / 25.4 * dpi_)),
                    static_cast<int>(std::lround(mm.height() / 25.4 * dpi_)));
}

DeviceInfo PngSurface::Device() const {
    DeviceInfo d;
    d.dpiX = d.dpiY = dpi_;
    d.printableWidth = d.fullWidth = pixels_.width();
    d.printableHeight = d.fullHeight = pixels_.height();
    return d;
}

QPainter& PngSurface::BeginDocument(const QString&) {
    // The image is made once here, so every sheet keeps the size set by the last ApplySettings
    // before BeginDocument.
    image_ = QImage(pixels_, QImage::Format_RGB32);
    // Dots per metre are dpi / 0.0254: 300 dpi gives 11811, which the PNG stores as its
    // resolution.
    image_.setDotsPerMeterX(static_cast<int>(std::lround(dpi_ / 0.0254)));
    image_.setDotsPerMeterY(static_cast<int>(std::lround(dpi_ / 0.0254)));
    image_.fill(Qt::white);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    return painter_;
}

void PngSurface::SaveSheet() {
    painter_.end();
    // The number is the count of files saved so far plus one. A failed save throws before the name
    // is added to files_.
    const QString file = base_ + u'-' + QString::number(files_.size() + 1) + QStringLiteral(".png");
    if (!image_.save(file, "PNG"))
        throw AppError(QStringLiteral("无法写入文件：") + file);
    files_ << file;
}

void PngSurface::NewSheet() {
    // The same image is saved, cleared to white and painted again for the next sheet.
    SaveSheet();
    image_.fill(Qt::white);
    painter_.begin(&image_);
}

void PngSurface::EndDocument() {
    // Only an active painter means an unsaved sheet. Without BeginDocument, or with the painter
    // already ended, nothing is written.
    if (painter_.isActive())
        SaveSheet();
}

QStringList InstalledPrinters() {
    return QPrinterInfo::availablePrinterNames();
}

int TargetPrinterDpi(const QString& printerName) {
    const QStringList printers = InstalledPrinters();
    if (printers.isEmpty())
        return 300;
    QPrinter printer(QPrinter::HighResolution);
    // A trimmed name is used only when it is installed; otherwise the QPrinter keeps the default
    // printer.
    if (!printerName.trimmed().isEmpty() && printers.contains(printerName.trimmed()))
        printer.setPrinterName(printerName.trimmed());
    // The queue's own dots come first, then the resolution QPrinter draws at, then 300.
    if (const int dots = QueueDotsPerInch(printer.printerName()); dots > 0)
        return dots;
    return printer.resolution() > 0 ? printer.resolution() : 300;
}

int QueueDotsPerInch(const QString& printerName) {
    const QByteArray name = printerName.trimmed().toUtf8();
    if (name.isEmpty())
        return 0;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return 0;
    // Only the first option that gives a positive number counts, and printer-resolution is read
    // before Resolution. The text up to its first non-digit is taken: "300x600dpi" gives 300. A
    // value that starts with a letter gives 0, and the next option is tried.
    int dpi = 0;
    // A resolution set among the queue's options ("300dpi", "300x600dpi") counts first.
    for (const char* option : {"printer-resolution", "Resolution"})
        if (const char* value = cupsGetOption(option, dest->num_options, dest->options); value && dpi <= 0)
            dpi = QString::fromLatin1(value)
                      .section(QRegularExpression(QStringLiteral("[^0-9]")), 0, 0)
                      .toInt();
    if (dpi <= 0) {
        // Otherwise the queue's default printer-resolution attribute is read. Dots per centimetre
        // are converted to dots per inch: 118 × 2.54 = 299.7, so 300.
        if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
            ipp_attribute_t* a = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
            if (a && ippGetValueTag(a) == IPP_TAG_RESOLUTION) {
                int yres = 0;
                ipp_res_t units = IPP_RES_PER_INCH;
                const int xres = ippGetResolution(a, 0, &yres, &units);
                dpi = units == IPP_RES_PER_CM ? static_cast<int>(std::lround(xres * 2.54)) : xres;
            }
            cupsFreeDestInfo(info);
        }
    }
    cupsFreeDests(1, dest);
    return dpi > 0 ? dpi : 0;
}

void PrinterSurface::ApplySettings(const templates::PageSetup& settings) {
    // This check sits outside the try, so it is not wrapped in the general error message the other
    // failures get.
    if (printer_.printerState() == QPrinter::Active)
        throw AppError(QStringLiteral("打印作业正在进行，请稍后再操作！"), QStringLiteral("系统提示"),
                       AppError::Icon::Information);
    try {
        // A printer name that is not installed is ignored, and the printer chosen before is kept.
        if (!settings.printerName.isEmpty() && InstalledPrinters().contains(settings.printerName))
            printer_.setPrinterName(settings.printerName);
        // Not full page, so painter coordinates start at the printable area's corner.
        printer_.setFullPage(false);
        if (!printer_.setPageSize(settings.PageSize()))
            throw AppError(QStringLiteral("打印机不支持此纸张。"));
        printer_.setPageOrientation(settings.Orientation());
        if (!printer_.isValid())
            throw AppError(QStringLiteral("打印机无效。"));
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("无法完成打印或预览，以下是错误信息：\n") + e.message(),
                       QStringLiteral("系统提示"), AppError::Icon::Error);
    }
}

DeviceInfo PrinterSurface::Device() const {
    DeviceInfo d;
    d.dpiX = printer_.logicalDpiX();
    d.dpiY = printer_.logicalDpiY();
    // The job goes to the queue as a PDF drawn at `dpiX`; the queue prints it at its own
    // resolution.
    const int dots = QueueDotsPerInch(printer_.printerName());
    // The queue's dots are recorded only when they are fewer than the drawing resolution: drawing
    // at 1200 to a 300 dpi queue gives 300. With equal or missing values, CheckDpi falls back to
    // dpiX.
    if (dots > 0 && dots < d.dpiX)
        d.dotsPerInch = dots;
    const QRect paint = printer_.pageLayout().paintRectPixels(printer_.resolution());
    const QRect full = printer_.pageLayout().fullRectPixels(printer_.resolution());
    d.printableWidth = paint.width();
    d.printableHeight = paint.height();
    // The physical offsets are taken as equal on both sides.
    d.fullWidth = paint.width() + 2 * paint.left();
    d.fullHeight = paint.height() + 2 * paint.top();
    Q_UNUSED(full);
    return d;
}

QPainter& PrinterSurface::BeginDocument(const QString& title) {
    // The title becomes the job's name in the printer's queue.
    printer_.setDocName(title);
    if (!painter_.begin(&printer_))
        throw AppError(
            QStringLiteral("无法完成打印或预览，以下是错误信息：\n") + QStringLiteral("打印机无法开始打印。"),
            QStringLiteral("系统提示"), AppError::Icon::Error);
    return painter_;
}

void PrinterSurface::NewSheet() {
    printer_.newPage();
}

void PrinterSurface::EndDocument() {
    if (painter_.isActive())
        painter_.end();
}

void PrinterSurface::SetCopies(int copies) {
    // A copy count below one prints one copy.
    printer_.setCopyCount(std::max(1, copies));
}

void PdfPreviewSurface::ApplySettings(const templates::PageSetup& settings) {
    // The base ApplySettings is not called, so no printer is selected and no busy or validity
    // check is made. The page is full, with zero margins, so it matches the geometry of a PDF
    // file.
    pageSize_ = settings.PageSize();
    orientation_ = settings.Orientation();
    printer().setFullPage(true);
    printer().setPageLayout(QPageLayout(pageSize_, orientation_, QMarginsF(0, 0, 0, 0)));
}

DeviceInfo PdfPreviewSurface::Device() const {
    // Pixels are worked out at the printer object's resolution, so the preview's geometry follows
    // whatever that printer draws at.
    return WholeSheet(pageSize_, orientation_, printer().resolution());
}

}  // namespace tovana::print
