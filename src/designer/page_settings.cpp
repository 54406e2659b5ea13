/*
 * Reads and writes a template's printer and paper settings as page-set values stored under a key
 * made from the template code. Reading passes a fallback text for each value and parses what comes
 * back. Writing puts all values in one transaction on the main connection, so the commit comes
 * only after every write has returned.
 */
#include "designer/page_settings.h"

#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "templates/template_model.h"

namespace tovana::designer {

PaperSettings ReadPaperSettings(const QString& templateCode) {
    const QString key = templates::PageSetKey(templateCode);
    auto read = [&key](const char* name, const char* fallback) {
        return storage::ReadPageSet(QString::fromLatin1(name), key, QString::fromLatin1(fallback));
    };
    PaperSettings p;
    // Trimming before toInt() keeps surrounding spaces from making the number 0; text that still
    // does not parse gives 0.
    p.paperWidth = read("PAPERWIDTH", "10").trimmed().toInt();
    p.paperLength = read("PAPERLENGTH", "10").trimmed().toInt();
    // Any other trimmed value, including an empty one, reads as portrait.
    p.orientation = read("ORIENTATION", "0").trimmed() == u"1" ? 1 : 0;
    // This value is not trimmed, so " T" reads as unticked.
    p.autoMargins = read("AUTOPAGEMGN", "T") == u"T";
    p.printerName = read("PRINTERNAME", "");
    return p;
}

void WritePaperSettings(const QString& templateCode, const PaperSettings& paper) {
    const QString key = templates::PageSetKey(templateCode);
    storage::Transaction tx(storage::MainConnection());
    storage::WritePageSet(QStringLiteral("PAPERWIDTH"), key, QString::number(paper.paperWidth));
    storage::WritePageSet(QStringLiteral("PAPERLENGTH"), key, QString::number(paper.paperLength));
    storage::WritePageSet(QStringLiteral("ORIENTATION"), key, QString::number(paper.orientation));
    if (paper.paperLength > 100 || paper.paperWidth > 100)
        storage::WritePageSet(QStringLiteral("PAPERSIZE"), key, QStringLiteral("256"));
    storage::WritePageSet(QStringLiteral("PRINTERNAME"), key, paper.printerName);
    storage::WritePageSet(QStringLiteral("AUTOPAGEMGN"), key,
                          paper.autoMargins ? QStringLiteral("T") : QStringLiteral("F"));
    // If a write throws, the commit is never reached.
    tx.commit();
}

}  // namespace tovana::designer
