#pragma once
// The bill on screen as a document: the entry as typed and its goods lines, loaded, new or
// edited, with its unsaved state and whether a question about it is open. The bill window
// and the capture both drive it; saving goes through the bill service. No widgets here.
#include <QObject>

#include <optional>
#include <utility>

#include "bills/bill.h"
#include "bills/bill_service.h"
#include "common/app_paths.h"

namespace tovana::bills {

class BillDocument : public QObject {
    Q_OBJECT
  public:
    // `paths`: the data folder whose settings a save reads (the duplicate-recipient check),
    // at every save, so a changed setting counts from the next one.
    explicit BillDocument(AppPaths paths, QObject* parent = nullptr)
        : QObject(parent), paths_(std::move(paths)) {}

    const BillEntry& entry() const { return entry_; }
    const QList<GoodsLine>& lines() const { return lines_; }
    const QList<qint64>& deletedLineIds() const { return deleted_; }
    qint64 billId() const { return entry_.currentBillId; }
    // A bill was started or loaded (before that the editor holds nothing).
    bool isOpen() const { return open_; }

    // A new bill with the sender and template given, dealt `now`, numbered as the template's
    // company proposes. When the database cannot be read the bill on screen stays as it is.
    void newBill(const QString& fromKey, const QString& templateKey, const QDateTime& now);
    // The stored bill `id`; raises "该单据已不存在！" when there is none.
    void load(qint64 id);
    // The bill after a save.
    void setSaved(const SavedBill& saved);

    // Edits of the header.
    void setText(QString BillEntry::*field, const QString& text);
    // A sender chosen for a bill that had none, with nothing else changed, leaves the bill
    // unmodified.
    void setSender(const QString& fromKey);
    // Choosing a template sets its company; a blank number, or the number the program
    // proposed and nobody changed, gives way to the new company's proposal.
    void setTemplate(const QString& templateKey);

    // Edits of the goods lines. A line appended is new (id 0); a stored line removed is
    // deleted with the next save.
    int appendLine(const GoodsLine& from = {});
    void removeLine(int row);
    void setLine(int row, const GoodsLine& line);
    void setLines(const QList<GoodsLine>& lines);

    // The entry and lines differ from the bill as it was started, loaded or saved.
    bool isModified() const;
    // No question is open and nothing is unsaved: a capture may replace the bill.
    bool isSettled() const { return questions_ == 0 && !isModified(); }
    bool questionOpen() const { return questions_ > 0; }

    // Marks a question about the bill open for the scope's life.
    class QuestionScope {
      public:
        explicit QuestionScope(BillDocument& d) : d_(d) { ++d_.questions_; }
        ~QuestionScope() { d_.endQuestion(); }
        QuestionScope(const QuestionScope&) = delete;
        QuestionScope& operator=(const QuestionScope&) = delete;

      private:
        BillDocument& d_;
    };

    // What a save of the document sends to the service.
    SaveRequest saveRequest() const;
    // The document's own save through the service; the document holds the stored bill after.
    // A save whose commit may have reached a server that went away is looked into before the
    // next save: when it got through, the stored bill is shown and nothing is saved twice
    // (AppError with the information); when not, the next save goes on as usual.
    SavedBill save(SaveQuestions& questions, const std::function<void(qint64)>& alsoInTransaction = {});
    // A save's outcome is not known yet (the server went away during its commit).
    bool saveInDoubt() const { return doubt_.has_value(); }

  signals:
    // The header changed as a whole (new, load, save): the form shows it again.
    void entryReset();
    // One header text changed.
    void entryChanged();
    void linesReset();
    void lineInserted(int row);
    void lineRemoved(int row);
    void lineChanged(int row);
    // The bill became settled (saved, started, loaded, or its last question closed).
    void settled();

  private:
    // The save in doubt: the bill's id and the server's number of its transaction.
    struct Doubt {
        qint64 billId = 0;
        qint64 transactionId = 0;
    };
    void settleDoubt();
    void endQuestion();
    void remember();
    void noteSettled();

    AppPaths paths_;

    BillEntry entry_;
    QList<GoodsLine> lines_;
    QList<qint64> deleted_;
    BillEntry savedEntry_;
    QList<GoodsLine> savedLines_;
    bool open_ = false;
    int questions_ = 0;
    std::optional<Doubt> doubt_;
};

}  // namespace tovana::bills
