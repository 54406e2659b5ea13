#pragma once
// "发件人地址管理": the seller's sender addresses, one of them the default.
#include "addressbook/ui/book_window.h"

namespace tovana::addressbook::ui {

class TfrmFormAdmin : public BookWindow {
    Q_OBJECT
  public:
    explicit TfrmFormAdmin(QWidget* parent = nullptr);

  protected:
    storage::DataSet rows() const override;
    QVariant saveRecord(const QVariantMap& record, bool isNew) override;
    bool confirmRemove() override;
    void removeRecord(const QVariant& key) override;
    void setDefaultRecord(const QVariant& key) override;
    QVariantMap newRecord() const override;
    QString focusField() const override { return QStringLiteral("fromName"); }
};

// Opens the window modally; true when something was changed.
bool OpenSenderAddresses(QWidget* parent);

}  // namespace tovana::addressbook::ui
