#pragma once
// A resolver over a fixed table for the formula tests; unknown names answer themselves as
// texts, like the print engine's lookup. Every call is recorded.
#include <QMap>
#include <QString>
#include <QStringList>

#include "formula/evaluator.h"

namespace tovana::formula {

class TableResolver : public ItemResolver {
  public:
    explicit TableResolver(QMap<QString, QString> items = {}) : items_(std::move(items)) {}
    QString GetItemValue(QStringView name, QStringView numberFormat) override {
        calls << name.toString() + u'|' + numberFormat.toString();
        const auto it = items_.find(name.toString());
        return it != items_.end() ? *it : u'\'' + name.toString();
    }
    QStringList calls;

  private:
    QMap<QString, QString> items_;
};

}  // namespace tovana::formula
