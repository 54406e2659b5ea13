#pragma once
// A print template held in memory: page margins, paper and printer, copies per sheet and
// the positioned elements (text labels, data grids with their columns, barcodes, pictures)
// in canvas order, which is also the stacking order. Coordinates and sizes are design
// pixels (96 per inch) with the origin at the paper's top-left corner.
//
// Every element carries a runtime id: a number unique within its template that lets an
// editor name an element across changes. Ids are never stored; reading numbers the
// elements 1, 2, ... in canvas order.
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QRect>
#include <QString>

#include <variant>

namespace tovana::templates {

// The stored font of an element: name, colour (0x00BBGGRR, top byte 0x80 = system colour),
// signed height (negative: character height in design pixels) and style bits
// (1 bold, 2 italic, 4 underline, 8 strike-out).
struct FontSpec {
    QString name = QStringLiteral("宋体");
    int color = -2147483640;  // the window text colour
    int height = -12;         // 9 points at 96 per inch
    int style = 0;

    bool operator==(const FontSpec&) const = default;
};

// Horizontal alignment codes: 0 left, 1 right, 2 centre. Vertical: 0 top, 1 centre, 2 bottom.
struct TextLabel {
    int id = 0;
    int left = 0, top = 0, width = 65, height = 17;
    QString prefix, fml, suffix, pic;
    FontSpec font;
    bool autoSize = false;
    bool drawTop = false, drawLeft = false, drawBottom = false, drawRight = false;
    bool transparent = false;  // created opaque; every label read from the database is transparent
    int alignment = 0;
    int layout = 0;
    bool followGrid = false;

    bool operator==(const TextLabel&) const = default;
};

enum ColumnKind { kSingleTitle = 0, kDoubleTitle = 1, kGroupStart = 2, kGroupMember = 3 };

struct GridColumn {
    int clmFlag = kSingleTitle;
    QString auxCap;
    QString caption;
    int capAlign = 0;
    QString fml;
    QString pic;
    int align = 0;
    int width = 64;
    bool reqSum = false;

    bool operator==(const GridColumn&) const = default;
};

struct DataGrid {
    int id = 0;
    QString name;
    int left = 0, top = 0;
    int titleRowHeight = 16;
    int bodyRowHeight = 16;
    int bodyRowCount = 5;  // 0: as many as fit ("自动")
    int columnsCount = 1;  // column sets printed side by side
    bool printGridLine = false;
    FontSpec font;       // body cells
    FontSpec titleFont;  // header cells
    QList<GridColumn> columns;

    // 2 when any column has an upper caption, else 1.
    int HeaderRows() const;
    // Sum of all column widths.
    int ColumnWidthSum() const;
    // Sum of the column widths + 1, or 120 without width.
    int Width() const;
    // Header height plus the body rows.
    int Height() const;

    bool operator==(const DataGrid&) const = default;
};

// Barcode symbologies by the stored FType index.
enum BarcodeType {
    kUpcA = 0,
    kUpcE = 1,
    kEan8 = 2,
    kEan13 = 3,
    kInterleaved2of5 = 4,
    kCodabar = 5,
    kCode11 = 6,
    kCode39 = 7,
    kCode93 = 8,
    kCode128 = 9,
    // A two-dimensional QR code. It has no FType: it is stored under its own row kind
    // ("QR01_"), which readers that know only the linear symbologies skip.
    kQrCode = 10
};

// Error-correction levels of a QR code (the share of the symbol that may be lost).
enum QrLevel { kQrLevelL = 1, kQrLevelM = 2, kQrLevelQ = 3, kQrLevelH = 4 };

// The stored letter of a QR level ("L", "M", "Q", "H"), and back; an unknown letter reads as M.
QString QrLevelLetter(int level);
int QrLevelFromLetter(const QString& letter);

struct Barcode {
    int id = 0;
    int left = 0, top = 0, width = 150, height = 50;
    QString fml;
    FontSpec font;
    // Defaults of a barcode created new or read without its options row.
    int barCodeType = kCode128;
    bool addCheckChar = false;
    bool showCode = true;
    bool tallGuardBars = false;
    int qrLevel = kQrLevelM;  // QR codes only

    bool IsQrCode() const { return barCodeType == kQrCode; }
    bool operator==(const Barcode&) const = default;
};

struct Picture {
    int id = 0;
    int left = 0, top = 0, width = 100, height = 100;
    QString fileName;  // full path of the picture file
    bool transparent = false;
    bool autoSize = false;
    QImage image;  // loaded when read

    bool operator==(const Picture&) const = default;
};

using Element = std::variant<TextLabel, DataGrid, Barcode, Picture>;

// The runtime id of an element, and setting it.
int ElementId(const Element& element);
void SetElementId(Element& element, int id);
// The element's rectangle in design pixels (a grid's size is derived from its rows and columns).
QRect ElementBounds(const Element& element);
// The font of a label or barcode; null for a grid or picture, which have none of their own.
FontSpec* ElementFont(Element& element);
const FontSpec* ElementFont(const Element& element);

// What a print job does with a template: 1 preview, 2 print, 3 design.
enum class FormMode { Preview = 1, Print = 2, Design = 3 };

// The printer and paper of a template (its settings in pppgsets under "VCH" + code).
struct PageSetup {
    QString printerName;  // trimmed; empty: the system's default printer
    int paperCode = 256;  // the printer's paper code; 256 is a user-defined size
    int paperWidth = 0;   // 0.1 mm; 0 when not stored
    int paperLength = 0;  // 0.1 mm
    bool landscape = false;
    bool autoPageMargin = true;  // top and left margins from the printer's unprintable area

    // Paper code 256: the stored size, or A4 when either side is 10 mm or less; other codes:
    // the standard size of that code (A4 when the code is not known here).
    QPageSize PageSize() const;
    QPageLayout::Orientation Orientation() const {
        return landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    }
    bool operator==(const PageSetup&) const = default;
};

// The correction one printer needs for a template's page, per direction: prints to that
// printer put paper position p (millimetres from the paper's corner) at
// offset + p * scale / 100, so that the printer's own shift and stretch are cancelled.
struct Calibration {
    double offsetXMm = 0, offsetYMm = 0;
    double scaleXPercent = 100, scaleYPercent = 100;

    bool operator==(const Calibration&) const = default;
};

struct Template {
    QString code;   // upper-cased template code
    QString title;  // the page row's FCaption when set, else empty
    // Margins in millimetres with four decimals.
    double leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
    int copiesPerPage = 1;
    bool prePrinted = false;
    QString backgroundImage;
    PageSetup pageSetup;
    QList<Element> elements;

    // The first data grid, or null.
    const DataGrid* FirstGrid() const;
    DataGrid* FirstGrid();
    // The position of the element with this id in `elements`, or -1.
    qsizetype IndexOfId(int id) const;
    // An id that no element of the template bears yet.
    int NextElementId() const;

    bool operator==(const Template&) const = default;
};

// The page-settings key of a template code: "VCH" + code.
QString PageSetKey(const QString& templateCode);

// Template codes of the two families.
QString ExpressTemplateCode(qint64 epfListId);  // "express_sign_user_" + id
QString ShipBillTemplateCode();                 // "shipbill_sign_user_00"

// Rounds to four decimals, half away from zero.
double RoundTo4(double value);

}  // namespace tovana::templates
