#pragma once
// Reading a template from its rows in ppvchfmt / ppvchfmt_BarCode / pppgsets, and the
// designer's save, on the main connection.
#include <QString>

#include <optional>

#include "templates/template_model.h"

namespace tovana::templates {

// Reads the template of `code` (case does not matter) with its page setup. Rows whose kind
// is not known are ignored, a grid column without its grid is dropped, a picture whose file
// is missing is dropped. The elements come in the order of their rows, and get the ids 1,
// 2, ... Raises AppError for a picture file that cannot be decoded, a grid name that is not
// an identifier or that two grids share, and database errors.
Template ReadTemplate(const QString& code);

// The printer and paper stored under the page-settings key: PRINTERNAME, PAPERSIZE (default
// "256"), PAPERWIDTH, PAPERLENGTH, ORIENTATION (a value that is empty or not an integer
// counts as 0) and AUTOPAGEMGN (default "T").
PageSetup ReadPageSetup(const QString& code);

// Writes the printer and paper under the page-settings key, in one transaction: PAPERWIDTH,
// PAPERLENGTH, ORIENTATION ("0" portrait, "1" landscape), PAPERSIZE = "256" when either side
// exceeds 100 (otherwise PAPERSIZE is left alone), PRINTERNAME and AUTOPAGEMGN ("T"/"F").
// These settings live outside the template's rows: the designer writes them as soon as they
// change, and saving the layout does not touch them.
void WritePageSetup(const QString& code, const PageSetup& setup);

// The calibration of template `code` on printer `printerName`, stored in pppgsets under the
// template's page-settings key with the setting name "CALIB:" + the printer's name (a longer
// name is replaced by its hash), as "offsetX;offsetY;scaleX;scaleY". Readers that look up
// only their own setting names pass these rows by. Nothing when none is stored or the
// stored text is not four numbers in range.
std::optional<Calibration> ReadCalibration(const QString& code, const QString& printerName);
// Stores it; refuses offsets beyond ±50 mm and scales outside 80–120 % with a Chinese message.
void WriteCalibration(const QString& code, const QString& printerName, const Calibration& calibration);
void ClearCalibration(const QString& code, const QString& printerName);

// Stores margins that a print job took from the printer's unprintable area into the page
// row of `code` (millimetres; a missing value leaves that margin alone).
void StoreAutomaticMargins(const QString& code, std::optional<double> topMm, std::optional<double> leftMm);

// Checks the template (ValidateTemplate), then writes it under its code in one transaction: every row but the
// page row is replaced, the page row is inserted or updated in place (its id and FCaption kept), one row per
// element in canvas order, the barcode option rows, and BACKGROUNDIMAGE. On any error nothing is changed and
// the error is raised.
void SaveTemplate(const Template& tpl);

// The path of a background picture named by BACKGROUNDIMAGE inside the images folder;
// empty when the name is blank or is not a plain file name (a name with a folder part
// never leaves the images folder).
QString BackgroundImagePath(const QString& imagesFolder, const QString& name);

}  // namespace tovana::templates
