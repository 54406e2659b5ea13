#pragma once
// The calibration sheet of a template's paper and the calibration it yields. The sheet is
// printed through the template's own page (paper, margins, printer) without calibration:
// crosses every 10 mm with their coordinates, a marked cross at (20 mm, 20 mm) and a ruler
// from it in each direction. The seller measures where the marked cross landed and how
// long the rulers came out; that gives the printer's error, and the calibration stored is
// the correction that cancels it.
#include <QSizeF>
#include <QString>

#include "print/print_job.h"
#include "templates/template_model.h"

namespace tovana::print {

// Where the marked cross is meant to land, from the paper's top-left corner.
inline constexpr double kMarkedCrossMm = 20;

// The nominal length of the rulers on a paper of `paperMm`: 100 mm where the paper has room,
// else the longest whole 10 mm that fits. Horizontal and vertical.
QSizeF CalibrationRulersMm(const QSizeF& paperMm);

// The paper of a template's page setup in millimetres, as it lies in the printer
// (orientation applied).
QSizeF TemplatePaperMm(const templates::PageSetup& setup);

// Prints the calibration sheet of template `templateCode` to `printerName` (empty: the
// template's printer), or into `file` when given.
void PrintCalibrationSheet(const QString& templateCode, const QString& printerName,
                           const FileOutput* file = nullptr);

// The calibration from the measurements: where the marked cross landed and the measured
// length of each ruler (nominal `rulersMm`), all in millimetres. The printer put paper
// position p at shift + p * stretch; the calibration returned moves and scales the page so
// that the printer's error is undone (scale 1 / stretch, offset -shift / stretch). The
// calibration window and `tovana-cli calibrate --measured` both take it from here.
templates::Calibration CalibrationFromMeasurements(double crossXMm, double crossYMm, double rulerXMm,
                                                   double rulerYMm, const QSizeF& rulersMm);

}  // namespace tovana::print
