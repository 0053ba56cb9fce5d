// The banner's HTTP client: GET requests for the banner list and the pictures.
#pragma once

#include "web/url_probe.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkCookieJar;
class QNetworkRequest;

namespace rivavez::web {

// Bodies larger than this are abandoned (a failed request): the list and the pictures are small,
// and an endless answer must not fill the memory.
inline constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;

// Requests carry "Accept: text/html, */*" and "User-Agent: Mozilla/3.0 (compatible; Indy Library)";
// cookies the site sets are kept for later requests of this client. A redirect answer is not
// followed and counts as a failed request, as does any status outside 2xx, a network error, a
// time-out, a request over its deadline (headers within 10 s, all within a minute), an
// oversized body and an address that is not http or https. The body is returned as
// raw bytes.
class BannerHttp : public QObject {
    Q_OBJECT
public:
    explicit BannerHttp(QObject *parent = nullptr);

    void setTransferTimeout(int ms) { timeoutMs_ = ms; }
    void setMaxBodyBytes(qint64 bytes) { maxBytes_ = bytes; }
    void setRequestDeadline(int ms) { deadlineMs_ = ms; }
    QNetworkCookieJar *cookieJar() const;

    // Starts a GET and returns at once. `done` runs exactly once, later, with the body or nothing
    // when the request failed, unless `context` is destroyed first.
    void get(const QUrl &url, QObject *context, std::function<void(std::optional<QByteArray>)> done);

    static QNetworkRequest request(const QUrl &url, int timeoutMs);

private:
    QNetworkAccessManager *manager_;
    int timeoutMs_ = kDefaultTransferTimeoutMs;
    qint64 maxBytes_ = kDefaultMaxBodyBytes;
    int deadlineMs_ = kDefaultRequestDeadlineMs;
};

} // namespace rivavez::web
