/*
 * Every message box of the program comes from one modal QMessageBox helper, ShowBox, which the
 * information, question, warning and error wrappers call with their own icon, caption and buttons.
 * ReportException rethrows a stored exception to sort it by type and turns it into at most one
 * box. Guarded runs an action and passes whatever it throws to that reporter, so an event handler
 * shows a box instead of letting the exception escape.
 */
#include "app/ui/message_box.h"

#include "common/errors.h"

namespace tovana::ui {

QMessageBox::StandardButton ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton, const QString& detail) {
    QMessageBox box(icon, caption, text, buttons, parent);
    // NoButton leaves the choice of default button to QMessageBox itself.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    // For standard buttons exec() returns the value of the button pressed, so the cast gives it
    // back in the enum type.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowInfo(QWidget* parent, const QString& text, const QString& caption) {
    ShowBox(parent, QMessageBox::Information, caption, text);
}

bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
    // Yes is the default button, so Enter answers Yes; any other way of closing the box gives
    // false.
    return ShowBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

bool WarnYesNo(QWidget* parent, const QString& text) {
    return AskYesNo(parent, text, QStringLiteral("警告"));
}

void ShowWarning(QWidget* parent, const QString& text, const QString& caption) {
    ShowBox(parent, QMessageBox::Warning, caption, text);
}

void ShowError(QWidget* parent, const QString& text, const QString& caption) {
    ShowBox(parent, QMessageBox::Critical, caption, text);
}

QString ErrorReporterCaption() {
    return QStringLiteral("青禾软件");
}

void ReportException(std::exception_ptr error, QWidget* parent) {
    QString text, detail;
    QString caption = ErrorReporterCaption();
    QMessageBox::Icon icon = QMessageBox::Warning;
    try {
        // Rethrowing is the only way to reach the type of an exception_ptr. SilentAbort and
        // FormulaError are caught ahead of AppError and std::exception, so both end without a box.
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        return;
    } catch (const FormulaError&) {
        return;
    } catch (const AppError& e) {
        text = e.message();
        detail = e.detail();
        // Some messages come with a caption and icon of their own.
        if (!e.caption().isEmpty()) {
            caption = e.caption();
            // Any other icon value keeps the warning icon.
            icon = e.icon() == AppError::Icon::Information ? QMessageBox::Information
                   : e.icon() == AppError::Icon::Error     ? QMessageBox::Critical
                                                           : QMessageBox::Warning;
        }
    } catch (const std::exception& e) {
        // what() is read in the local 8-bit encoding.
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("未知错误");
    }
    // The box always has a single OK button, with any detail text placed behind its details
    // button.
    ShowBox(parent, icon, caption, text, QMessageBox::Ok, QMessageBox::NoButton, detail);
}

bool Guarded(const std::function<void()>& action, QWidget* parent) {
    try {
        action();
        return true;
    } catch (...) {
        ReportException(std::current_exception(), parent);
        return false;
    }
}

}  // namespace tovana::ui
