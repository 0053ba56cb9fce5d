// The status probe and the update check against a real HTTP server on 127.0.0.1.
#include "http_test_server.h"
#include "web_test_support.h"

#include "web/update_checker.h"
#include "web/url_probe.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace rivavez::web {
namespace {

using testing::Answer;
using testing::HttpTestServer;

const QByteArray kVersionPath = "/new/soft/ruzizuz_aviredo/1.54.txt";

// Runs one probe and waits (bounded) for its outcome.
std::optional<ProbeOutcome> probeOnce(UrlProbe &probe, const QUrl &url, int waitMs = 5000)
{
    QObject context;
    std::optional<ProbeOutcome> outcome;
    probe.probe(url, &context, [&](ProbeOutcome o) { outcome = o; });
    testing::waitUntil([&] { return outcome.has_value(); }, waitMs);
    return outcome;
}

TEST(UrlProbe, TrueExactlyWhenTheFinalAnswerIs200)
{
    HttpTestServer server;
    server.route("/ok", Answer::ok("hello"));
    server.route("/missing", Answer::withStatus(404));
    server.route("/broken", Answer::withStatus(500));
    server.route("/moved", Answer::redirect("/ok"));
    server.route("/moved-away", Answer::redirect("/missing", 301));
    // The status is known from the headers; the never-ending body is not waited for.
    server.route("/endless", Answer::inMode(Answer::Mode::HeadersThenStall));
    server.route("/silent", Answer::silent());

    UrlProbe probe;
    probe.setTransferTimeout(10000);
    struct Row {
        const char *path;
        int status;
    };
    for (const Row &row : {Row{"/ok", 200}, Row{"/missing", 404}, Row{"/broken", 500}, Row{"/moved", 200},
                           Row{"/moved-away", 404}, Row{"/endless", 200}}) {
        const std::optional<ProbeOutcome> outcome = probeOnce(probe, QUrl(server.url(row.path)));
        ASSERT_TRUE(outcome.has_value()) << row.path << ": no outcome in time";
        EXPECT_EQ(outcome->status, row.status) << row.path;
        EXPECT_EQ(outcome->ok(), row.status == 200) << row.path;
    }

    // A server that accepts and never answers is given up after the transfer time-out.
    probe.setTransferTimeout(300);
    const std::optional<ProbeOutcome> silent = probeOnce(probe, QUrl(server.url("/silent")));
    ASSERT_TRUE(silent.has_value());
    EXPECT_FALSE(silent->ok());
    EXPECT_EQ(silent->status, 0);
}

// The probe stops each transfer once the status is known. Qt reports an error of its own for
// a 4xx or 5xx answer when the rest of the answer has already arrived; stopping such a reply
// with abort() made Qt report a second error and warn on stderr. No warning may come out of
// Qt's network code, whether the answer was complete, an error, redirected or endless.
TEST(UrlProbe, StoppingAfterTheHeadersLeavesQtSilent)
{
    HttpTestServer server;
    server.route("/ok", Answer::ok("hello"));
    server.route("/missing", Answer::withStatus(404));
    server.route("/broken", Answer::withStatus(500));
    server.route("/moved-away", Answer::redirect("/missing", 301));
    server.route("/endless", Answer::inMode(Answer::Mode::HeadersThenStall));

    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            warnings << text;
    });
    UrlProbe probe;
    for (int round = 0; round < 3; ++round)
        for (const char *path : {"/ok", "/missing", "/broken", "/moved-away", "/endless"})
            EXPECT_TRUE(probeOnce(probe, QUrl(server.url(path))).has_value()) << path;
    // What the network thread had already sent arrives after the outcome; the endless
    // answers' connections are closed by the client.
    EXPECT_TRUE(testing::waitUntil([&] { return server.openConnections() == 0; }, 3000));
    QTest::qWait(200);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(UrlProbe, NothingListeningIsFalseWithoutWaitingForTheTimeout)
{
    UrlProbe probe; // default time-out, 15 s: a refused connection must end well before it
    const std::optional<ProbeOutcome> outcome =
        probeOnce(probe, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(testing::closedPort())), 5000);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok());
}

TEST(UrlProbe, OnlyHttpAddressesAreRequested)
{
    HttpTestServer server;
    UrlProbe probe;
    for (const char *url : {"ftp://127.0.0.1/", "file:///etc/hostname", "", "not an address"}) {
        const std::optional<ProbeOutcome> outcome = probeOnce(probe, QUrl(url));
        ASSERT_TRUE(outcome.has_value()) << url;
        EXPECT_FALSE(outcome->ok()) << url;
    }
    EXPECT_EQ(server.accepted(), 0);
}

