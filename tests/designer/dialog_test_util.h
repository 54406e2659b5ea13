#pragma once
// Driving the designer's modal dialogs in tests.
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

#include "designer/ui/dialog_context.h"
#include "support/modal_guard.h"

namespace tovana::test {

// The named child, failing the test when it is missing.
template <typename T>
T* Find(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        ADD_FAILURE() << "no child " << name;
    return child;
}

// A small set of items like a waybill's.
designer::ui::DialogContext WaybillContext();

// Saves the widget's picture as $TOVANA_SCREENSHOT_DIR/NAME.png (when set) and checks that
// the picture is not blank.
void Screenshot(QWidget* widget, const QString& name);

}  // namespace tovana::test
