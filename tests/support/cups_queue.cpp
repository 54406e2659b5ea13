#include "support/cups_queue.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>
#include <csignal>

namespace tovana::test {

namespace {

bool SchedulerRunning() {
    return RunToolProcess("lpstat", {"-r"}).out.contains("scheduler is running");
}

}  // namespace

ToolResult RunToolProcess(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {-1, {}};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

CupsPdfQueue::State CupsPdfQueue::Start() {
    if (!QFileInfo::exists("/usr/sbin/cupsd") || !QFileInfo::exists("/usr/lib/cups/backend/cups-pdf"))
        return State::NotInstalled;
    if (!SchedulerRunning()) {
        if (geteuid() != 0)
            return State::NeedsRoot;
        cupsd_ = new QProcess;
        cupsd_->start("/usr/sbin/cupsd", {"-f"});
        if (!cupsd_->waitForStarted())
            return State::Failed;
        for (int i = 0; i < 100 && !SchedulerRunning(); ++i)
            QThread::msleep(100);
        if (!SchedulerRunning())
            return State::Failed;
    }
    if (RunToolProcess("lpstat", {"-p", "PDF"}).code != 0) {
        if (RunToolProcess("lpadmin",
                           {"-p", "PDF", "-v", "cups-pdf:/", "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd", "-E"})
                .code != 0)
            return State::Failed;
        addedQueue_ = true;
    }
    return State::Ready;
}

void CupsPdfQueue::Stop() {
    if (addedQueue_)
        RunToolProcess("lpadmin", {"-x", "PDF"});
    addedQueue_ = false;
    if (cupsd_) {
        ::kill(static_cast<pid_t>(cupsd_->processId()), SIGTERM);
        cupsd_->waitForFinished(10000);
        delete cupsd_;
        cupsd_ = nullptr;
    }
}

QString CupsPdfQueue::WaitForPdf(const QString& queue, const QDateTime& started) {
    const QString outDir = QDir::homePath() + "/PDF";
    for (int i = 0; i < 600; ++i) {
        QThread::msleep(100);
        if (!RunToolProcess("lpstat", {"-o", queue}).out.trimmed().isEmpty())
            continue;
        for (const QFileInfo& f : QDir(outDir).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time))
            if (f.lastModified() >= started && f.size() > 0)
                return f.absoluteFilePath();
    }
    return {};
}

}  // namespace tovana::test
