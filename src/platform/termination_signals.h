#pragma once
// The end the session asks for: SIGTERM when the seller logs out or the system shuts down,
// SIGHUP when the terminal goes, SIGINT for Ctrl+C. Left to their default, they would end
// the process on the spot, without closing the database, and the next start would take the
// run for a crash and check the whole file first. Here the signal only wakes the event loop
// of the thread that made the watch, which then runs `onSignal` like any other event.
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tovana::platform {

class TerminationSignals {
  public:
    // Catches the three signals until the watch goes; one watch at a time.
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tovana::platform
