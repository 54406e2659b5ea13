#pragma once
#include <QString>
#include <QTemporaryDir>

namespace tovana::test {

// A fresh folder for one test, removed afterwards.
class TempDir {
  public:
    TempDir() { dir_.setAutoRemove(true); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

  private:
    QTemporaryDir dir_;
};

// Absolute path of a file under tests/fixtures.
QString FixturePath(const QString& relative);

}  // namespace tovana::test
