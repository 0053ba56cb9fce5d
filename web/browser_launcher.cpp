/*
 * Picks a browser by looking for fixed program names in order and starts it detached. open()
 * checks the link first, so a refused link never leads to a search or a start.
 */
#include "web/browser_launcher.h"

#include <QProcess>
#include <QStandardPaths>

namespace rivavez::web {

const QStringList &browserPrograms()
{
    static const QStringList programs = {
        QStringLiteral("google-chrome"),    QStringLiteral("google-chrome-stable"),
        QStringLiteral("chromium"),         QStringLiteral("chromium-browser"),
        QStringLiteral("firefox"),          QStringLiteral("firefox-esr"),
        QStringLiteral("opera"),
        QStringLiteral("epiphany-browser"), QStringLiteral("epiphany"),
        QStringLiteral("falkon"),           QStringLiteral("konqueror"),
    };
    return programs;
}

std::optional<QString> browserSafeLink(const QString &link)
{
    // Tolerant mode repairs stray characters such as spaces instead of refusing the link.
    const QUrl url(link.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case. A missing host also refuses a link such as "http:" on
    // its own.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return std::nullopt;
    // The encoded form percent-escapes characters such as spaces, so the browser gets one argument
    // that begins with the scheme.
    return QString::fromLatin1(url.toEncoded());
}

QString BrowserLauncher::findBrowser() const
{
    for (const QString &program : browserPrograms()) {
        // An empty search path makes findExecutable look through PATH.
        const QString path = QStandardPaths::findExecutable(program, searchPath_);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString BrowserLauncher::open(const QString &link) const
{
    const std::optional<QString> safe = browserSafeLink(link);
    if (!safe)
        return {};
    const QString browser = findBrowser();
    // A browser that is found but cannot be started also yields an empty result.
    if (browser.isEmpty() || !QProcess::startDetached(browser, {*safe}))
        return {};
    return browser;
}

} // namespace rivavez::web
