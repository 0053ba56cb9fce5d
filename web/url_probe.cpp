#include "web/url_probe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace rivavez::web {

bool isHttpUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

UrlProbe::UrlProbe(QObject *parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this))
{
    // The update check and the link probes keep no cookies: only the banner requests do.
    manager_->setCookieJar(new NoCookies(manager_));
}

QNetworkRequest UrlProbe::request(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("InetURL:/1.0"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return request;
}

void UrlProbe::probe(const QUrl &url, QObject *context, std::function<void(ProbeOutcome)> done)
{
    if (!isHttpUrl(url)) {
        // Answered later all the same, so callers see one order of events whatever the address.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(ProbeOutcome{}); });
        return;
    }

    QNetworkReply *reply = manager_->get(request(url, timeoutMs_));
    limitReply(reply, RequestLimits{deadlineMs_, -1});
    auto settled = std::make_shared<bool>(false);
    auto settle = [reply, settled, done = std::move(done)](int status) {
        if (*settled)
            return;
        *settled = true;
        done(ProbeOutcome{status});
    };

    // The status is known as soon as the headers of the final answer arrive; the body is not
    // wanted, so the transfer stops there. A 3xx answer may be a redirect that Qt is about to
    // follow: its outcome comes later, from the next answer's headers or from `finished`.
    //
    // The reply is stopped by deleting it, not by abort(): for a 4xx or 5xx answer whose end
    // has already reached the network thread, Qt's own error report is on its way, and
    // abort() would add a second one (Qt warns on stderr that an error was reported twice).
    // Deleting the reply drops what is still on its way and asks the network thread to end
    // the transfer, once.
    connect(reply, &QNetworkReply::metaDataChanged, context, [reply, settle]() mutable {
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid())
            return;
        const int status = code.toInt();
        if (status >= 300 && status < 400)
            return;
        settle(status);
        reply->deleteLater();
    });
    connect(reply, &QNetworkReply::finished, context, [reply, settle]() mutable {
        settle(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace rivavez::web
