#pragma once
// The data item picker (TfrmSelect): system variables, header items and detail items on the
// left, the names of the chosen group on the right (several may be chosen). OK inserts the
// chosen names, in list order and joined with "-", at the caret of the target field,
// replacing its selected text.
#include <QDialog>

#include "designer/ui/dialog_context.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tovana::designer::ui {

class DataItemPicker : public QDialog {
    Q_OBJECT
  public:
    // Groups of the left list.
    enum Group { kSystem = 0, kHeader = 1, kDetail = 2 };

    DataItemPicker(const QString& caption, const DataItems& items, QLineEdit* target,
                   QWidget* parent = nullptr);

    void accept() override;

    // The chosen names joined with "-" (what OK inserts).
    QString chosenText() const;
    QListWidget* groupList() const { return groups_; }
    QListWidget* nameList() const { return names_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showGroup(int group);
    void updateOk();

    DataItems items_;
    QLineEdit* target_;
    QListWidget* groups_;
    QListWidget* names_;
    QPushButton* ok_;
};

// Shows the picker modally; true when OK inserted the names into `target`.
bool PickDataItems(QWidget* parent, const QString& caption, const DataItems& items, QLineEdit* target);

}  // namespace tovana::designer::ui
