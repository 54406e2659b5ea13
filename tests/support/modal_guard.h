#pragma once
// Window tests never wait on a window that nobody answers. The shared main of the window
// tests installs a guard that
// - fails the running test at once when a real message box shows (the program's boxes are
//   answered by a responder in tests; a box that reaches the screen was not expected) and
//   closes it;
// - fails the test and closes any other modal window that stays open longer than the limit
//   (a dialog whose scripted answer never came);
// - fails the test when an action armed with OnNextModal never ran, and drops it, so that
//   it cannot act on a later test's dialog.
#include <QDialog>
#include <QWidget>

#include <functional>

namespace tovana::test {

// Runs `action` on the next modal dialog that opens (one that is not `current`), from the
// event loop of the dialog that opens it. When the action returns with the dialog still
// open after a failed check, the dialog is rejected, so that the test goes on to report.
void OnNextModal(std::function<void(QDialog*)> action, QWidget* current = nullptr);

// Installs the guard; called once by the window tests' main.
void InstallModalGuard();

// How long a modal window may stay open before the guard closes it, in milliseconds.
int ModalTimeoutMs();

}  // namespace tovana::test
