#pragma once
// The message boxes of the program, with their fixed captions and icons, behind one helper.
// Every box is a real QMessageBox shown modally (tests answer it as a user would).
#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>

namespace tovana::ui {

// Shows one box and returns the button pressed; `detail` goes behind the box's details
// button.
QMessageBox::StandardButton ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                    const QString& detail = {});

// Information after success: "系统提示" (or a specific caption), information icon, OK.
void ShowInfo(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("系统提示"));
// A question before a change: "询问", question icon, Yes/No; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("询问"));
// A warning before a risky step: "警告", question icon, Yes/No; true for Yes.
bool WarnYesNo(QWidget* parent, const QString& text);
// A warning to read: "警告", warning icon, OK.
void ShowWarning(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("警告"));
// An error: "错误", error icon, OK.
void ShowError(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("错误"));

// The caption of the application-wide error reporter.
QString ErrorReporterCaption();  // "青禾软件"

// The application-wide error reporter: an AppError (or any other exception with a text)
// is shown with its text, caption "青禾软件" and the warning icon; SilentAbort and
// FormulaError end quietly.
void ReportException(std::exception_ptr error, QWidget* parent = nullptr);

// Runs an action of a window event; whatever it raises goes to the error reporter.
// True when the action ran to its end.
bool Guarded(const std::function<void()>& action, QWidget* parent = nullptr);

}  // namespace tovana::ui
