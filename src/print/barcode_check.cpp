#include "print/barcode_check.h"

#include <zbar.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

#include "formula/evaluator.h"
#include "formula/value.h"
#include "print/barcode.h"
#include "print/element_painter.h"

namespace tovana::print {

namespace {

// zbar's C interface lives in a namespace of its own when compiled as C++.
using namespace zbar;

const QString kSample = QStringLiteral("123456789012");

struct ScannerDeleter {
    void operator()(zbar_image_scanner_t* s) const { zbar_image_scanner_destroy(s); }
};
struct ImageDeleter {
    void operator()(zbar_image_t* i) const { zbar_image_destroy(i); }
};

// The first symbol zbar finds in an 8-bit grey image, or nothing.
std::optional<QString> Decode(const QImage& grey) {
    std::unique_ptr<zbar_image_scanner_t, ScannerDeleter> scanner(zbar_image_scanner_create());
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar_image_t, ImageDeleter> image(zbar_image_create());
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), unsigned(grey.width()), unsigned(grey.height()));
    // zbar wants the rows packed; a QImage pads them to 32 bits.
    QByteArray packed;
    packed.reserve(qsizetype(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        packed.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    zbar_image_set_data(image.get(), packed.constData(), unsigned(packed.size()), nullptr);
    if (zbar_scan_image(scanner.get(), image.get()) <= 0)
        return std::nullopt;
    const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get());
    if (!symbol)
        return std::nullopt;
    return QString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
}

// The shortest run of dark pixels along row `y` between the columns `left` and `right`.
int NarrowestRun(const QImage& grey, int y, int left, int right, int shortest) {
    const uchar* row = grey.constScanLine(y);
    for (int x = left; x <= right;) {
        if (row[x] >= 128) {
            ++x;
            continue;
        }
        int e = x;
        while (e <= right && row[e] < 128)
            ++e;
        shortest = std::min(shortest, e - x);
        x = e;
    }
    return shortest;
}

}  // namespace

QString DescribeBarcode(const templates::Barcode& b) {
    const QString what = b.IsQrCode() ? QStringLiteral("二维码") : QStringLiteral("条形码");
    return b.fml.trimmed().isEmpty() ? what : QStringLiteral("%1“%2”").arg(what, b.fml.trimmed());
}

namespace {

class BlankItems : public formula::ItemResolver {
  public:
    QString GetItemValue(QStringView, QStringView) override { return QString(); }
};

}  // namespace

BarcodeScan ScanBarcode(const templates::Barcode& b, const QString& data, int dpi) {
    DeviceMapping map;
    map.scaleX = map.scaleY = double(dpi) / kDesignDpi;
    map.dpiX = map.dpiY = dpi;
    map.penWidth = std::max(1, dpi / 100);
    const int quiet = int(std::lround(dpi * 5 / 25.4));  // 5 mm of white all round
    map.originX = quiet - int(std::lround(b.left * map.scaleX));
    map.originY = quiet - int(std::lround(b.top * map.scaleY));
    const QRect box = map.Box(b.left, b.top, b.width, b.height);
    QImage sheet(box.width() + 2 * quiet, box.height() + 2 * quiet, QImage::Format_Grayscale8);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        ElementPainter::StartSheet(p, map);
        ElementPainter().DrawBarcode(p, map, b, data, ElementPainter::NoData::ShowsSample);
    }
    BarcodeScan scan;
    if (const auto text = Decode(sheet)) {
        scan.decoded = true;
        scan.text = *text;
    }
    // Linear bars all start at the top of the box: one row just below it crosses every bar
    // and none of the digits. A QR code is measured on every row.
    const int first = b.IsQrCode() ? 0 : std::min(sheet.height() - 1, box.top() + 3);
    const int last = b.IsQrCode() ? sheet.height() - 1 : first;
    int shortest = sheet.width();
    for (int y = first; y <= last; ++y)
        shortest = NarrowestRun(sheet, y, 0, sheet.width() - 1, shortest);
    scan.narrowestDots = shortest == sheet.width() ? 0 : shortest;
    return scan;
}

std::optional<QString> BarcodeScanProblem(const templates::Barcode& b, const QString& data, int dpi) {
    const QString what = DescribeBarcode(b);
    const bool blank = data.trimmed().isEmpty();
    if (!blank && !b.IsQrCode() &&
        !EncodeBarcode(data, {b.barCodeType, b.addCheckChar, b.showCode, b.tallGuardBars}))
        return QStringLiteral("%1：数据“%2”不能用%3条码表示，此条码将不打印。")
            .arg(what, data,
                 b.barCodeType == templates::kCode128 ? QStringLiteral("Code128")
                                                      : QStringLiteral("所选类型的"));
    const BarcodeScan scan = ScanBarcode(b, data, dpi);
    if (scan.narrowestDots < kMinimumBarDots)
        return QStringLiteral(
                   "%1：在%2dpi的打印机上最细的线条只有%3个打印点（至少需要%4个），请加宽条码框或缩短数据。")
            .arg(what)
            .arg(dpi)
            .arg(scan.narrowestDots)
            .arg(kMinimumBarDots);
    // zbar does not read Code 11; its bars are still measured above.
    if (b.barCodeType == templates::kCode11)
        return std::nullopt;
    if (!scan.decoded)
        return QStringLiteral("%1：在%2dpi的打印机上打印后无法被扫描识别，请加大条码框。").arg(what).arg(dpi);
    const QString expected = blank ? kSample : data;
    // Readers report EAN/UPC and optional check characters with the check digit appended.
    if (!scan.text.startsWith(expected) && !expected.startsWith(scan.text))
        return QStringLiteral("%1：扫描结果“%2”与数据“%3”不符。").arg(what, scan.text, expected);
    return std::nullopt;
}

QString DesignBarcodeData(const templates::Barcode& barcode) {
    QString data;
    try {
        BlankItems blank;
        const QString v = formula::EvalFormula(barcode.fml, QString(), nullptr, &blank);
        data = formula::IsText(v) ? formula::Unmark(v) : v;
    } catch (const std::exception&) {
        data.clear();  // a formula that fails without data: the sample code
    }
    return data.startsWith(u'#') ? QString() : data;
}

std::optional<QString> DesignBarcodeProblem(const templates::Barcode& barcode, int dpi) {
    return BarcodeScanProblem(barcode, DesignBarcodeData(barcode), dpi);
}

}  // namespace tovana::print
