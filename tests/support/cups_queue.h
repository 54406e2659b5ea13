#pragma once
// The real printing path for tests: the CUPS scheduler with the cups-pdf queue "PDF" (300 dpi,
// its PDFs in $HOME/PDF). The scheduler is started when it is not running (only root can) and
// stopped again; the queue is added when missing and removed again.
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tovana::test {

struct ToolResult {
    int code = -1;
    QString out;
};

// Runs a program and waits for it (30 s at most).
ToolResult RunToolProcess(const QString& program, const QStringList& args);

class CupsPdfQueue {
  public:
    enum class State { Ready, NotInstalled, NeedsRoot, Failed };

    ~CupsPdfQueue() { Stop(); }
    // Makes the scheduler and the queue ready.
    State Start();
    // Undoes what Start did.
    void Stop();

    // Waits until `queue` is empty and returns the newest PDF cups-pdf wrote since `started`;
    // empty after a minute without one.
    static QString WaitForPdf(const QString& queue, const QDateTime& started);

  private:
    QProcess* cupsd_ = nullptr;
    bool addedQueue_ = false;
};

}  // namespace tovana::test

// Starts `queue` in a fixture's SetUp: fails the test when the packages are missing or the
// queue cannot be set up, skips it when only root could start the scheduler.
#define TOVANA_START_CUPS_QUEUE(queue)                                                                   \
    switch ((queue).Start()) {                                                                           \
        case ::tovana::test::CupsPdfQueue::State::Ready:                                                 \
            break;                                                                                       \
        case ::tovana::test::CupsPdfQueue::State::NotInstalled:                                          \
            GTEST_FAIL() << "cups and printer-driver-cups-pdf are not installed (scripts/packages.txt)"; \
        case ::tovana::test::CupsPdfQueue::State::NeedsRoot:                                             \
            GTEST_SKIP() << "the CUPS scheduler is not running and only root can start it";              \
        case ::tovana::test::CupsPdfQueue::State::Failed:                                                \
            GTEST_FAIL() << "the CUPS scheduler or the queue PDF could not be set up";                   \
    }