TEST(UrlProbe, RequestCarriesItsUserAgentAndRefusesCaches)
{
    HttpTestServer server;
    server.route("/", Answer::ok());
    UrlProbe probe;
    ASSERT_TRUE(probeOnce(probe, QUrl(server.baseUrl())).has_value());
    ASSERT_EQ(server.requests().size(), 1);
    const testing::Request &r = server.requests().first();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("User-Agent"), "InetURL:/1.0");
    EXPECT_EQ(r.header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.header("Pragma"), "no-cache");
}

struct CheckCase {
    const char *name;
    Answer base;
    Answer versionFile;
    bool reachedSite;
    bool notice;
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(UpdateCheck, VerdictFromTheSiteAndTheVersionFile)
{
    const CheckCase &c = GetParam();
    HttpTestServer server;
    server.route("/", c.base);
    server.route("/home", Answer::ok("home"));
    server.route(kVersionPath, c.versionFile);

    QLabel notice;
    UrlProbe probe;
    UpdateChecker checker(&probe, server.baseUrl(), "1.54", &notice);
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    ASSERT_TRUE(checker.checkForUpdate());
    ASSERT_TRUE(finished.wait(5000));

    EXPECT_EQ(finished.first().first().toBool(), c.reachedSite);
    EXPECT_EQ(checker.updateChecked(), c.reachedSite);
    EXPECT_EQ(checker.newVersionFound(), c.notice);
    EXPECT_EQ(notice.text(), c.notice ? QStringLiteral("Обнаружена новая версия") : QString());
    // The version file is asked for only when the site's base answered 200.
    EXPECT_EQ(server.requestsFor(kVersionPath).size(), c.base.status == 200 || c.base.status == 302 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateCheck,
    ::testing::Values(CheckCase{"current", Answer::ok(), Answer::ok("1.54"), true, false},
                      CheckCase{"fileGone404", Answer::ok(), Answer::withStatus(404), true, true},
                      CheckCase{"fileGone410", Answer::ok(), Answer::withStatus(410), true, true},
                      // A failing server says nothing about versions: no notice, try again later.
                      CheckCase{"fileServerError", Answer::ok(), Answer::withStatus(500), false, false},
                      CheckCase{"siteServerError", Answer::withStatus(500), Answer::withStatus(404), false, false},
                      CheckCase{"siteRedirectFollowed", Answer::redirect("/home"), Answer::ok(), true, false}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

TEST(UpdateCheck, NothingListeningLeavesTheCheckToALaterRun)
{
    QLabel notice;
    UrlProbe probe;
    UpdateChecker checker(&probe, QStringLiteral("http://127.0.0.1:%1").arg(testing::closedPort()), "1.54", &notice);
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.checkForUpdate();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_FALSE(checker.updateChecked());
    EXPECT_TRUE(notice.text().isEmpty());
}

TEST(UpdateCheck, OneCheckAtATimeAndNoneOnceTheSiteWasReached)
{
    HttpTestServer server;
    server.route("/", Answer::withStatus(500));
    QLabel notice;
    UrlProbe probe;
    UpdateChecker checker(&probe, server.baseUrl(), "1.54", &notice);
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);

    ASSERT_TRUE(checker.checkForUpdate());
    EXPECT_FALSE(checker.checkForUpdate());
    checker.checkIfNotYetChecked();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(server.requestsFor("/").size(), 1);
    EXPECT_FALSE(checker.updateChecked());

    // The site is back: the end of the next run checks, and after that no run does.
    server.route("/", Answer::ok());
    server.route(kVersionPath, Answer::ok());
    checker.checkIfNotYetChecked();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(checker.updateChecked());
    checker.checkIfNotYetChecked();
    EXPECT_FALSE(checker.checkInFlight());
    QTest::qWait(50);
    EXPECT_EQ(server.requestsFor("/").size(), 2);
    EXPECT_EQ(finished.size(), 2);
}

TEST(UpdateCheck, NoticeBlinksBlackFirstThenRedAndBlack)
{
    QLabel notice(kNewVersionNotice);
    UrlProbe probe;
    UpdateChecker checker(&probe, "http://127.0.0.1:9", "1.54", &notice);
    EXPECT_EQ(checker.blinkTimer()->objectName(), "Timer1");
    EXPECT_EQ(checker.blinkTimer()->interval(), 1000);
    checker.startBlinking();
    EXPECT_TRUE(checker.blinkTimer()->isActive());

    // The first tick comes from the timer itself; the later ones are called directly.
    QSignalSpy ticked(checker.blinkTimer(), &QTimer::timeout);
    ASSERT_TRUE(ticked.wait(3000));
    EXPECT_EQ(notice.palette().color(QPalette::WindowText), QColor(Qt::black));
    checker.blinkTimer()->stop();
    const QColor expected[] = {QColor(255, 0, 0), Qt::black, QColor(255, 0, 0)};
    for (const QColor &colour : expected) {
        checker.blink();
        EXPECT_EQ(notice.palette().color(QPalette::WindowText), colour);
    }
}

} // namespace
} // namespace rivavez::web
