#pragma once
// The progress window of a print job: pages done out of the job's pages, and a cancel that
// stops the job after the page being drawn. It shows only when the job lasts longer than
// half a second, so single waybills print without a flash of a window.
#include <QString>

#include <functional>

class QWidget;

namespace tovana::print::ui {

// A progress callback for PrintRequest::progress that drives a modal progress window over
// `parent`; it answers false once the seller pressed "取消". The window closes when the last
// copy of the callback is gone.
std::function<bool(int pagesDone, int pagesTotal)> PrintProgressWindow(QWidget* parent);

}  // namespace tovana::print::ui
