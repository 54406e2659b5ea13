/*
 * Routes three gestures to the one pickRequested signal: a double-click on an enabled, writable
 * field, F2 with no modifier, and the trailing action that addPickButton adds. All other input
 * goes to QLineEdit unchanged.
 */
#include "designer/ui/item_edit.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>

namespace tovana::designer::ui {

ItemEdit::ItemEdit(QWidget* parent) : QLineEdit(parent) {}

void ItemEdit::addPickButton(const QString& toolTip) {
    QAction* pick = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), TrailingPosition);
    pick->setToolTip(toolTip);
    connect(pick, &QAction::triggered, this, &ItemEdit::pickRequested);
}

void ItemEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (isEnabled() && !isReadOnly()) {
        emit pickRequested();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void ItemEdit::keyPressEvent(QKeyEvent* event) {
    // Shift+F2 and other key combinations still reach QLineEdit.
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        emit pickRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace tovana::designer::ui
