/*
 * Fills in the BookWindow base for the seller's sender addresses. The constructor sets the grid's
 * columns, keyed by "ID" in the qh_fromInfo table, and loads the rows. The overrides are the
 * base's hooks: they read the rows, save a record, confirm and delete it, mark one as the default,
 * and give the starting values of a new record, each through the address-book functions.
 * OpenSenderAddresses runs the window modally and reports whether anything changed.
 */
#include "addressbook/ui/sender_window.h"

#include "addressbook/address_book.h"
#include "app/ui/message_box.h"

namespace tovana::addressbook::ui {

TfrmFormAdmin::TfrmFormAdmin(QWidget* parent) : BookWindow(parent) {
    setObjectName(QStringLiteral("TfrmFormAdmin"));
    setWindowTitle(QStringLiteral("发件人地址管理"));
    resize(900, 420);
    btnSetDefault()->setToolTip(QStringLiteral("把光标行所在的记录设为默认的发件地址"));
    // Shows the isDefault value as text: 1 shows "是", and any other value (0, or a value that is
    // not a number) shows "否".
    const auto yesNo = [](const QVariant& v) {
        return v.toInt() == 1 ? QStringLiteral("是") : QStringLiteral("否");
    };
    grid()->setFields({{QStringLiteral("isDefault"), QStringLiteral("默认"), true, yesNo},
                       {QStringLiteral("fromName"), QStringLiteral("发件人")},
                       {QStringLiteral("fromAdd"), QStringLiteral("地址")},
                       {QStringLiteral("fromUnit"), QStringLiteral("单位名称")},
                       {QStringLiteral("fromUNMPhone"), QStringLiteral("固定电话")},
                       {QStringLiteral("fromMPhone"), QStringLiteral("手机")},
                       {QStringLiteral("fromZip"), QStringLiteral("邮编")},
                       {QStringLiteral("fromCity"), QStringLiteral("始发地")},
                       {QStringLiteral("fromMemo"), QStringLiteral("发件备注")}},
                      QStringLiteral("ID"), QStringLiteral("qh_fromInfo"));
    // Loads the rows only after the columns are set, so the grid has its fields when the data
    // arrives.
    reload();
}

storage::DataSet TfrmFormAdmin::rows() const {
    return SendersDataSet();
}

QVariant TfrmFormAdmin::saveRecord(const QVariantMap& r, bool isNew) {
    Sender s;
    // A new record always goes to SaveSender with id 0, whatever "ID" the map holds. The value
    // SaveSender returns is handed back to the base.
    s.id = isNew ? 0 : r.value(QStringLiteral("ID")).toLongLong();
    s.fromName = r.value(QStringLiteral("fromName")).toString();
    s.fromAdd = r.value(QStringLiteral("fromAdd")).toString();
    s.fromUnit = r.value(QStringLiteral("fromUnit")).toString();
    s.fromUNMPhone = r.value(QStringLiteral("fromUNMPhone")).toString();
    s.fromMPhone = r.value(QStringLiteral("fromMPhone")).toString();
    s.fromZip = r.value(QStringLiteral("fromZip")).toString();
    s.fromCity = r.value(QStringLiteral("fromCity")).toString();
    s.fromMemo = r.value(QStringLiteral("fromMemo")).toString();
    return SaveSender(s);
}

bool TfrmFormAdmin::confirmRemove() {
    return tovana::ui::AskYesNo(this, QStringLiteral("确认要删除这个发件地址吗？删除后将不可恢复。"));
}

void TfrmFormAdmin::removeRecord(const QVariant& key) {
    DeleteSender(key.toLongLong());
}

void TfrmFormAdmin::setDefaultRecord(const QVariant& key) {
    SetDefaultSender(key.toLongLong());
}

QVariantMap TfrmFormAdmin::newRecord() const {
    // A new row starts as not the default, so its column shows "否" until setDefaultRecord marks
    // it.
    return {{QStringLiteral("isDefault"), 0}};
}

bool OpenSenderAddresses(QWidget* parent) {
    TfrmFormAdmin window(parent);
    window.exec();
    // changed() is read after exec() returns, so it covers everything done while the window was
    // open.
    return window.changed();
}

}  // namespace tovana::addressbook::ui
