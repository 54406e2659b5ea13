#include "templates/template_model.h"

#include <cmath>

namespace tovana::templates {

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
    return sum == 0 ? 120 : sum + 1;
}

int DataGrid::Height() const {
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

}  // namespace tovana::templates
