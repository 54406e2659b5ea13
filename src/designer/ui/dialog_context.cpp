/*
 * Helpers shared by the designer's property dialogs. They split a template's ";"-separated item
 * lists, collect the names used for checking formulas and for the picker, build the standard
 * OK/cancel pair, and convert between design pixels and 0.1 mm. A dialog converts with
 * PixelsToTenthMm when it opens and with TenthMmToPixels when it is confirmed.
 */
#include "designer/ui/dialog_context.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include <cmath>

#include "print/data_items.h"

namespace tovana::designer::ui {

DataItems DataItems::FromLists(const QString& headerItems, const QString& detailItems) {
    // split keeps empty parts, so "a;;b" gives three entries and an empty list gives one empty
    // entry; PickerEntries drops these blanks later.
    return {headerItems.split(u';'), detailItems.split(u';')};
}

QStringList KnownItems(const DataItems& items) {
    QStringList names = print::AllSystemItemNames();
    // The system names come first, then header, then detail; duplicates are kept.
    names << PickerEntries(items.headerItems) << PickerEntries(items.detailItems);
    return names;
}

QStringList PickerEntries(const QStringList& entries) {
    QStringList names;
    for (const QString& entry : entries) {
        // The text before the first "=": "合计=SUM" gives "合计", and an entry without "=" is kept
        // whole.
        const QString name = entry.section(u'=', 0, 0).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QDialogButtonBox* OkCancelButtons(QDialog* dialog, const QString& okText) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(okText, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

double PixelsToTenthMm(int pixels, double dpi) {
    // 254 tenths of a millimetre per inch: 100 px at 96 dpi gives 264.58.
    return pixels * 254.0 / dpi;
}

int TenthMmToPixels(double tenthMm, double dpi) {
    // 264.58 at 96 dpi gives 99.99…, which rounds to 100; exact halves round away from zero.
    return static_cast<int>(std::lround(tenthMm * dpi / 254.0));
}

}  // namespace tovana::designer::ui
