#include "capture/capture_queue.h"

#include <QScopeGuard>

#include <utility>

namespace tovana::capture {

CaptureQueue::CaptureQueue(bills::BillDocument& document, std::function<void(const QString&)> run,
                           QObject* parent)
    : QObject(parent), document_(document), run_(std::move(run)) {
    // Queued: the action that settled the bill (a save, an answer) finishes before the
    // next capture replaces the bill.
    connect(&document_, &bills::BillDocument::settled, this, &CaptureQueue::pump, Qt::QueuedConnection);
}

void CaptureQueue::submit(const QString& stamp, std::function<void()> done) {
    pending_.append({stamp, std::move(done)});
    emit waitingChanged(waiting());
    pump();
    // A stamp that waits for the seller (unsaved input, an open question) has no bound on
    // its wait, while its sender gives up after a while: it is answered as taken now, and its
    // hand-off file waits in Tmp/ with it.
    if (!document_.isSettled()) {
        for (Pending& p : pending_)
            if (p.done)
                std::exchange(p.done, {})();
    }
}

void CaptureQueue::pump() {
    if (running_)
        return;  // the capture that runs takes the next one after it
    running_ = true;
    const auto stop = qScopeGuard([this] { running_ = false; });
    while (!pending_.isEmpty() && document_.isSettled()) {
        const Pending next = pending_.takeFirst();
        emit waitingChanged(waiting());
        const auto answer = qScopeGuard([&next] {
            if (next.done)
                next.done();
        });
        run_(next.stamp);
    }
}

}  // namespace tovana::capture
