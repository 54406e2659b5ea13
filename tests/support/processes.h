#pragma once
// Child processes of the tests: stopping one for sure, and talking to a native-messaging
// host as the browser does.
#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace tovana::test {

// Ends a running process: asks it to terminate, kills it when it has not ended after 10 s,
// and waits for it. Nothing happens to a process that is not running.
void StopProcess(QProcess& process);

// Starts `program args` as a native-messaging host, sends `message` in the browser's frame
// (its length as 4 bytes, then the bytes), and returns the reply's JSON object; empty when
// the host did not start or did not end within `timeoutMs`.
QJsonObject NativeHostReply(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                            const QByteArray& message, int timeoutMs);

}  // namespace tovana::test
