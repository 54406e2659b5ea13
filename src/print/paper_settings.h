#pragma once
// The printer and paper settings stored with a template (pppgsets, key "VCH" + code).
#include <QPageLayout>
#include <QPageSize>
#include <QString>

namespace tovana::print {

struct PaperSettings {
    QString printerName;  // trimmed; empty: the system's default printer
    int paperCode = 256;  // the printer's paper code; 256 is a user-defined size
    int width = 0;        // 0.1 mm
    int length = 0;       // 0.1 mm
    bool landscape = false;

    // Paper code 256: the stored size, or A4 when either side is 10 mm or less; other codes:
    // the standard size of that code (A4 when the code is not known here).
    QPageSize PageSize() const;
    QPageLayout::Orientation Orientation() const {
        return landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    }
};

// Reads PRINTERNAME, PAPERSIZE (default "256"), PAPERWIDTH, PAPERLENGTH and ORIENTATION;
// a value that is empty or not an integer counts as 0.
PaperSettings ReadPaperSettings(const QString& pageSetKey);

}  // namespace tovana::print
