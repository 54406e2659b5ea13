#pragma once
// The desktop's helpers the main window starts: calculator, system information, the web
// browser for the maker's pages. Programs are started by path with an argument list.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace tovana::app {

// The first of the programs found on PATH, or empty.
QString FindProgram(const QStringList& candidates);
QStringList CalculatorPrograms();         // gnome-calculator, kcalc, galculator, xcalc
QStringList SystemInformationPrograms();  // hardinfo2, hardinfo, kinfocenter

// Starts the program detached with no arguments; false when it could not be started.
// Tests replace the starter.
bool StartProgram(const QString& program);
void SetProgramStarter(std::function<bool(const QString& program)> starter);

// The maker's addresses: settings in section "Links" of the main window's settings file,
// with built-in defaults. Only http and https addresses are used.
enum class Link { Help, Forum, WebSite, Product };
QUrl LinkAddress(Link link);
// Opens an http(s) address in the default browser; false for anything else.
bool OpenLink(const QUrl& url);
void SetLinkOpener(std::function<bool(const QUrl& url)> opener);

}  // namespace tovana::app
