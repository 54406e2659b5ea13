#pragma once
// Whether a printed barcode will scan: the element is drawn alone at the printer's resolution
// exactly as a job draws it, then read back with libzbar, and its narrowest bar measured in
// printer dots. A thermal head of 203 dpi that gives a bar one dot wide prints it unevenly,
// so fewer than two dots counts as a problem even when the clean image still decodes.
#include <QString>

#include <optional>

#include "templates/template_model.h"

namespace tovana::print {

// The narrowest bar, in printer dots, that scans reliably.
inline constexpr int kMinimumBarDots = 2;

struct BarcodeScan {
    bool decoded = false;
    QString text;           // what the reader found
    int narrowestDots = 0;  // narrowest dark run across the bars (QR: across the modules)
};

// Draws `barcode` carrying `data` (blank: the sample code the designer shows) at `dpi` on a
// white sheet with a quiet zone around it, and reads it back.
BarcodeScan ScanBarcode(const templates::Barcode& barcode, const QString& data, int dpi);

// How the seller's messages name a barcode: 条形码 or 二维码 with its formula.
QString DescribeBarcode(const templates::Barcode& barcode);

// Why the barcode would not scan from a printer of `dpi`, in one Chinese sentence, or nothing
// when it scans. Blank data is checked as the sample code the designer shows; on paper such
// a barcode prints nothing, which the print job's check tells itself.
std::optional<QString> BarcodeScanProblem(const templates::Barcode& barcode, const QString& data, int dpi);

// What a barcode shows in the designer, without a bill: its formula with every data item
// blank, so a fixed text shows as it is; empty (the sample code) otherwise.
QString DesignBarcodeData(const templates::Barcode& barcode);

// The designer's check of the barcode with DesignBarcodeData.
std::optional<QString> DesignBarcodeProblem(const templates::Barcode& barcode, int dpi);

}  // namespace tovana::print
