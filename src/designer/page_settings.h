#pragma once
// The printer and paper settings of a template as the designer's page setup shows and writes
// them. They are written at once when the page setup is confirmed, outside the template's
// save, and stay even when the layout is never saved.
#include <QString>

namespace tovana::designer {

struct PaperSettings {
    QString printerName;  // empty: the system's default printer
    int paperWidth = 10;  // 0.1 mm
    int paperLength = 10;
    int orientation = 0;  // 0 portrait, 1 landscape
    bool autoMargins = true;
};

// PAPERWIDTH and PAPERLENGTH (default "10"), ORIENTATION ("0"), AUTOPAGEMGN ("T": ticked only
// when exactly "T") and PRINTERNAME of the template.
PaperSettings ReadPaperSettings(const QString& templateCode);
// Writes PAPERWIDTH, PAPERLENGTH, ORIENTATION, PAPERSIZE = "256" when either side exceeds 100
// (otherwise PAPERSIZE is left alone), PRINTERNAME and AUTOPAGEMGN, in one transaction.
void WritePaperSettings(const QString& templateCode, const PaperSettings& paper);

}  // namespace tovana::designer
