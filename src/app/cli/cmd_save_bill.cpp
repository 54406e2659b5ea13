#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/commands.h"
#include "bills/bill_fields.h"
#include "bills/bill_service.h"
#include "bills/numbering.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/text_utils.h"

namespace tovana::cli {
namespace {

constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr qint64 kMaxRepeat = 100000;
constexpr qsizetype kMaxLines = 1000;

// Answers the duplicate-recipient question as --yes says.
class Answers : public bills::SaveQuestions {
  public:
    explicit Answers(bool yes) : yes_(yes) {}
    bool confirmDuplicate(const QString& question) override {
        if (!yes_)
            Err(question + QStringLiteral("\n(not saved: --yes saves anyway)\n"));
        return yes_;
    }

  private:
    bool yes_;
};

QJsonObject ReadBillFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot read ") + path);
    if (file.size() > kMaxFileBytes)
        throw AppError(QStringLiteral("the bill file is larger than 1 MB: ") + path);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxFileBytes), &error);
    if (!doc.isObject())
        throw AppError(QStringLiteral("the bill file is not a JSON object: ") + error.errorString());
    return doc.object();
}

QString Text(const QJsonValue& v) {
    return v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toString();
}

bills::SaveRequest RequestOf(const QJsonObject& o) {
    bills::SaveRequest r;
    bills::BillEntry& e = r.entry;
    e.templateKey = Text(o.value(QStringLiteral("EPF")));
    e.fromKey = Text(o.value(QStringLiteral("fromInfo")));
    e.expressCompanyId = bills::ExpressCompanyOfTemplate(e.templateKey);
    e.expressNo = o.value(QStringLiteral("FNo")).toString();
    e.dealTime = o.value(QStringLiteral("FDate")).toString();
    if (e.dealTime.isEmpty())
        e.dealTime = FormatDateTime(QDateTime::currentDateTime());
    for (const bills::BillField& f : bills::BillFields())
        if (f.entry && f.column != QLatin1String("FNo") && o.contains(f.column))
            e.*(f.entry) = Text(o.value(f.column));
    const QJsonArray lines = o.value(QStringLiteral("lines")).toArray();
    if (lines.size() > kMaxLines)
        throw AppError(QStringLiteral("a bill holds at most 1000 goods lines"));
    for (const QJsonValue& v : lines) {
        const QJsonObject l = v.toObject();
        bills::GoodsLine line;
        line.orderId = l.value(QStringLiteral("OrderID_taobao")).toString();
        line.artNo = l.value(QStringLiteral("ArtNo")).toString();
        line.goodsName = l.value(QStringLiteral("GoodsName")).toString();
        line.spec = l.value(QStringLiteral("SPEC")).toString();
        line.price = l.value(QStringLiteral("Price")).toDouble();
        line.amount = l.value(QStringLiteral("Amount")).toDouble();
        line.discount = l.value(QStringLiteral("Discount")).toDouble();
        line.money = bills::LineMoney(line.amount, line.price, line.discount);
        r.lines << line;
    }
    return r;
}

}  // namespace

// save-bill FILE.json [--repeat N] [--yes]
// Saves a new bill from a JSON object (the keys of capture's output: the bill's columns,
// "EPF" the waybill template, "fromInfo" the sender, "lines" the goods lines) through the
// bill service, as the bill window saves it: a blank "FNo" is numbered by the settings'
// mode inside the save. --repeat saves it N times, each a bill of its own. Prints "ID<TAB>FNo"
// of each bill as it is committed.
int RunSaveBill(CliArgs& args) {
    const bool yes = args.takeFlag(QStringLiteral("--yes"));
    const QString repeatText = args.takeOption(QStringLiteral("--repeat"));
    qint64 repeat = 1;
    if (!repeatText.isEmpty() && (!ParseIntText(repeatText, &repeat) || repeat < 1 || repeat > kMaxRepeat))
        throw UsageError{QStringLiteral("--repeat must be a number from 1 to 100000")};
    if (args.args.size() != 1)
        throw UsageError{QStringLiteral("save-bill needs one JSON file")};
    const QJsonObject bill = ReadBillFile(args.args.first());
    const DataStoreSession session(args);
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
    Answers answers(yes);
    for (qint64 i = 0; i < repeat; ++i) {
        bills::SaveRequest request = RequestOf(bill);
        request.duplicateCheck = bills::ReadDuplicateCheckSettings(session.paths());
        const bills::SavedBill saved = bills::BillService::Save(std::move(request), answers);
        Out(QStringLiteral("%1\t%2\n").arg(saved.id).arg(saved.entry.expressNo));
    }
    return 0;
}

}  // namespace tovana::cli
