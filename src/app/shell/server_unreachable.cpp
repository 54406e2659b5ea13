/*
 * Builds the warning shown when a station's database server does not answer, and asks the seller
 * what to do next. ServerUnreachableMessage names the server by host and port only.
 * AskServerUnreachable puts that text in a modal box with three buttons, keeps the driver's detail
 * behind the box's details, and turns the clicked button into a ServerChoice.
 */
#include "app/shell/server_unreachable.h"

#include <QMessageBox>
#include <QPushButton>

#include "common/errors.h"
#include "storage/connection.h"

namespace tovana::app {

QString ServerUnreachableMessage(const QString& serverUrl) {
    QString host;
    try {
        // ParseServerUrl throws AppError for an address it cannot read; that case gets its own
        // message, which tells the seller to re-enter the server.
        host = storage::ParseServerUrl(serverUrl).hostAndPort();
    } catch (const AppError&) {
        // The stored text is shown nowhere: it may hold a password.
        return QStringLiteral(
            "数据连接设置中的数据库服务器地址不正确。\n\n"
            "选择“打开本机数据文件”本次使用这台电脑上的数据，"
            "再在“系统设置”的“数据连接”中重新填写服务器。");
    }
    return QStringLiteral(
               "无法连接数据库服务器 %1。\n请检查网络和服务器是否开启。\n\n"
               "选择“重试”再次连接，或选择“打开本机数据文件”本次使用这台电脑上的数据。")
        .arg(host);
}

// Blocks until the box closes. 重试 is the default for Enter and 退出 answers Escape.
ServerChoice AskServerUnreachable(QWidget* parent, const QString& serverUrl, const QString& detail) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("连接数据库服务器"),
                    ServerUnreachableMessage(serverUrl), QMessageBox::NoButton, parent);
    box.setDetailedText(detail);
    QPushButton* retry = box.addButton(QStringLiteral("重试"), QMessageBox::AcceptRole);
    QPushButton* local = box.addButton(QStringLiteral("打开本机数据文件"), QMessageBox::ActionRole);
    QPushButton* quit = box.addButton(QStringLiteral("退出"), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(quit);
    box.exec();
    // Any button other than 重试 or 打开本机数据文件 counts as Quit.
    if (box.clickedButton() == retry)
        return ServerChoice::Retry;
    if (box.clickedButton() == local)
        return ServerChoice::LocalFile;
    return ServerChoice::Quit;
}

}  // namespace tovana::app
