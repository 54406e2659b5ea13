#pragma once
// What every property dialog of the designer is given besides the element it edits: the
// data items its pickers offer and the designer's resolution for the length fields.
//
// Lengths are shown in 0.1 mm: value = pixels x 254 / resolution when a dialog opens,
// pixels = value x resolution / 254 rounded to the nearest integer when it is confirmed,
// horizontal measures with the horizontal resolution and vertical ones with the vertical.
#include <QString>
#include <QStringList>

class QDialog;
class QDialogButtonBox;

namespace tovana::designer::ui {

// The names a template's formulas can use, as the data item picker offers them.
struct DataItems {
    QStringList headerItems;  // names of the bill's header data items (主项数据)
    QStringList detailItems;  // display labels of the goods-line fields (明细数据)

    // From the ";"-separated lists a template carries.
    static DataItems FromLists(const QString& headerItems, const QString& detailItems);
};

// Every name a print job answers: the system variables, "软件使用单位", the header and the
// detail items. Used to check formulas.
QStringList KnownItems(const DataItems& items);
// A list as the picker shows it: each entry cut at its first "=", trimmed, blanks left out.
QStringList PickerEntries(const QStringList& entries);

struct DialogContext {
    DataItems items;
    double dpiX = 96.0;  // the designer's horizontal resolution (pixels per inch)
    double dpiY = 96.0;
};

// The OK ("确定", or `okText`) and cancel ("取消") buttons of a dialog, named btnOK and
// btnCancel, wired to its accept() and reject().
QDialogButtonBox* OkCancelButtons(QDialog* dialog, const QString& okText = QStringLiteral("确定"));

// Design pixels to 0.1 mm and back.
double PixelsToTenthMm(int pixels, double dpi);
int TenthMmToPixels(double tenthMm, double dpi);

}  // namespace tovana::designer::ui
