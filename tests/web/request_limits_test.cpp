// Every request ends, whatever the server sends: headers that never end, a body that keeps
// trickling in. The update check's probe keeps no cookies; the banner client does.
#include "http_test_server.h"
#include "web_test_support.h"

#include "web/banner_http.h"
#include "web/url_probe.h"

#include <QElapsedTimer>
#include <QNetworkCookieJar>

#include <gtest/gtest.h>

#include <optional>

namespace rivavez::web {
namespace {

using testing::Answer;
using testing::HttpTestServer;

// Both clients get a 1.5 s deadline, well under the 8 s each wait allows, so an end within 6 s
// comes from the deadline rather than from the wait running out.
TEST(RequestLimits, EndlessHeadersAndBodiesEndAtTheDeadline)
{
    HttpTestServer server;
    server.route("/headers", Answer::inMode(Answer::Mode::EndlessHeaders));
    server.route("/trickle", Answer::inMode(Answer::Mode::TrickleBody));
    UrlProbe probe;
    probe.setRequestDeadline(1500);
    BannerHttp http;
    http.setRequestDeadline(1500);

    for (const char *path : {"/headers", "/trickle"}) {
        QElapsedTimer clock;
        clock.start();
        QObject context;
        // The outer optional records that the callback ran at all; the inner one is empty when the
        // GET failed, which is what a request stopped by its deadline must report.
        std::optional<std::optional<QByteArray>> body;
        http.get(QUrl(server.url(path)), &context, [&](std::optional<QByteArray> b) { body = std::move(b); });
        ASSERT_TRUE(testing::waitUntil([&] { return body.has_value(); }, 8000)) << path << ": the GET never ended";
        // Ending is not enough: an answer cut off by the deadline must count as a failure, not as
        // a partial body.
        EXPECT_FALSE(body->has_value()) << path;
        EXPECT_LT(clock.elapsed(), 6000) << path;
    }

    // The probe stops at the headers of an answer; headers that never end stop it by time.
    QElapsedTimer clock;
    clock.start();
    QObject context;
    std::optional<ProbeOutcome> outcome;
    probe.probe(QUrl(server.url("/headers")), &context, [&](ProbeOutcome o) { outcome = o; });
    ASSERT_TRUE(testing::waitUntil([&] { return outcome.has_value(); }, 8000)) << "the probe never ended";
    EXPECT_FALSE(outcome->ok());
    EXPECT_LT(clock.elapsed(), 6000);
}

// Each request is awaited before the next starts, so the two /again requests reach the server in a
// known order: the probe's first, the banner client's second.
TEST(RequestLimits, OnlyTheBannerClientKeepsCookies)
{
    HttpTestServer server;
    Answer withCookie = Answer::ok("x");
    // Path=/ makes the cookie apply to /again too, so a client that kept it would send it back
    // there.
    withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
    server.route("/set", withCookie);
    server.route("/again", Answer::ok("y"));

    UrlProbe probe;
    BannerHttp http;
    QObject context;
    int done = 0;
    probe.probe(QUrl(server.url("/set")), &context, [&](ProbeOutcome) { ++done; });
    ASSERT_TRUE(testing::waitUntil([&] { return done == 1; }));
    probe.probe(QUrl(server.url("/again")), &context, [&](ProbeOutcome) { ++done; });
    ASSERT_TRUE(testing::waitUntil([&] { return done == 2; }));
    http.get(QUrl(server.url("/set")), &context, [&](std::optional<QByteArray>) { ++done; });
    ASSERT_TRUE(testing::waitUntil([&] { return done == 3; }));
    http.get(QUrl(server.url("/again")), &context, [&](std::optional<QByteArray>) { ++done; });
    ASSERT_TRUE(testing::waitUntil([&] { return done == 4; }));

    const QList<testing::Request> again = server.requestsFor("/again");
    ASSERT_EQ(again.size(), 2);
    // An empty Cookie header on the probe's /again shows it dropped what /set gave it; the banner
    // client's /again carries the value back.
    EXPECT_TRUE(again[0].header("Cookie").isEmpty()) << "the probe sent " << again[0].header("Cookie").toStdString();
    EXPECT_EQ(again[1].header("Cookie"), "session=abc");
}

} // namespace
} // namespace rivavez::web
