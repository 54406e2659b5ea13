// The window tests' guard against dialogs that nobody answers: each probe below would hang
// or pass without checking anything; run in a child process, each must fail quickly and say
// why. The probes are disabled, so that they run only when this test asks for them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/modal_guard.h"

namespace {

TEST(DISABLED_ModalGuardProbe, ARealMessageBox) {
    QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("nobody answers this box"));
}

TEST(DISABLED_ModalGuardProbe, ADialogNobodyAnswers) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("waiting dialog"));
    dialog.exec();
}

TEST(DISABLED_ModalGuardProbe, AnAwaitedDialogThatNeverOpens) {
    bool ran = false;
    tovana::test::OnNextModal([&](QDialog* d) {
        ran = true;
        d->accept();
    });
    QCoreApplication::processEvents();
}

TEST(DISABLED_ModalGuardProbe, AFailedCheckInsideTheActionLeavesNoDialogOpen) {
    tovana::test::OnNextModal([](QDialog*) { ASSERT_TRUE(false) << "the scripted check failed"; });
    QDialog dialog;
    dialog.exec();
}

TEST(ModalGuard, FailsEveryProbeQuicklyAndSaysWhy) {
    // Only the unanswered dialog may wait for the guard's time limit; the others must end
    // long before it.
    struct Case {
        const char* probe;
        const char* says;
        const char* limitMs;
    } cases[] = {
        {"ARealMessageBox", "an unexpected message box showed: QMessageBox \"提示\": nobody answers this box",
         "60000"},
        {"ADialogNobodyAnswers", "a modal window stayed open for", "1000"},
        {"AnAwaitedDialogThatNeverOpens", "a dialog that the test waited for never opened", "60000"},
        {"AFailedCheckInsideTheActionLeavesNoDialogOpen", "the scripted check failed", "60000"},
    };
    for (const Case& c : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOVANA_TEST_MODAL_TIMEOUT_MS"), QString::fromLatin1(c.limitMs));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=DISABLED_ModalGuardProbe.") + QString::fromLatin1(c.probe)});
        const bool ended = child.waitForFinished(30000);
        if (!ended)
            child.kill();
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_TRUE(ended) << c.probe << " hung";
        EXPECT_NE(child.exitCode(), 0) << c.probe << " passed:\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.says))) << c.probe << ":\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  FAILED  ] DISABLED_ModalGuardProbe.") +
                                 QString::fromLatin1(c.probe)))
            << c.probe << ":\n"
            << out.toStdString();
    }
}

}  // namespace
