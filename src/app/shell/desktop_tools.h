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
bool StartProgram(const QString& program);

// The maker's addresses: settings in section "Links" of the main window's settings file
// `settingsFile`, with built-in defaults. Only http and https addresses are used.
enum class Link { Help, Forum, WebSite, Product };
QUrl LinkAddress(Link link, const QString& settingsFile);
// Opens an http(s) address in the desktop's default browser (or, without one set, the
// first known browser on PATH); false for anything else and when no browser is found.
bool OpenLink(const QUrl& url);
// The message shown when no browser could open `url`.
QString NoBrowserMessage(const QUrl& url);

// How a window starts desktop programs and opens web addresses: the functions above,
// unless whoever builds the window gives others (a test watching what is started).
struct DesktopTools {
    std::function<bool(const QString& program)> startProgram = &StartProgram;
    std::function<bool(const QUrl& url)> openLink = &OpenLink;
    // The settings file with the maker's addresses (LinkAddress); empty: the defaults.
    QString linksFile;
};

}  // namespace tovana::app
