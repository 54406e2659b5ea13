#pragma once
// The three kinds of error the program raises. Every failure the user must read is an
// AppError carrying its (Chinese) message; SilentAbort ends an action without a message;
// FormulaError is the formula language's silent kind that turns into a printed error value.
#include <QString>

#include <stdexcept>

namespace tovana {

class AppError : public std::runtime_error {
  public:
    enum class Icon { Warning, Information, Error };

    // A message for the user. It is shown with the caption "青禾软件" and the warning icon
    // unless it names a caption and icon of its own; `detail` (a library's own text, for
    // example) is offered behind the box's details button, not in its message.
    explicit AppError(const QString& message, const QString& caption = {}, Icon icon = Icon::Warning,
                      const QString& detail = {})
        : std::runtime_error(message.toStdString()),
          message_(message),
          caption_(caption),
          detail_(detail),
          icon_(icon) {}
    const QString& message() const noexcept { return message_; }
    const QString& caption() const noexcept { return caption_; }
    const QString& detail() const noexcept { return detail_; }
    Icon icon() const noexcept { return icon_; }

  private:
    QString message_;
    QString caption_;
    QString detail_;
    Icon icon_;
};

class SilentAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "silent abort"; }
};

class FormulaError : public std::runtime_error {
  public:
    explicit FormulaError(const QString& message = {})
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

  private:
    QString message_;
};

}  // namespace tovana
