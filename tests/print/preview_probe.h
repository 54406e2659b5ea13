#pragma once
// Looks into the print preview that the next step opens: once its event loop runs, notes
// how many pages it shows and whether it shows a PDF document, lets the caller act on it
// (screenshots, its buttons) and closes it if it is still open.
#include <QApplication>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include <functional>

#include "print/ui/print_preview.h"

namespace tovana::test {

struct PreviewProbe {
    int pages = -1;  // -1: no preview opened
    bool pdf = false;

    // Arms the probe for the preview opened next; `act` runs on it before it is closed.
    void arm(std::function<void(print::ui::PrintPreview*)> act = {}) {
        pages = -1;
        pdf = false;
        QTimer::singleShot(0, [this, act = std::move(act)] {
            auto* preview = qobject_cast<print::ui::PrintPreview*>(QApplication::activeModalWidget());
            if (!preview)
                return;
            QApplication::processEvents();
            pages = preview->findChild<QPrintPreviewWidget*>()->pageCount();
            pdf = preview->printer()->outputFormat() == QPrinter::PdfFormat;
            if (act)
                act(preview);
            if (preview->isVisible())
                preview->reject();
        });
    }
};

}  // namespace tovana::test
