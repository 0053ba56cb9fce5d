/*
 * Sends GET requests through one network manager whose cookie jar lasts as long as the client, so
 * cookies set by one answer go out with later requests. get() hands each answer to a callback as
 * the body or as nothing. A bad scheme, a limit hit, a network error and a non-2xx status all end
 * up as nothing.
 */
#include "web/banner_http.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace rivavez::web {

BannerHttp::BannerHttp(QObject *parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this))
{
    // The jar is parented to the manager, so it lives exactly as long as the client.
    manager_->setCookieJar(new QNetworkCookieJar(manager_));
}

QNetworkCookieJar *BannerHttp::cookieJar() const
{
    return manager_->cookieJar();
}

QNetworkRequest BannerHttp::request(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    // With manual redirects a 3xx answer finishes the reply as it is, and the status check in
    // get() then treats it as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return request;
}

void BannerHttp::get(const QUrl &url, QObject *context, std::function<void(std::optional<QByteArray>)> done)
{
    if (!isHttpUrl(url)) {
        // The failure is posted rather than called at once, so `done` never runs inside get().
        // Tying it to `context` drops it if that object is gone first.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(std::nullopt); });
        return;
    }

    QNetworkReply *reply = manager_->get(request(url, timeoutMs_));
    // The flag is shared between the limit callback and the finished handler, because the handler
    // has to see a limit that was hit earlier.
    auto tooLarge = std::make_shared<bool>(false);
    limitReply(reply, RequestLimits{deadlineMs_, maxBytes_}, [tooLarge] { *tooLarge = true; });
    connect(reply, &QNetworkReply::finished, context, [reply, tooLarge, done = std::move(done)] {
        // A reply without a status code yields 0, which falls outside 200 to 299 and so counts as
        // a failure.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            done(std::nullopt);
            return;
        }
        done(reply->readAll());
    });
    // This is connected after the handler, so the reply is deleted later even when `context` has
    // been destroyed.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace rivavez::web
