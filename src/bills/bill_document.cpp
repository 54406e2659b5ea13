#include "bills/bill_document.h"

#include "bills/bill_fields.h"
#include "bills/numbering.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "storage/data_access.h"

namespace tovana::bills {

namespace {

// What tells unsaved input: the entry without its id and company (they follow from the
// rest), the number without surrounding blanks; the lines without their numbers.
BillEntry Comparable(BillEntry e) {
    e.currentBillId = 0;
    e.expressCompanyId = 0;
    e.expressNo = e.expressNo.trimmed();
    e.proposedNo.clear();
    return e;
}

GoodsLine Comparable(GoodsLine l) {
    l.seqNum = 0;
    l.listId = 0;
    return l;
}

}  // namespace

void BillDocument::newBill(const QString& fromKey, const QString& templateKey, const QDateTime& now) {
    // What reads or writes the database comes first: when it fails, the bill on screen and
    // the document stay as they were.
    const BillService::TemplateChoice choice =
        BillService::ChooseTemplate(templateKey, entry_.expressCompanyId);
    DeleteUnsavedGoodsLines();
    BillEntry e;
    e.expressCompanyId = choice.expressCompanyId;
    e.fromKey = fromKey;
    e.dealTime = FormatDateTime(now);
    e.postage = QStringLiteral("0");
    e.templateKey = templateKey;
    if (choice.proposedNumber)
        e.expressNo = *choice.proposedNumber;
    e.proposedNo = choice.proposedNumber.value_or(QString());
    entry_ = e;
    lines_.clear();
    deleted_.clear();
    doubt_.reset();
    open_ = true;
    remember();
    emit entryReset();
    emit linesReset();
    noteSettled();
}

void BillDocument::load(qint64 id) {
    const std::optional<Bill> bill = LoadBill(id);
    if (!bill)
        throw AppError(QStringLiteral("该单据已不存在！"));
    BillEntry e;
    e.currentBillId = bill->id;
    const QString templateKey = QString::number(bill->epf);
    const int company = ExpressCompanyOfTemplate(templateKey);
    e.expressCompanyId = company > 0 ? company : bill->shipType;
    e.fromKey = QString::number(bill->fromInfo);
    e.templateKey = templateKey;
    e.expressNo = bill->fno;
    e.dealTime = bill->fdate.isValid() ? FormatDateTime(bill->fdate) : QString();
    for (const BillField& f : BillFields())
        if (f.entry && f.type == FieldType::Text && f.column != QLatin1String("FNo"))
            e.*(f.entry) = f.get(*bill).toString();
    e.postage = QString::number(bill->postage, 'g', 15);
    e.totalMoney = QString::number(bill->totalMoney, 'g', 15);
    QList<GoodsLine> lines = LoadGoodsLines(bill->id);
    entry_ = e;
    lines_ = std::move(lines);
    deleted_.clear();
    doubt_.reset();
    open_ = true;
    remember();
    emit entryReset();
    emit linesReset();
    noteSettled();
}

void BillDocument::setSaved(const SavedBill& saved) {
    entry_ = saved.entry;
    lines_ = saved.lines;
    deleted_.clear();
    remember();
    emit entryReset();
    emit linesReset();
    noteSettled();
}

void BillDocument::setText(QString BillEntry::*field, const QString& text) {
    if (entry_.*field == text)
        return;
    entry_.*field = text;
    emit entryChanged();
}

void BillDocument::setSender(const QString& fromKey) {
    if (entry_.fromKey == fromKey)
        return;
    // A sender given to a bill that had none, nothing else touched (the first sender, added
    // after the bill was started, taken as the only choice), is no edit of the seller's:
    // the bill stays as untouched as it was.
    const bool untouched = entry_.fromKey.isEmpty() && !isModified();
    entry_.fromKey = fromKey;
    if (untouched)
        savedEntry_.fromKey = fromKey;
    emit entryChanged();
}

void BillDocument::setTemplate(const QString& templateKey) {
    entry_.templateKey = templateKey;
    const BillService::TemplateChoice choice =
        BillService::ChooseTemplate(templateKey, entry_.expressCompanyId);
    entry_.expressCompanyId = choice.expressCompanyId;
    // Only a blank number or the program's own proposal, untouched, gives way to the new
    // company's proposal: a number the seller typed, or a capture or import brought, stays.
    const QString number = entry_.expressNo.trimmed();
    const bool proposedOrBlank =
        number.isEmpty() || (!entry_.proposedNo.trimmed().isEmpty() && number == entry_.proposedNo.trimmed());
    if (choice.proposedNumber && proposedOrBlank) {
        entry_.expressNo = *choice.proposedNumber;
        entry_.proposedNo = *choice.proposedNumber;
    }
    emit entryReset();
}

int BillDocument::appendLine(const GoodsLine& from) {
    GoodsLine line = from;
    line.id = 0;
    line.listId = 0;
    const int row = static_cast<int>(lines_.size());
    line.seqNum = row + 1;
    lines_ << line;
    emit lineInserted(row);
    return row;
}

void BillDocument::removeLine(int row) {
    if (row < 0 || row >= lines_.size())
        return;
    if (lines_[row].id > 0)
        deleted_ << lines_[row].id;
    lines_.removeAt(row);
    emit lineRemoved(row);
}

void BillDocument::setLine(int row, const GoodsLine& line) {
    if (row < 0 || row >= lines_.size() || lines_[row] == line)
        return;
    lines_[row] = line;
    emit lineChanged(row);
}

void BillDocument::setLines(const QList<GoodsLine>& lines) {
    lines_ = lines;
    emit linesReset();
}

bool BillDocument::isModified() const {
    if (!open_)
        return false;
    if (!deleted_.isEmpty() || lines_.size() != savedLines_.size() ||
        Comparable(entry_) != Comparable(savedEntry_))
        return true;
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (Comparable(lines_[i]) != Comparable(savedLines_[i]))
            return true;
    return false;
}

SaveRequest BillDocument::saveRequest() const {
    return {entry_, lines_, deleted_, ReadDuplicateCheckSettings(paths_), {}};
}

SavedBill BillDocument::save(SaveQuestions& questions, const std::function<void(qint64)>& alsoInTransaction) {
    if (doubt_)
        settleDoubt();
    SaveRequest request = saveRequest();
    request.alsoInTransaction = alsoInTransaction;
    SavedBill saved;
    try {
        saved = BillService::Save(std::move(request), questions);
    } catch (const SaveInDoubtError& e) {
        doubt_ = Doubt{e.billId(), e.transactionId()};
        throw;
    }
    setSaved(saved);
    return saved;
}

void BillDocument::settleDoubt() {
    // Raises while the server is still away: the doubt stays.
    const std::optional<bool> committed = storage::TransactionCommitted(doubt_->transactionId);
    if (!committed)
        throw AppError(QStringLiteral("数据库服务器还不能确定上次保存是否已经完成，请稍后再保存。"));
    const qint64 id = doubt_->billId;
    doubt_.reset();
    if (!*committed)
        return;
    // Saving again would store the bill a second time: show the bill as it was stored.
    load(id);
    throw AppError(QStringLiteral("上次保存时与数据库服务器的连接断开了，但那次保存已经完成。\n"
                                  "现在显示的是已保存的单据，没有再保存一次。"),
                   QStringLiteral("提示"), AppError::Icon::Information);
}

void BillDocument::endQuestion() {
    if (--questions_ == 0)
        noteSettled();
}

void BillDocument::remember() {
    savedEntry_ = entry_;
    savedLines_ = lines_;
}

void BillDocument::noteSettled() {
    if (isSettled())
        emit settled();
}

}  // namespace tovana::bills
