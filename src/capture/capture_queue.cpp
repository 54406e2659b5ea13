#include "capture/capture_queue.h"

#include <QScopeGuard>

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
