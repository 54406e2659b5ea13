#include "print/ui/print_progress.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

#include <memory>

namespace tovana::print::ui {

std::function<bool(int, int)> PrintProgressWindow(QWidget* parent) {
    auto* dialog = new QProgressDialog(QStringLiteral("正在打印…"), QStringLiteral("取消"), 0, 0, parent);
    dialog->setObjectName(QStringLiteral("dlgPrintProgress"));
    dialog->setWindowTitle(QStringLiteral("打印"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(500);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    // Owned by the callback's copies; deleted with the last one (or with its parent).
    std::shared_ptr<QPointer<QProgressDialog>> owner(new QPointer<QProgressDialog>(dialog),
                                                     [](QPointer<QProgressDialog>* p) {
                                                         if (*p)
                                                             (*p)->deleteLater();
                                                         delete p;
                                                     });
    return [owner](int done, int total) {
        QProgressDialog* d = *owner;
        if (!d)
            return true;
        d->setMaximum(total);
        d->setValue(done);
        d->setLabelText(QStringLiteral("正在打印：已完成 %1 页，共 %2 页").arg(done).arg(total));
        QCoreApplication::processEvents();
        return !d->wasCanceled();
    };
}

}  // namespace tovana::print::ui
