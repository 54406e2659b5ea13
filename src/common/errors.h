#pragma once
// The three kinds of error the program raises. Every failure the user must read is an
// AppError carrying its (Chinese) message; SilentAbort ends an action without a message;
// FormulaError is the formula language's silent kind that turns into a printed error value.
#include <QString>

#include <stdexcept>

namespace tovana {

class AppError : public std::runtime_error {
  public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

  private:
    QString message_;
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
