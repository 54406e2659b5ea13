/*
 * Reads and writes print templates kept as PPVCHFMT rows: one page row (FFlag "0"), grids ("1"),
 * grid columns ("2" plus the padded column index), labels ("3"), barcodes ("L01_" or "QR01_" plus
 * the canvas index) and pictures ("IMG01_"). Linear-barcode options sit in PPVCHFMT_BarCode, and
 * printer, paper, background and calibration settings sit in page settings under PageSetKey.
 * ReadTemplate builds elements in flag order, then sorts them by row id to restore canvas order
 * and numbers them. SaveTemplate validates, replaces every row but the page row in one
 * transaction, and writes elements through RowWriter. Margins are stored as millimetres times
 * 1,000,000 and rounded back to four decimals on reading.
 */
#include "templates/template_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>

#include "common/errors.h"
#include "common/text_utils.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "templates/template_validation.h"

namespace tovana::templates {

namespace {

// Reads a column by name as text; a column the record lacks reads as an invalid QVariant and so as
// an empty string.
QString Text(const QSqlRecord& q, const char* column) {
    return q.value(QString::fromLatin1(column)).toString();
}

// Text that is not an integer, and a missing column, read as 0.
int Int(const QSqlRecord& q, const char* column) {
    return q.value(QString::fromLatin1(column)).toInt();
}

bool Flag(const QSqlRecord& q, const char* column) {
    return FlagIsTrue(Text(q, column));
}

// `title` picks the FTtl* header-font columns instead of the body-font ones. The style is masked
// to its low four bits, so only bold, italic, underline and strike-out survive: a stored 0x13
// reads as 3.
FontSpec ReadFont(const QSqlRecord& q, bool title) {
    FontSpec f;
    f.name = Text(q, title ? "FTtlFntName" : "FFntName").trimmed();
    f.color = Int(q, title ? "FTtlFntColor" : "FFntColor");
    f.height = Int(q, title ? "FTtlFntHeight" : "FFntHeight");
    f.style = Int(q, title ? "FTtlFntStyle" : "FFntStyle") & 0x0F;
    return f;
}

// Removes every space, not only the ends: " grid 1 " gives "GRID1". Column rows are matched to
// their grid by this form of FCtrlName.
QString NoSpacesUpper(const QString& text) {
    QString s = text.toUpper();
    s.remove(u' ');
    return s;
}

// Empty texts are stored as '' (never NULL), as the column defaults are.
void Run(const QString& sql, QVariantList values) {
    // Only QString values are touched; numbers and other types are bound as given.
    for (QVariant& v : values)
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            v = QStringLiteral("");
    storage::RunParamSql(sql, values);
}

// The element rows of one save: each statement text is prepared once and run for every row
// that uses it (a layout of a few hundred labels runs one insert a few hundred times).
class RowWriter {
  public:
    // Statements are keyed by their exact SQL text. The first run of a text prepares it on the
    // main connection, and later runs reuse that statement with new values.
    void run(const QString& sql, QVariantList values) {
        for (QVariant& v : values)
            if (v.typeId() == QMetaType::QString && v.toString().isNull())
                v = QStringLiteral("");
        auto it = statements_.find(sql);
        if (it == statements_.end())
            it = statements_
                     .emplace(sql,
                              std::make_unique<storage::PreparedStatement>(storage::MainConnection(), sql))
                     .first;
        it->second->run(values);
    }
    // Lets the statements go (before the commit).
    void release() { statements_.clear(); }

