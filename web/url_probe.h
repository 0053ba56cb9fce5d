// The HTTP status probe: does the server answer this address with "200"?
#pragma once

#include "web/request_limits.h"

#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace rivavez::web {

// Network waits are bounded by this much time without any data moving, so a server that accepts
// the connection and never answers cannot keep a request open for ever.
inline constexpr int kDefaultTransferTimeoutMs = 15000;

struct ProbeOutcome {
    // HTTP status of the final answer after redirects; 0 when no answer came (no connection,
    // time-out, a scheme other than http or https).
    int status = 0;
    bool ok() const { return status == 200; }
};

// Asks a server for an address and reports the status of its answer; the body is never read.
// Requests carry the user agent "InetURL:/1.0", are never answered from a cache (Qt then also
// sends "Cache-Control: no-cache" and "Pragma: no-cache"), and follow redirects except from
// https to http. Only http and https addresses are requested. Uses the system's proxy settings.
class UrlProbe : public QObject {
    Q_OBJECT
public:
    explicit UrlProbe(QObject *parent = nullptr);

    void setTransferTimeout(int ms) { timeoutMs_ = ms; }
    int transferTimeout() const { return timeoutMs_; }
    // No probe lasts longer (its headers must be complete within 10 s of it).
    void setRequestDeadline(int ms) { deadlineMs_ = ms; }

    // Starts a probe and returns at once. `done` runs exactly once, later, on this thread, unless
    // `context` is destroyed first.
    void probe(const QUrl &url, QObject *context, std::function<void(ProbeOutcome)> done);

    static QNetworkRequest request(const QUrl &url, int timeoutMs);

private:
    QNetworkAccessManager *manager_;
    int timeoutMs_ = kDefaultTransferTimeoutMs;
    int deadlineMs_ = kDefaultRequestDeadlineMs;
};

bool isHttpUrl(const QUrl &url);

} // namespace rivavez::web
