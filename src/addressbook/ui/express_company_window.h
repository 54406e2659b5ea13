#pragma once
// "快递公司": the express companies bills and waybill templates refer to.
#include "addressbook/ui/book_window.h"

namespace tovana::addressbook::ui {

class TfrmExpressCompany : public BookWindow {
    Q_OBJECT
  public:
    explicit TfrmExpressCompany(QWidget* parent = nullptr);

  protected:
    storage::DataSet rows() const override;
    QVariant saveRecord(const QVariantMap& record, bool isNew) override;
    bool confirmRemove() override;
    void removeRecord(const QVariant& key) override;
    void setDefaultRecord(const QVariant& key) override;
    QString focusField() const override { return QStringLiteral("shipName"); }
};

// Opens the window modally; true when something was changed.
bool OpenExpressCompanies(QWidget* parent);

}  // namespace tovana::addressbook::ui