  private:
    // Owns the prepared statements until release() or destruction; a text that differs by even one
    // space gets a statement of its own.
    std::map<QString, std::unique_ptr<storage::PreparedStatement>> statements_;
};

// llround rounds half away from zero: 12.3456 mm is stored as 12345600, and reading divides by
// 1,000,000 to give 12.3456 again.
qint64 MarginToStored(double millimetres) {
    return std::llround(millimetres * 1000000.0);
}

}  // namespace

Template ReadTemplate(const QString& code) {
    Template tpl;
    // Upper-cased once, so the row select, the options select and PageSetKey all use the same
    // code.
    tpl.code = code.toUpper();
    // These values stay in place when there is no page row; the margins then stay 0.
    tpl.copiesPerPage = 1;
    tpl.prePrinted = false;

    // Ordered by flag: the page row, grids, grid columns by index, labels, pictures,
    // barcodes; rows of one flag in the order they were written. Grids thus exist before
    // their columns; the elements are put back into the order of their rows afterwards,
    // which is the canvas (stacking) order the save wrote them in.
    QList<qint64> rowIds;  // of each element
    // Both selects are read whole before the rows are looked at: nothing else runs on the
    // connection while a result is still being handed over.
    const QList<QSqlRecord> rows = storage::SelectAll(
        storage::MainConnection(), QStringLiteral("select * from PPVCHFMT where FCODE=? order by FFLAG, id"),
        {tpl.code});
    // The options of the linear barcodes, by their element row's flag.
    QHash<QString, QSqlRecord> barcodeOptions;
    // Keyed by the upper-cased FFlag as stored, spaces included. With two option rows for one
    // flag, QHash::insert keeps the last one read.
    for (const QSqlRecord& o :
         storage::SelectAll(storage::MainConnection(),
                            QStringLiteral("select * from PPVCHFMT_BarCode where FCode=?"), {tpl.code}))
        barcodeOptions.insert(o.value(QStringLiteral("FFlag")).toString().toUpper(), o);
    for (const QSqlRecord& q : rows) {
        const QString storedFlag = Text(q, "FFlag");
        // The trimmed flag decides the row kind. The untrimmed storedFlag is kept so the options
        // lookup below uses the same text as the option row.
        const QString flag = storedFlag.trimmed();
        // FLeft, FTop, FWidth and FHeight of the page row hold the left, top, right and bottom
        // margins: 10500000 reads as 10.5 mm. A stored copy count of 0 or less reads as 1, and
        // FTransParent is not read, so prePrinted stays false.
        if (flag == u"0") {
            const QString caption = Text(q, "FCaption").trimmed();
            if (!caption.isEmpty())
                tpl.title = caption;
            tpl.leftMargin = RoundTo4(q.value(QStringLiteral("FLeft")).toDouble() / 1000000.0);
            tpl.topMargin = RoundTo4(q.value(QStringLiteral("FTop")).toDouble() / 1000000.0);
            tpl.rightMargin = RoundTo4(q.value(QStringLiteral("FWidth")).toDouble() / 1000000.0);
            tpl.bottomMargin = RoundTo4(q.value(QStringLiteral("FHeight")).toDouble() / 1000000.0);
            tpl.copiesPerPage = std::max(1, Int(q, "FBodyRowCount"));
            tpl.prePrinted = false;
        } else if (flag == u"1") {
            // Grid rows sort before column rows, so every grid exists before its columns are
            // looked up. A name that matches an earlier grid in any case raises an AppError.
            DataGrid g;
            g.name = Text(q, "FCtrlName").trimmed();
            if (!IsValidGridName(g.name))
                throw AppError(QStringLiteral("“%1”不是有效的组件名称。").arg(g.name));
            for (const Element& e : tpl.elements)
                if (const auto* other = std::get_if<DataGrid>(&e);
                    other && other->name.compare(g.name, Qt::CaseInsensitive) == 0)
                    throw AppError(QStringLiteral("已经存在名为“%1”的组件。").arg(g.name));
            g.left = Int(q, "FLeft");
            g.top = Int(q, "FTop");
            // Grid rows reuse the generic columns: FWidth holds the title row height, FHeight the
            // body row height, and FCapAlign the column-set count. Only an exact "T" in FLineTop
            // turns grid lines on.
            g.titleRowHeight = Int(q, "FWidth");
            g.bodyRowHeight = Int(q, "FHeight");
            g.bodyRowCount = Int(q, "FBodyRowCount");
            g.font = ReadFont(q, false);
            g.titleFont = ReadFont(q, true);
            g.printGridLine = Text(q, "FLineTop") == u"T";
            g.columnsCount = Int(q, "FCapAlign");
            tpl.elements.append(g);
            // rowIds runs parallel to tpl.elements: entry i is the row id of element i. Every
            // append of an element must add its id here, or the reordering below pairs the wrong
            // ids.
            rowIds.append(q.value(QStringLiteral("id")).toLongLong());
        } else if (flag.startsWith(u'2')) {
            const QString owner = NoSpacesUpper(Text(q, "FCtrlName"));
            DataGrid* grid = nullptr;
            for (Element& e : tpl.elements)
                if (auto* g = std::get_if<DataGrid>(&e); g && g->name.toUpper() == owner) {
                    grid = g;
                    break;
                }
            // A column whose FCtrlName names no grid read so far is dropped without an error.
            if (!grid)
                continue;
            GridColumn c;
            // Each code is passed through Clamp with the bounds of its kind: 0–3 for ColumnKind
            // and 0–2 for the alignments. The width is taken as stored.
            c.clmFlag = Clamp(Int(q, "FClmFlag"), 0, 3);
            c.auxCap = Text(q, "FAuxCap").trimmed();
            c.caption = Text(q, "FCaption");
            c.capAlign = Clamp(Int(q, "FCapAlign"), 0, 2);
            c.fml = Text(q, "FFml");
            c.pic = Text(q, "FPic");
            c.align = Clamp(Int(q, "FAlign"), 0, 2);
            c.width = Int(q, "FWidth");
            c.reqSum = Flag(q, "FReqSum");
            grid->columns.append(c);
        } else if (flag == u"3") {
            TextLabel l;
            l.prefix = Text(q, "FCaption");
            l.fml = Text(q, "FFml");
            l.suffix = Text(q, "FSuffix");
            l.pic = Text(q, "FPic");
            l.font = ReadFont(q, false);
            l.autoSize = Flag(q, "FAutoSize");
            l.drawTop = Flag(q, "FLineTop");
            l.drawLeft = Flag(q, "FLineLeft");
            l.drawBottom = Flag(q, "FLineBot");
            l.drawRight = Flag(q, "FLineRht");
            l.followGrid = Flag(q, "FollowGrid");
            // FTransParent, which the save writes for labels, is not read here.
            l.transparent = true;
            l.alignment = Clamp(Int(q, "FAlign"), 0, 2);
            l.layout = Clamp(Int(q, "FLayout"), 0, 2);
            l.left = Int(q, "FLeft");
            l.top = Int(q, "FTop");
            l.width = Int(q, "FWidth");
            l.height = Int(q, "FHeight");
            tpl.elements.append(l);
            rowIds.append(q.value(QStringLiteral("id")).toLongLong());
        } else if (flag.left(4) == u"L01_" || flag.left(5) == u"QR01_") {
            // A linear barcode and a QR code share the row's columns; a QR code's level is in
            // FPic, a linear barcode's options in its PPVCHFMT_BarCode row.
            Barcode b;
            b.fml = Text(q, "FFml");
            b.font = ReadFont(q, false);
            b.left = Int(q, "FLeft");
            b.top = Int(q, "FTop");
            b.width = Int(q, "FWidth");
            b.height = Int(q, "FHeight");
            // QR rows carry their level letter in FPic and have no options row.
            if (flag.left(5) == u"QR01_") {
                b.barCodeType = kQrCode;
                b.qrLevel = QrLevelFromLetter(Text(q, "FPic"));
            } else if (const auto it = barcodeOptions.constFind(storedFlag.toUpper());
                       it != barcodeOptions.constEnd()) {
                const QSqlRecord& o = *it;
                b.barCodeType = Clamp(o.value(QStringLiteral("FType")).toString().trimmed().toInt(), 0, 9);
                b.showCode = FlagIsTrue(o.value(QStringLiteral("showCode")).toString());
                b.addCheckChar = FlagIsTrue(o.value(QStringLiteral("checkChar")).toString());
                b.tallGuardBars = FlagIsTrue(o.value(QStringLiteral("tallGuardBars")).toString());
            }
            tpl.elements.append(b);
            rowIds.append(q.value(QStringLiteral("id")).toLongLong());
        } else if (flag.left(6) == u"IMG01_") {
            // The path is tested trimmed, but fileName keeps the stored text. A file that is
            // missing now drops the picture; a file that exists but cannot be decoded raises an
            // AppError.
            const QString file = Text(q, "FFml");
            const QFileInfo info(file.trimmed());
            if (file.trimmed().isEmpty() || !info.isFile())
                continue;
            Picture p;
            p.fileName = file;
            p.transparent = Flag(q, "FTransParent");
            p.autoSize = Flag(q, "FAutoSize");
            QImageReader reader(info.filePath());
            p.image = reader.read();
            if (p.image.isNull())
                throw AppError(
                    QStringLiteral("无法读取图片文件“%1”：%2").arg(info.filePath(), reader.errorString()));
            p.left = Int(q, "FLeft");
            p.top = Int(q, "FTop");
            p.width = Int(q, "FWidth");
            p.height = Int(q, "FHeight");
            tpl.elements.append(p);
            rowIds.append(q.value(QStringLiteral("id")).toLongLong());
        }
    }

    // Sorts element indices by row id. The save writes a label (id 10), a grid (id 11), its
    // columns (12, 13) and a barcode (id 14). Flag order reads grid, label, barcode, so rowIds is
    // [11, 10, 14], and the sort gives [1, 0, 2]: label, grid, barcode, the canvas order.
    QList<qsizetype> order(tpl.elements.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&rowIds](qsizetype a, qsizetype b) { return rowIds[a] < rowIds[b]; });
    QList<Element> elements;
    elements.reserve(order.size());
    for (qsizetype i : order) {
        // The moved-from entries of tpl.elements are discarded when the list is replaced below.
        Element e = std::move(tpl.elements[i]);
        std::visit(
            [](auto& el) {
                // Every element kind has left and top; a negative position is raised to 0.
                el.left = std::max(0, el.left);
                el.top = std::max(0, el.top);
            },
            e);
        // Ids follow the final order: the first element gets 1, the next 2, and so on.
        SetElementId(e, int(elements.size()) + 1);
        elements.append(std::move(e));
    }
    tpl.elements = std::move(elements);

