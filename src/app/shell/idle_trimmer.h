#pragma once
// Gives unused heap memory back to the system after a minute without user input.
#include <QObject>
#include <QTimer>

#include <functional>

namespace tovana::app {

class IdleTrimmer : public QObject {
    Q_OBJECT
  public:
    // `trim` defaults to returning free heap pages to the system (malloc_trim).
    explicit IdleTrimmer(int idleMs = 60000, std::function<void()> trim = {}, QObject* parent = nullptr);
    ~IdleTrimmer() override;
    int trimCount() const { return trims_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTimer timer_;
    std::function<void()> trim_;
    int trims_ = 0;
};

// Returns free heap memory to the system and processes pending events.
void TrimWorkingSet();

}  // namespace tovana::app
