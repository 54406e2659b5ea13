/*
 * Provides the express company list as a BookWindow with two editable columns, shipName and
 * website. Rows are keyed by ID and length-limited by the shipType table, and each hook forwards
 * to an addressbook function. OpenExpressCompanies shows the window modally and reports whether
 * anything was saved, deleted or made default.
 */
#include "addressbook/ui/express_company_window.h"

#include "addressbook/address_book.h"

namespace tovana::addressbook::ui {

TfrmExpressCompany::TfrmExpressCompany(QWidget* parent) : BookWindow(parent) {
    setObjectName(QStringLiteral("TfrmExpressCompany"));
    setWindowTitle(QStringLiteral("快递公司"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(560, 420);
    btnSetDefault()->setToolTip(QStringLiteral("把光标行所在的记录设为默认的快递公司"));
    // The default company is chosen elsewhere; the button stays hidden here.
    btnSetDefault()->setVisible(false);
    // Field names must match the data set's columns. ID is the key and is not shown.
    grid()->setFields({{QStringLiteral("shipName"), QStringLiteral("快递公司名称")},
                       {QStringLiteral("website"), QStringLiteral("网址")}},
                      QStringLiteral("ID"), QStringLiteral("shipType"));
    grid()->setColumnWidth(0, 180);
    grid()->setColumnWidth(1, 300);
    // Called here because the base constructor ran before these fields existed.
    reload();
}

storage::DataSet TfrmExpressCompany::rows() const {
    return ExpressCompaniesDataSet();
}

// For a new row, the key returned by InsertExpressCompany becomes the cursor target after reload.
// An existing row returns the ID that BookGrid::record adds for rows that were not inserted.
QVariant TfrmExpressCompany::saveRecord(const QVariantMap& r, bool isNew) {
    const QString name = r.value(QStringLiteral("shipName")).toString();
    const QString website = r.value(QStringLiteral("website")).toString();
    if (isNew)
        return InsertExpressCompany(name, website);
    const int id = r.value(QStringLiteral("ID")).toInt();
    UpdateExpressCompany(id, name, website);
    return id;
}

bool TfrmExpressCompany::confirmRemove() {
    return tovana::ui::ConfirmDelete(this);
}

void TfrmExpressCompany::removeRecord(const QVariant& key) {
    DeleteExpressCompany(key.toInt());
}

void TfrmExpressCompany::setDefaultRecord(const QVariant& key) {
    SetDefaultExpressCompany(key.toInt());
}

// The window lives on the stack and is gone once the function returns; only its changed flag is
// passed on.
bool OpenExpressCompanies(QWidget* parent) {
    TfrmExpressCompany window(parent);
    window.exec();
    return window.changed();
}

}  // namespace tovana::addressbook::ui
