/*
 * Reads a template's printer and paper settings from the stored page-set parameters and maps the
 * paper code to a Qt page size. Every numeric field goes through IntSetting, so empty or
 * unreadable values become 0.
 */
#include "print/paper_settings.h"

#include <QSizeF>

#include "storage/parameters.h"

namespace tovana::print {

namespace {

int IntSetting(const QString& name, const QString& key, const QString& defaultValue) {
    bool ok = false;
    const int v = storage::ReadPageSet(name, key, defaultValue).trimmed().toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

QPageSize PaperSettings::PageSize() const {
    // Width and length are in tenths of a millimetre, so 2100 by 2970 becomes 210 by 297 mm.
    if (paperCode == 256) {
        if (width <= 100 || length <= 100)
            return QPageSize(QPageSize::A4);
        // ExactMatch keeps Qt from snapping the custom size to a nearby standard size.
        return QPageSize(QSizeF(width / 10.0, length / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    }
    switch (paperCode) {
        case 1:
            return QPageSize(QPageSize::Letter);
        case 5:
            return QPageSize(QPageSize::Legal);
        case 8:
            return QPageSize(QPageSize::A3);
        case 11:
            return QPageSize(QPageSize::A5);
        case 13:
            return QPageSize(QPageSize::B5);
        case 70:
            return QPageSize(QPageSize::A6);
        default:
            return QPageSize(QPageSize::A4);
    }
}

PaperSettings ReadPaperSettings(const QString& key) {
    PaperSettings s;
    s.printerName = storage::ReadPageSet(QStringLiteral("PRINTERNAME"), key, QString()).trimmed();
    s.paperCode = IntSetting(QStringLiteral("PAPERSIZE"), key, QStringLiteral("256"));
    s.length = IntSetting(QStringLiteral("PAPERLENGTH"), key, QString());
    s.width = IntSetting(QStringLiteral("PAPERWIDTH"), key, QString());
    // Any nonzero stored orientation counts as landscape.
    s.landscape = IntSetting(QStringLiteral("ORIENTATION"), key, QString()) != 0;
    return s;
}

}  // namespace tovana::print
