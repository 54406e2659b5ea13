#pragma once
// The statements behind the three books: sender addresses (qh_fromInfo), the recipient
// book with its categories (toInfo) and the express companies (shipType). Every value is
// bound; names, categories and search texts are stored and matched as typed.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "storage/data_set.h"

namespace tovana::addressbook {

// Announces every change this store makes to a book, so that the windows showing a book's
// rows (the bill window's sender list, the company names of the bill list) follow at once,
// whichever window made the change.
class BookChanges : public QObject {
    Q_OBJECT
  public:
    static BookChanges* instance();

  signals:
    void sendersChanged();
    void recipientsChanged();
    void companiesChanged();
};

// ---- Sender addresses ----------------------------------------------------------------

struct Sender {
    qint64 id = 0;  // 0 for a new row
    QString fromName, fromAdd, fromUnit, fromUNMPhone, fromMPhone, fromZip, fromCity, fromMemo;
    bool isDefault = false;
};

// "select * from qh_fromInfo", as the sender window shows it.
storage::DataSet SendersDataSet();

// Inserts (id 0, never as default) or updates the row; refuses a blank name with
// "请输入发件人！". Returns the row's id.
qint64 SaveSender(const Sender& sender);
void DeleteSender(qint64 id);

// Makes the row the one default sender (all others cleared) in one transaction.
void SetDefaultSender(qint64 id);

// ---- Recipient book -------------------------------------------------------------------

inline const QString kDefaultCategory = QStringLiteral("我的分类");

// The non-blank categories in order.
QStringList RecipientCategories();

// Gives rows without a category the only category when there is exactly one, else
// "我的分类". Returns the category used.
QString AssignMissingCategory(const QStringList& categories);

// The rows of a category ordered by name; every row when `category` is empty.
storage::DataSet RecipientsDataSet(const QString& category);

void MoveRecipientToCategory(qint64 id, const QString& category);
void DeleteRecipient(qint64 id);

// Refuses a blank category with "请选择或输入一个收件人分类！"; returns it unchanged.
QString CheckCategory(const QString& category);

struct RecipientFields {
    QString clientID, toName, toAdd, toUnit, toMphone, toZip, toCity, toUnMPhone;
};

// Inserts (id 0) or updates a row of the book; returns its id.
qint64 SaveRecipient(qint64 id, const QString& category, const RecipientFields& fields);

// Stores a bill's recipient in the book: refuses when all eight fields are blank
// ("当前收件人信息全部为空，没有什么可保存的！"), asks `chooseCategory` (nothing = cancel),
// and when the name is already in the book asks `confirmDuplicate` with the question text
// (false = nothing added). The fields are stored as typed. True when a row was added.
bool AddBillRecipient(const RecipientFields& fields,
                      const std::function<std::optional<QString>()>& chooseCategory,
                      const std::function<bool(const QString& question)>& confirmDuplicate);

// ---- Express companies ----------------------------------------------------------------

// "select * from shipType".
storage::DataSet ExpressCompaniesDataSet();

// The id of the next new company: max(id)+1, 1 for an empty table; refuses with
// "最多只允许录入256家快递公司！" when that is 255.
int NextExpressCompanyId();

// The company names by id.
QHash<int, QString> ExpressCompanyNames();

// Inserts a new company with the next id and returns it; updates an existing one.
int InsertExpressCompany(const QString& shipName, const QString& website);
void UpdateExpressCompany(int id, const QString& shipName, const QString& website);
void DeleteExpressCompany(int id);
void SetDefaultExpressCompany(int id);

}  // namespace tovana::addressbook
