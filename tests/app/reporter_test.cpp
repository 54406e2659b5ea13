// The application-wide error reporter of the desktop program's application object. This
// binary has its own main: the application object under test is the one it creates.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>

#include "app/shell/application.h"
#include "app_test_util.h"
#include "common/errors.h"

using namespace tovana;
using tovana::test::BoxRecorder;

namespace {

// Raises what it is told to when it receives an event.
class Thrower : public QObject {
  public:
    std::function<void()> raise;
    int events = 0;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++events;
        if (raise)
            raise();
        return true;
    }
};

TEST(ErrorReporter, ShowsErrorsThatReachTheEventLoopAndGoesOn) {
    BoxRecorder boxes;
    Thrower target;
    target.raise = [] { throw AppError(QStringLiteral("备份文件不存在，无法恢复！")); };
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("青禾软件"));
    EXPECT_EQ(boxes.last().icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.last().text, QStringLiteral("备份文件不存在，无法恢复！"));

    // A database's own text is the box's detail, not part of its message.
    target.raise = [] {
        throw AppError(QStringLiteral("数据库正被其他程序使用，数据没有保存，请稍后再试。"), {},
                       AppError::Icon::Warning, QStringLiteral("database is locked Unable to fetch row"));
    };
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.last().text, QStringLiteral("数据库正被其他程序使用，数据没有保存，请稍后再试。"));
    EXPECT_EQ(boxes.last().detail, QStringLiteral("database is locked Unable to fetch row"));

    target.raise = [] { throw SilentAbort(); };
    QEvent quiet(QEvent::User);
    QCoreApplication::sendEvent(&target, &quiet);
    EXPECT_EQ(boxes.count(), 2);

    target.raise = [] { throw std::out_of_range("index 7"); };
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(boxes.count(), 3);
    EXPECT_EQ(boxes.last().text, QStringLiteral("index 7"));

    // The program goes on: later events are delivered as usual.
    target.raise = nullptr;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(target.events, 5);
    EXPECT_EQ(boxes.count(), 3);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app::TovanaApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
