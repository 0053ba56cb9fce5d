// Bounds every network request of the web extras, whatever the server does.
#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QtGlobal>

#include <functional>

class QNetworkReply;

namespace rivavez::web {

// No request lives longer than this, however steadily data keeps coming.
inline constexpr int kDefaultRequestDeadlineMs = 60000;
// The headers of an answer must be complete this soon: Qt counts no header bytes, so an
// answer whose headers never end is stopped by time before it can fill the memory.
inline constexpr int kHeaderDeadlineMs = 10000;

struct RequestLimits {
    int deadlineMs = kDefaultRequestDeadlineMs;
    qint64 maxBodyBytes = -1; // -1: the caller never reads the body
};

// Aborts `reply` when it passes a limit; `exceeded` (may be empty) runs first. The reply then
// finishes with an error, as a failed request does.
void limitReply(QNetworkReply *reply, const RequestLimits &limits, std::function<void()> exceeded = {});

// A cookie jar that keeps nothing and sends nothing.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace rivavez::web
