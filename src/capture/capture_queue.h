#pragma once
// Captures wait here until the bill on screen is settled: while a capture runs, while a
// question about the bill is open, or while the bill holds unsaved input, a stamp that
// arrives is queued (in order) and runs once the bill is settled. Its `done` runs after its
// capture, so the browser that sent it is answered only then; a stamp that must wait for the
// seller (unsaved input, an open question) is answered when it is queued, as that wait has
// no bound.
#include <QObject>
#include <QString>

#include <functional>

#include "bills/bill_document.h"

namespace tovana::capture {

class CaptureQueue : public QObject {
    Q_OBJECT
  public:
    // `run` captures one stamp into the document and reports its own errors.
    CaptureQueue(bills::BillDocument& document, std::function<void(const QString& stamp)> run,
                 QObject* parent = nullptr);

    // Queues the stamp and runs what may run now.
    void submit(const QString& stamp, std::function<void()> done = {});
    int waiting() const { return static_cast<int>(pending_.size()); }
    bool running() const { return running_; }

  signals:
    void waitingChanged(int count);

  private:
    void pump();

    struct Pending {
        QString stamp;
        std::function<void()> done;
    };
    bills::BillDocument& document_;
    std::function<void(const QString&)> run_;
    QList<Pending> pending_;
    bool running_ = false;
};

}  // namespace tovana::capture
