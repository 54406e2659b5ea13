#pragma once
// Small builders the bill window's pieces share: named boxes and buttons, a row of widgets,
// and drop-downs filled from the choices of the bill data.
#include <QList>
#include <QString>
#include <initializer_list>

#include "bills/bill_window_data.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tovana::ui {
class KeyedComboBox;
}

namespace tovana::bills::ui {

QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength = 0);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption);
// The widgets side by side, the first one stretching when `stretchFirst`.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretchFirst = true);
// Fills the drop-down and selects the default choice; nothing selected without one.
void ShowChoices(tovana::ui::KeyedComboBox* combo, const QList<Choice>& choices);
// Selects the entry whose key is `key`; no selection when the key is not in the list.
void SelectKey(tovana::ui::KeyedComboBox* combo, const QString& key);

}  // namespace tovana::bills::ui
