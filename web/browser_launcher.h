// Opening a banner's link in a web browser program found on this machine.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace rivavez::web {

// The browsers tried, in this order; the first one found on the search path is started:
// Chrome, Firefox, Opera, then other browsers that Debian packages as programs. The system's
// default-browser helpers (xdg-open, x-www-browser, sensible-browser) are deliberately absent:
// when none of these browsers is installed, a click does nothing.
const QStringList &browserPrograms();

// The link as it may be handed to a browser: an http or https address with a host, in its encoded
// form, which always starts with "http" and so can never be read as a command-line option.
// Anything else (an empty link, "-option", "javascript:", "file:") yields nothing.
std::optional<QString> browserSafeLink(const QString &link);

class BrowserLauncher {
public:
    // Folders searched for the programs; empty means the PATH.
    void setSearchPath(QStringList folders) { searchPath_ = std::move(folders); }

    // Full path of the first browser found, empty when none.
    QString findBrowser() const;

    // Starts the first browser found, detached, with the link as its one argument. Returns the
    // program started; empty when the link is refused, no browser is found or it cannot start.
    QString open(const QString &link) const;

private:
    QStringList searchPath_;
};

} // namespace rivavez::web
