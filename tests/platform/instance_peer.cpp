// A process on the other side of the single-instance hand-off, for the tests:
//   instance_peer serve DIR LOG   becomes the running instance; each stamp handed over is
//                                 appended to LOG after a 700 ms pause; prints "ready".
//                                 A request to come to the front appends "show".
//   instance_peer handoff DIR STAMP   hands the stamp over (an empty one: the request to
//                                 come to the front); prints the result.
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

#include "platform/single_instance.h"

using namespace tovana::platform;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 4 && a[1] == "serve") {
        SingleInstance instance(a[2]);
        if (!instance.acquire()) {
            printf("busy\n");
            return 2;
        }
        const QString log = a[3];
        instance.setHandler([log](const QString& stamp) {
            QThread::msleep(700);
            QFile f(log);
            f.open(QIODevice::Append);
            f.write(stamp.toUtf8() + "\n");
        });
        instance.setActivateHandler([log] {
            QFile f(log);
            f.open(QIODevice::Append);
            f.write("show\n");
        });
        printf("ready\n");
        fflush(stdout);
        return app.exec();
    }
    if (a.size() == 4 && a[1] == "handoff") {
        const char* names[] = {"done", "refused", "invalid", "none", "stuck", "wrong peer"};
        const HandOffResult r = SingleInstance::HandOff(a[2], a[3], 1000);
        printf("%s\n", names[static_cast<int>(r)]);
        return 0;
    }
    return 64;
}
