#pragma once
// A one-line edit that asks for the data item picker: by a double-click or F2, and by the
// flat button at its right end when it has one.
#include <QLineEdit>

namespace tovana::designer::ui {

class ItemEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit ItemEdit(QWidget* parent = nullptr);
    // Adds the flat button inside the right end; its click asks for the picker too.
    void addPickButton(const QString& toolTip);

  signals:
    void pickRequested();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tovana::designer::ui
