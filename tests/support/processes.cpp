/*
 * Stops child processes of the tests, first gently and then by force, and runs a native-messaging
 * host once. The host gets one framed message, its write channel is closed, and its whole output
 * is read after it exits, with the first four bytes skipped as the reply's length.
 */
#include "support/processes.h"

#include <QJsonDocument>

namespace tovana::test {

void StopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // terminate() only asks. A process that ignores it for 10 s is killed, with a further 5 s to
    // wait.
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QJsonObject NativeHostReply(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                            const QByteArray& message, int timeoutMs) {
    // The length is written below as its four raw bytes, in this machine's byte order.
    const quint32 length = static_cast<quint32>(message.size());
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(program, args);
    if (!host.waitForStarted(10000))
        return {};
    host.write(QByteArray(reinterpret_cast<const char*>(&length), 4) + message);
    // Closing stdin lets a host that reads until end of input finish and exit.
    host.closeWriteChannel();
    if (!host.waitForFinished(timeoutMs)) {
        StopProcess(host);
        return {};
    }
    // Output that is no JSON object gives an empty object, the same as a host that did not start
    // or did not end in time.
    return QJsonDocument::fromJson(host.readAllStandardOutput().mid(4)).object();
}

}  // namespace tovana::test
