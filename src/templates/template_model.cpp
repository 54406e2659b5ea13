/*
 * Helpers for a template's elements, which are held as a std::variant: reading and setting ids,
 * bounds and fonts by visiting whichever alternative is present, and sizing a data grid from its
 * columns and row counts. A template looks up elements by id and finds its first grid, and picks a
 * fresh id above every existing one. Page setup turns a paper code into a QPageSize; other helpers
 * build template codes and page-setting keys and convert QR error levels to and from letters.
 */
#include "templates/template_model.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace tovana::templates {

// Two header rows when any column has an auxiliary caption, otherwise one.
int DataGrid::HeaderRows() const {
    for (const GridColumn& c : columns)
        if (!c.auxCap.isEmpty())
            return 2;
    return 1;
}

int DataGrid::ColumnWidthSum() const {
    int sum = 0;
    for (const GridColumn& c : columns)
        sum += c.width;
    return sum;
}

int DataGrid::Width() const {
    const int sum = ColumnWidthSum();
    // With no column width it reports 120; otherwise the sum plus one, so columns of 40 and 60
    // give 101.
    return sum == 0 ? 120 : sum + 1;
}

int DataGrid::Height() const {
    // Title rows times header rows plus body rows: title 20 with two header rows and 5 body rows
    // of 18 gives 40 + 90 = 130.
    return titleRowHeight * HeaderRows() + bodyRowCount * bodyRowHeight;
}

const DataGrid* Template::FirstGrid() const {
    for (const Element& e : elements)
        if (const auto* g = std::get_if<DataGrid>(&e))
            return g;
    return nullptr;
}

DataGrid* Template::FirstGrid() {
    for (Element& e : elements)
        if (auto* g = std::get_if<DataGrid>(&e))
            return g;
    return nullptr;
}

qsizetype Template::IndexOfId(int id) const {
    for (qsizetype i = 0; i < elements.size(); ++i)
        if (ElementId(elements[i]) == id)
            return i;
    return -1;
}

int Template::NextElementId() const {
    // Starting at 1 makes an empty template give 1; otherwise the highest id plus one (ids 3 and 7
    // give 8), so gaps are never refilled.
    int next = 1;
    for (const Element& e : elements)
        next = std::max(next, ElementId(e) + 1);
    return next;
}

int ElementId(const Element& element) {
    return std::visit([](const auto& e) { return e.id; }, element);
}

void SetElementId(Element& element, int id) {
    std::visit([id](auto& e) { e.id = id; }, element);
}

QRect ElementBounds(const Element& element) {
    return std::visit(
        [](const auto& e) {
            // A grid's size comes from its columns and rows, not from stored width and height
            // fields.
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, DataGrid>)
                return QRect(e.left, e.top, e.Width(), e.Height());
            else
                return QRect(e.left, e.top, e.width, e.height);
        },
        element);
}

const FontSpec* ElementFont(const Element& element) {
    if (const auto* l = std::get_if<TextLabel>(&element))
        return &l->font;
    if (const auto* b = std::get_if<Barcode>(&element))
        return &b->font;
    return nullptr;
}

FontSpec* ElementFont(Element& element) {
    // The element is not const here, so neither is its font.
    return const_cast<FontSpec*>(ElementFont(std::as_const(element)));
}

QPageSize PageSetup::PageSize() const {
    // Code 256 is a custom size in tenths of a millimetre (2315 × 1280 gives 231.5 × 128 mm); a
    // side of 100 or less falls back to A4.
    if (paperCode == 256) {
        if (paperWidth <= 100 || paperLength <= 100)
            return QPageSize(QPageSize::A4);
        return QPageSize(QSizeF(paperWidth / 10.0, paperLength / 10.0), QPageSize::Millimeter, QString(),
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

QString PageSetKey(const QString& templateCode) {
    return QStringLiteral("VCH") + templateCode;
}

QString ExpressTemplateCode(qint64 epfListId) {
    return QStringLiteral("express_sign_user_") + QString::number(epfListId);
}

QString ShipBillTemplateCode() {
    return QStringLiteral("shipbill_sign_user_00");
}

double RoundTo4(double value) {
    return std::round(value * 10000.0) / 10000.0;
}

QString QrLevelLetter(int level) {
    static const QString letters = QStringLiteral("LMQH");
    // A level in range indexes "LMQH" at level − 1; any other level gives "M".
    return level >= kQrLevelL && level <= kQrLevelH ? QString(letters[level - 1]) : QStringLiteral("M");
}

int QrLevelFromLetter(const QString& letter) {
    const qsizetype i = QStringLiteral("LMQH").indexOf(letter.trimmed().toUpper());
    // Only a single character after trimming counts, so "LM" falls back to kQrLevelM even though
    // indexOf finds it.
    return letter.trimmed().size() == 1 && i >= 0 ? int(i) + 1 : kQrLevelM;
}

}  // namespace tovana::templates
