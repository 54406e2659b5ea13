/*
 * Builds the small widgets the bill window's pieces share: line edits and buttons carrying an
 * object name, a horizontal row of widgets, and keyed drop-downs filled from choices with their
 * default selected.
 */
#include "bills/ui/form_helpers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/ui/window_ops.h"

namespace tovana::bills::ui {

QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // A length of zero or below leaves the edit's own default limit in place.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Keeps the button from becoming the default button when it takes the focus.
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretchFirst) {
    auto* row = new QHBoxLayout;
    bool first = true;
    for (QWidget* w : widgets) {
        row->addWidget(w, first && stretchFirst ? 1 : 0);
        first = false;
    }
    return row;
}

void ShowChoices(tovana::ui::KeyedComboBox* combo, const QList<Choice>& choices) {
    QStringList names, keys;
    int selected = -1;
    for (const Choice& c : choices) {
        // The index is taken before the choice is appended, so it is that choice's position:
        // choices A, B (default), C give 1. With several defaults the last one wins.
        if (c.isDefault)
            selected = static_cast<int>(names.size());
        names << c.name;
        keys << c.key;
    }
    combo->setItems(names, keys);
    if (selected >= 0)
        combo->setCurrentIndex(selected);
}

void SelectKey(tovana::ui::KeyedComboBox* combo, const QString& key) {
    // A key missing from the list gives index -1, which clears the selection.
    combo->setCurrentIndex(static_cast<int>(combo->keyItems().indexOf(key)));
}

}  // namespace tovana::bills::ui
