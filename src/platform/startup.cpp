/*
 * Turns the command line into ProgramArgs, and PrepareStart turns those arguments into a
 * StartDecision the caller acts on. PrepareStart resolves the data folder, prepares it, runs the
 * write test, and then either becomes the running instance or hands off to the program already
 * running. Only when `run` is set does `instance` hold a live SingleInstance, which RestartProgram
 * later releases before it starts the new process.
 */
#include "platform/startup.h"

#include <QCoreApplication>
#include <QProcess>

#include "common/errors.h"
#include "platform/data_folder.h"

namespace tovana::platform {

// Index 0, the program path, is skipped. Unknown "--" options are ignored, and only the first
// plain argument is kept: {"tovana","--data-dir","/d","123","456"} gives dataDir "/d" and stamp
// "123".
ProgramArgs ParseProgramArgs(const QStringList& arguments) {
    ProgramArgs a;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& s = arguments[i];
        // A trailing "--data-dir" with nothing after it fails this test and is then dropped by the
        // "--" branch.
        if (s == QLatin1String("--data-dir") && i + 1 < arguments.size()) {
            a.dataDir = arguments[++i];
        } else if (s.startsWith(QLatin1String("--data-dir="))) {
            // 11 is the length of "--data-dir=".
            a.dataDir = s.mid(11);
        } else if (s == QLatin1String("--maximized")) {
            a.maximized = true;
        } else if (s.startsWith(QLatin1String("--"))) {
            continue;
        } else if (a.stamp.isEmpty()) {
            a.stamp = s;
        }
    }
    return a;
}

StartDecision PrepareStart(const ProgramArgs& args, const QString& programFolder,
                           std::unique_ptr<SingleInstance>& instance) {
    StartDecision d;
    const QString folder = ResolveDataFolder(args.dataDir, programFolder);
    d.paths = AppPaths::ForDataFolder(folder);
    // Any AppError from PrepareDataFolder, including a folder that cannot be created, also lands
    // in this catch and shows the write-test message.
    try {
        if (PrepareDataFolder(d.paths) == FolderStatus::MissingDatabase) {
            d.message = MissingDatabaseMessage();
            d.caption = QStringLiteral("错误");
            d.icon = MessageIcon::Warning;
            // exitCode stays 0 here and in the write-test branch below.
            return d;
        }
        RunWriteTest(d.paths);
    } catch (const AppError&) {
        d.message = WriteTestFailedMessage(d.paths);
        d.caption = QStringLiteral("没有权限");
        d.icon = MessageIcon::Error;
        return d;
    }

    bool acquired = false;
    try {
        // The constructor already calls PrivateRuntimeFolder through InstanceKey, which can throw,
        // so it must sit inside the try.
        instance = std::make_unique<SingleInstance>(d.paths.appPath);
        acquired = instance->acquire();
    } catch (const AppError& e) {
        // The private runtime folder is unsafe (nothing may be shared through it), or the
        // socket cannot be set up: the start ends, saying why.
        instance.reset();
        d.message = e.message();
        d.caption = QStringLiteral("错误");
        d.icon = MessageIcon::Error;
        d.exitCode = 1;
        return d;
    }
    if (!acquired) {
        instance.reset();
        // A later start hands its capture stamp over, or without one brings the running
        // program to the front.
        switch (SingleInstance::HandOff(d.paths.appPath, args.stamp)) {
            case HandOffResult::Done:
                break;
            case HandOffResult::NoInstance:
                // Another process holds the data folder but cannot be reached: say so
                // rather than end without a word.
                d.message = NoAnswerMessage();
                d.caption = QStringLiteral("错误");
                d.icon = MessageIcon::Warning;
                d.exitCode = 1;
                break;
            // These end with exitCode 1 and no message, so the caller shows nothing.
            case HandOffResult::InvalidStamp:
            case HandOffResult::Refused:
            case HandOffResult::WrongPeer:
                d.exitCode = 1;
                break;
            case HandOffResult::Stuck:
                d.message = StuckInstanceMessage();
                d.caption = QStringLiteral("错误");
                d.icon = MessageIcon::Warning;
                d.exitCode = 1;
                break;
        }
        return d;
    }
    // `instance` stays set; the caller owns it for the rest of the run.
    d.run = true;
    return d;
}

QString NoAnswerMessage() {
    return QStringLiteral(
        "青禾软件已经在运行（或正在启动、退出），但没有应答，本次启动未完成。\n请稍后再试，或切换到正在运行的"
        "程序。");
}

QString StuckInstanceMessage() {
    return QStringLiteral(
        "正在运行的青禾软件没有响应，本次操作未完成。\n请切换到正在运行的程序查看，必要时关闭后重新启动。");
}

// The lock and socket are freed before the new process starts; otherwise that process would find
// them held and hand off to this one instead of running.
bool RestartProgram(SingleInstance* instance, const QString& dataFolder) {
    if (instance)
        instance->release();
    return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--data-dir"), dataFolder, QStringLiteral("--maximized")});
}

}  // namespace tovana::platform