    // The background name is trimmed, and it is empty when nothing is stored.
    tpl.backgroundImage =
        storage::ReadPageSet(QStringLiteral("BACKGROUNDIMAGE"), PageSetKey(tpl.code), QString()).trimmed();
    tpl.pageSetup = ReadPageSetup(tpl.code);
    return tpl;
}

PageSetup ReadPageSetup(const QString& code) {
    const QString key = PageSetKey(code.toUpper());
    // Reads a setting as an integer after trimming; text that is not an integer gives 0. PAPERSIZE
    // therefore falls back to 256 only through the default passed for an absent setting.
    auto number = [&key](const char* name, const QString& defaultValue) {
        bool ok = false;
        const int v = storage::ReadPageSet(QString::fromLatin1(name), key, defaultValue).trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    PageSetup s;
    s.printerName = storage::ReadPageSet(QStringLiteral("PRINTERNAME"), key, QString()).trimmed();
    s.paperCode = number("PAPERSIZE", QStringLiteral("256"));
    s.paperLength = number("PAPERLENGTH", QString());
    s.paperWidth = number("PAPERWIDTH", QString());
    s.landscape = number("ORIENTATION", QString()) != 0;
    // Compared untrimmed and case-sensitively: only "T" means automatic margins, and any other
    // stored text means false.
    s.autoPageMargin = storage::ReadPageSet(QStringLiteral("AUTOPAGEMGN"), key, QStringLiteral("T")) == u"T";
    return s;
}

void WritePageSetup(const QString& code, const PageSetup& setup) {
    const QString key = PageSetKey(code.toUpper());
    // All six settings are committed together at the end.
    storage::Transaction tx(storage::MainConnection());
    storage::WritePageSet(QStringLiteral("PAPERWIDTH"), key, QString::number(setup.paperWidth));
    storage::WritePageSet(QStringLiteral("PAPERLENGTH"), key, QString::number(setup.paperLength));
    storage::WritePageSet(QStringLiteral("ORIENTATION"), key,
                          setup.landscape ? QStringLiteral("1") : QStringLiteral("0"));
    // Paper sizes are in 0.1 mm, so this means a side longer than 10 mm. For 2100 by 2970,
    // PAPERSIZE becomes 256; for 0 by 0, the stored paper code is kept.
    if (setup.paperLength > 100 || setup.paperWidth > 100)
        storage::WritePageSet(QStringLiteral("PAPERSIZE"), key, QStringLiteral("256"));
    storage::WritePageSet(QStringLiteral("PRINTERNAME"), key, setup.printerName);
    storage::WritePageSet(QStringLiteral("AUTOPAGEMGN"), key,
                          setup.autoPageMargin ? QStringLiteral("T") : QStringLiteral("F"));
    tx.commit();
}

namespace {

// A setting name of up to 50 characters takes the trimmed printer name as it is, which allows 44
// characters after "CALIB:". A longer name becomes "CALIB:#" plus the 40 hex digits of the SHA-1
// of the name in UTF-8, 47 characters in all.
QString CalibrationName(const QString& printerName) {
    const QString name = QStringLiteral("CALIB:") + printerName.trimmed();
    if (name.size() <= 50)
        return name;
    return QStringLiteral("CALIB:#") +
           QString::fromLatin1(
               QCryptographicHash::hash(printerName.trimmed().toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The bounds are inclusive, and NaN or infinity fails: a scale of 120 passes, while 120.001 fails.
bool CalibrationInRange(const Calibration& c) {
    auto within = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    return within(c.offsetXMm, -50, 50) && within(c.offsetYMm, -50, 50) && within(c.scaleXPercent, 80, 120) &&
           within(c.scaleYPercent, 80, 120);
}

}  // namespace

std::optional<Calibration> ReadCalibration(const QString& code, const QString& printerName) {
    // With no printer name there is nothing to key the setting on.
    if (printerName.trimmed().isEmpty())
        return std::nullopt;
    // "1.50;-0.25;100.000;99.500" gives offsets 1.5 and -0.25 mm and scales 100 and 99.5 %. An
    // empty or missing setting splits into a single part and reads as no calibration.
    const QStringList parts =
        storage::ReadPageSet(CalibrationName(printerName), PageSetKey(code.toUpper()), QString()).split(u';');
    if (parts.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    const Calibration c{v[0], v[1], v[2], v[3]};
    return CalibrationInRange(c) ? std::optional<Calibration>(c) : std::nullopt;
}

void WriteCalibration(const QString& code, const QString& printerName, const Calibration& c) {
    if (printerName.trimmed().isEmpty())
        throw AppError(QStringLiteral("请先选择要校准的打印机！"));
    if (!CalibrationInRange(c))
        throw AppError(QStringLiteral("校准值超出范围：偏移须在-50至50毫米之间，比例须在80%至120%之间。"));
    // Offsets are kept to two decimals and scales to three: an offset of 1.234 is stored as
    // "1.23".
    const QString value = QStringLiteral("%1;%2;%3;%4")
                              .arg(c.offsetXMm, 0, 'f', 2)
                              .arg(c.offsetYMm, 0, 'f', 2)
                              .arg(c.scaleXPercent, 0, 'f', 3)
                              .arg(c.scaleYPercent, 0, 'f', 3);
    storage::PutPageSet(CalibrationName(printerName), PageSetKey(code.toUpper()), value);
}

void ClearCalibration(const QString& code, const QString& printerName) {
    // The stored value becomes empty, which ReadCalibration splits into one part and so reads as
    // no calibration.
    storage::PutPageSet(CalibrationName(printerName), PageSetKey(code.toUpper()), QString());
}

// Builds the SET list only from the values given. With only top = 4.2, it runs "update ppvchfmt
// set FTop=? where FCode=? and FFlag=?" with 4200000, the code and "0". The code is used as given,
// not upper-cased.
void StoreAutomaticMargins(const QString& code, std::optional<double> topMm, std::optional<double> leftMm) {
    QStringList sets;
    QVariantList values;
    if (topMm) {
        sets << QStringLiteral("FTop=?");
        values << MarginToStored(*topMm);
    }
    if (leftMm) {
        sets << QStringLiteral("FLeft=?");
        values << MarginToStored(*leftMm);
    }
    // With neither margin given, no statement runs.
    if (sets.isEmpty())
        return;
    values << code << QStringLiteral("0");
    storage::RunParamSqlTimed(QStringLiteral("update ppvchfmt set ") + sets.join(u',') +
                                  QStringLiteral(" where FCode=? and FFlag=?"),
                              values);
}

void SaveTemplate(const Template& tpl) {
    // Validation runs before the transaction opens, so a template that fails it writes nothing.
    ValidateTemplate(tpl);
    const QString code = tpl.code;
    storage::Transaction tx(storage::MainConnection());
    // Every element row and every barcode option row of the code goes; the page row stays, and
    // with it its id and FCaption.
    Run(QStringLiteral("delete from PPVCHFMT where FCode=? and (not FFlag=?)"), {code, QStringLiteral("0")});
    Run(QStringLiteral("delete from PPVCHFMT_BarCode where FCode=?"), {code});
    // After the deletes, any row left for the code is a page row, so one row is enough to choose
    // between update and insert.
    const bool hasPageRow = !storage::SqlIsEmpty(
        QStringLiteral("Select FCode,FFlag From PPVCHFMT Where FCODE=? limit 1"), {code});
    // The order matches the insert's columns after FCode and the update's SET list. The code is
    // prepended for the insert and appended for the update's WHERE clause.
    const QVariantList page = {QStringLiteral("0"),
                               MarginToStored(tpl.leftMargin),
                               MarginToStored(tpl.topMargin),
                               MarginToStored(tpl.rightMargin),
                               MarginToStored(tpl.bottomMargin),
                               tpl.copiesPerPage,
                               BoolLetter(tpl.prePrinted)};
    if (!hasPageRow) {
        Run(QStringLiteral("insert into PPVCHFMT(FCode,FFlag,FLeft,FTop,FWidth,FHeight,"
                           "FBodyRowCount,FTransParent)values(?,?,?,?,?,?,?,?)"),
            QVariantList{code} + page);
    } else {
        // The update has no FFlag filter; after the delete, only page rows match.
        Run(QStringLiteral("update PPVCHFMT set FFlag=?,FLeft=?,FTop=?,FWidth=?,FHeight=?,"
                           "FBodyRowCount=?,FTransParent=? where FCode=?"),
            page + QVariantList{code});
    }

    RowWriter rows;
    // n is the canvas index; barcodes put it into their flag.
    for (qsizetype n = 0; n < tpl.elements.size(); ++n) {
        const Element& e = tpl.elements[n];
        if (const auto* l = std::get_if<TextLabel>(&e)) {
            rows.run(QStringLiteral(
                         "INSERT INTO PPVCHFMT(FCode,FFlag,FCaption,FFml,FPic,FSuffix,FFntName,"
                         "FFntColor,FFntHeight,FFntStyle,FAutoSize,FLineTop,FLineLeft,"
                         "FLineBot,FLineRht,FTransParent,FAlign,FLayout,FLeft,FTop,FWidth,FHeight,FollowGrid)"
                         "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     {code,
                      QStringLiteral("3"),
                      l->prefix,
                      l->fml,
                      l->pic,
                      l->suffix,
                      l->font.name,
                      l->font.color,
                      l->font.height,
                      l->font.style,
                      BoolLetter(l->autoSize),
                      BoolLetter(l->drawTop),
                      BoolLetter(l->drawLeft),
                      BoolLetter(l->drawBottom),
                      BoolLetter(l->drawRight),
                      BoolLetter(l->transparent),
                      l->alignment,
                      l->layout,
                      l->left,
                      l->top,
                      l->width,
                      l->height,
                      BoolLetter(l->followGrid)});
        } else if (const auto* g = std::get_if<DataGrid>(&e)) {
            // A grid's title row height goes into FWidth, its body row height into FHeight, and
            // its column-set count into FCapAlign, raised to at least 1. ReadTemplate maps them
            // back the same way.
            rows.run(QStringLiteral("INSERT INTO PPVCHFMT(FCode,FFlag,FCtrlName,FLeft,FTop,FWidth,"
                                    "FHeight,FBodyRowCount,FFntName,FFntColor,FFntHeight,FFntStyle,"
                                    "FTtlFntName,FTtlFntColor,FTtlFntHeight,FTtlFntStyle,FLineTop,FCapAlign)"
                                    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     {code, QStringLiteral("1"), g->name, g->left, g->top, g->titleRowHeight,
                      g->bodyRowHeight, g->bodyRowCount, g->font.name, g->font.color, g->font.height,
                      g->font.style, g->titleFont.name, g->titleFont.color, g->titleFont.height,
                      g->titleFont.style, BoolLetter(g->printGridLine), std::max(1, g->columnsCount)});
            // Column rows are written straight after their grid, so their row ids follow it.
            // FCtrlName ties each column to its grid by name.
            for (qsizetype i = 0; i < g->columns.size(); ++i) {
                const GridColumn& c = g->columns[i];
                rows.run(QStringLiteral("INSERT INTO PPVCHFMT(FCode,FFlag,FCtrlName,FClmFlag,FAuxCap,"
                                        "FCaption,FCapAlign,FFml,FPic,FAlign,FWidth,FReqSum)"
                                        "values(?,?,?,?,?,?,?,?,?,?,?,?)"),
                         {code, QStringLiteral("2") + PadZero(i, 5), g->name, c.clmFlag, c.auxCap, c.caption,
                          c.capAlign, c.fml, c.pic, c.align, c.width, BoolLetter(c.reqSum)});
            }
        } else if (const auto* b = std::get_if<Barcode>(&e)) {
            // A QR code's level travels in FPic; it has no options row.
            const QString flag =
                (b->IsQrCode() ? QStringLiteral("QR01_") : QStringLiteral("L01_")) + QString::number(n);
            // The six flag columns that barcodes do not use are written as false, FAlign as 0 and
            // FLayout as 1. The flag suffix n makes each barcode's flag unique within the
            // template: the barcode at canvas index 4 gets "L01_4".
            const QString f = BoolLetter(false);
            rows.run(QStringLiteral("INSERT INTO PPVCHFMT(FCode,FFlag,FCaption,FFml,FPic,FFntName,"
                                    "FFntColor,FFntHeight,FFntStyle,FAutoSize,FLineTop,FLineLeft,"
                                    "FLineBot,FLineRht,FTransParent,FAlign,FLayout,FLeft,FTop,FWidth,FHeight)"
                                    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     {code,
                      flag,
                      QString(),
                      b->fml,
                      b->IsQrCode() ? QrLevelLetter(b->qrLevel) : QString(),
                      b->font.name,
                      b->font.color,
                      b->font.height,
                      b->font.style,
                      f,
                      f,
                      f,
                      f,
                      f,
                      f,
                      0,
                      1,
                      b->left,
                      b->top,
                      b->width,
                      b->height});
            // The option row carries the same flag, which ReadTemplate uses to pair the two rows.
            if (!b->IsQrCode())
                rows.run(QStringLiteral("insert into PPVCHFMT_BarCode(FCode,FFlag,FType,checkChar,showCode,"
                                        "tallGuardBars)values(?,?,?,?,?,?)"),
                         {code, flag, QString::number(b->barCodeType), BoolLetter(b->addCheckChar),
                          BoolLetter(b->showCode), BoolLetter(b->tallGuardBars)});
        } else if (const auto* p = std::get_if<Picture>(&e)) {
            // A picture whose file does not exist at save time gets no row. fileName is stored
            // untrimmed.
            const QString file = p->fileName.trimmed();
            if (file.isEmpty() || !QFileInfo(file).isFile())
                continue;
            rows.run(QStringLiteral("INSERT INTO PPVCHFMT(FCode,FFlag,FCaption,FFml,"
                                    "FAutoSize,FTransParent,FLeft,FTop,FWidth,FHeight)"
                                    "values(?,?,?,?,?,?,?,?,?,?)"),
                     {code, QStringLiteral("IMG01_"), QString(), p->fileName, BoolLetter(p->autoSize),
                      BoolLetter(p->transparent), p->left, p->top, p->width, p->height});
        }
    }

    // rows lives until the function returns, so this ends its statements before the background
    // setting and the commit.
    rows.release();

    // BACKGROUNDIMAGE is part of the same transaction, also when empty.
    storage::WritePageSet(QStringLiteral("BACKGROUNDIMAGE"), PageSetKey(code), tpl.backgroundImage);
    tx.commit();
}

// "logo.png" gives the file inside imagesFolder. "..", "sub/logo.png" and "..\\x.png" give an
// empty string, as does a blank name.
QString BackgroundImagePath(const QString& imagesFolder, const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty() || n == u"." || n == u".." || n.contains(u'/') || n.contains(u'\\'))
        return {};
    return QDir(imagesFolder).filePath(n);
}

}  // namespace tovana::templates
