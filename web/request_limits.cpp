/*
 * Puts up to three limits on one reply: an overall deadline, a shorter deadline for the headers,
 * and a body size when maxBodyBytes is zero or more. Every limit calls the same stop step.
 */
#include "web/request_limits.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

#include <memory>

namespace rivavez::web {

void limitReply(QNetworkReply *reply, const RequestLimits &limits, std::function<void()> exceeded)
{
    auto stop = [reply, exceeded = std::move(exceeded)] {
        // A timer that fires after the reply has finished must neither report nor abort.
        if (reply->isFinished())
            return;
        if (exceeded)
            exceeded();
        reply->abort();
    };
    // Both timers belong to the reply and go with it.
    QTimer::singleShot(limits.deadlineMs, reply, stop);
    auto headersDone = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [headersDone] { *headersDone = true; });
    // With the defaults, min(10000, 60000) gives the headers 10 s. A 5000 ms deadline makes both
    // timers 5 s.
    QTimer::singleShot(std::min(kHeaderDeadlineMs, limits.deadlineMs), reply, [headersDone, stop] {
        if (!*headersDone)
            stop();
    });
    if (limits.maxBodyBytes >= 0) {
        const qint64 maxBytes = limits.maxBodyBytes;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [maxBytes, stop](qint64 received, qint64 total) {
            // total is the announced length, so a body announced as too large is stopped before
            // its bytes arrive.
            if (received > maxBytes || total > maxBytes)
                stop();
        });
    }
}

} // namespace rivavez::web
