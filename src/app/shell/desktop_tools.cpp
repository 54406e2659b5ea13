/*
 * Finds and starts desktop helper programs and opens web addresses. Programs are looked up on PATH
 * by trying a list of names in order; link addresses come from the settings file or built-in
 * defaults and must be http or https. OpenLink prefers the desktop's default browser through
 * QDesktopServices and otherwise starts a browser found by name, passing the address as a single
 * argument.
 */
#include "app/shell/desktop_tools.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include "common/app_paths.h"
#include "common/ini_file.h"

namespace tovana::app {

// The first name in list order that is found wins; empty when none is found, including for an
// empty list.
QString FindProgram(const QStringList& candidates) {
    for (const QString& name : candidates) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QStringList CalculatorPrograms() {
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("xcalc")};
}

QStringList SystemInformationPrograms() {
    return {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter")};
}

bool StartProgram(const QString& program) {
    // An empty path fails without any attempt to start.
    return !program.isEmpty() && QProcess::startDetached(program, {});
}

QUrl LinkAddress(Link link, const QString& settingsFile) {
    QString key;
    QString fallback;
    switch (link) {
        case Link::Help:
            key = QStringLiteral("HelpUrl");
            fallback = QStringLiteral("https://www.tovana.example/help/");
            break;
        case Link::Forum:
            key = QStringLiteral("ForumUrl");
            fallback = QStringLiteral("https://bbs.tovana.example/");
            break;
        case Link::WebSite:
            key = QStringLiteral("WebSiteUrl");
            fallback = QStringLiteral("https://www.tovana.example/");
            break;
        case Link::Product:
            key = QStringLiteral("ProductUrl");
            fallback = QStringLiteral("https://www.tovana.example/product/");
            break;
    }
    // With no settings file the defaults are used without reading anything; the value is trimmed,
    // so whitespace alone counts as unset.
    const QString stored =
        settingsFile.isEmpty() ? QString() : ReadIni(settingsFile, QStringLiteral("Links"), key).trimmed();
    const QUrl url(stored.isEmpty() ? fallback : stored, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QUrl(fallback);
    return url;
}

namespace {

// The desktop names a default browser for web addresses (xdg-open would then find one).
bool DesktopHasDefaultBrowser() {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Both tools are needed: xdg-mime to ask for the handler, xdg-open for QDesktopServices to
    // open the page.
    if (xdgMime.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/https")});
    // The query may take at most 3 s; a process that hangs is killed, given 1 s to end, and counts
    // as no default browser.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // Success needs exit code 0 and a handler name in the output.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

// $BROWSER (its first entry), else a browser known by name on PATH.
QString FindBrowser() {
    // Entries are tried in order and the first one found on PATH is returned; empty entries are
    // skipped.
    for (const QString& entry : qEnvironmentVariable("BROWSER").split(u':', Qt::SkipEmptyParts)) {
        const QString found = QStandardPaths::findExecutable(entry.trimmed());
        if (!found.isEmpty())
            return found;
    }
    return FindProgram({QStringLiteral("x-www-browser"), QStringLiteral("firefox"),
                        QStringLiteral("firefox-esr"), QStringLiteral("chromium"),
                        QStringLiteral("chromium-browser"), QStringLiteral("google-chrome"),
                        QStringLiteral("google-chrome-stable"), QStringLiteral("microsoft-edge"),
                        QStringLiteral("epiphany-browser"), QStringLiteral("epiphany"),
                        QStringLiteral("falkon"), QStringLiteral("konqueror")});
}

}  // namespace

bool OpenLink(const QUrl& url) {
    // The same scheme rule as LinkAddress, applied again because callers may build the URL
    // themselves.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    if (DesktopHasDefaultBrowser())
        return QDesktopServices::openUrl(url);
    const QString browser = FindBrowser();
    // The fully encoded address is the only argument; no shell is involved.
    return !browser.isEmpty() && QProcess::startDetached(browser, {url.toString(QUrl::FullyEncoded)});
}

QString NoBrowserMessage(const QUrl& url) {
    return QStringLiteral("没有找到可以打开网页的浏览器，请先安装一个浏览器。\n网址：") +
           url.toDisplayString();
}

}  // namespace tovana::app
