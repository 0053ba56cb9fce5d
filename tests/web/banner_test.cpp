// The advertising banner against a real HTTP server on 127.0.0.1.
#include "http_test_server.h"
#include "jpeg_samples.h"
#include "web_test_support.h"

#include "web/banner_http.h"
#include "web/banner_rotator.h"
#include "web/jpeg_decoder.h"
#include "web/url_probe.h"

#include <QLabel>
#include <QNetworkCookieJar>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <gtest/gtest.h>

namespace rivavez::web {
namespace {

using testing::Answer;
using testing::HttpTestServer;
using Outcome = BannerRotator::StepOutcome;

// The list's path on the test server; start-up fetches it, and each test routes its own answer
// here.
const QByteArray kListPath = "/banner/vivezi_dozozed/banner.txt";

// A rotator wired to a test server, as the main window's start-up wires it.
struct Banner {
    explicit Banner(HttpTestServer &server) : server(server)
    {
        // The strip's size is what pictures are scaled into: TwoLineListShowsItsBannerAtEveryStep
        // expects exactly 899 x 100.
        strip.resize(899, 100);
        // Both network helpers time out after 5 s, which bounds every request by the same 5 s the
        // spies wait.
        probe.setTransferTimeout(5000);
        http.setTransferTimeout(5000);
    }

    // Runs the start-up and waits for it; true when the list was fetched.
    bool startUp()
    {
        // The spy is made before startUp so that a signal emitted during the call itself is not
        // missed.
        QSignalSpy finished(&rotator, &BannerRotator::startUpFinished);
        rotator.startUp(QUrl(server.url(QString::fromLatin1(kListPath))));
        EXPECT_TRUE(finished.wait(5000)) << "start-up did not end";
        // The first argument of the first emission is the success flag; after a timed-out wait the
        // spy is empty and the result is false.
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    // One rotation step, waited for.
    Outcome step()
    {
        QSignalSpy finished(&rotator, &BannerRotator::stepFinished);
        rotator.rotate();
        // rotate can report its outcome before it returns (Busy, Skipped), so the test waits only
        // when nothing has arrived yet.
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(5000)) << "step did not end";
        }
        // A step that never reported is counted as Busy, so a stalled step fails the caller's
        // comparison instead of reading an empty spy.
        return finished.isEmpty() ? Outcome::Busy : finished.first().first().value<Outcome>();
    }

    HttpTestServer &server;
    QLabel strip;
    QLabel linkLabel;
    UrlProbe probe;
    BannerHttp http;
    // Declared last, so the probe, downloader and labels it points at are built before it and, in
    // reverse order of destruction, outlive it.
    BannerRotator rotator{&probe, &http, &strip, &linkLabel};
};

QColor stripCentre(const QLabel &strip)
{
    // The centre pixel of the shown pixmap; a null pixmap yields an invalid colour.
    return strip.pixmap().toImage().pixelColor(strip.pixmap().width() / 2, strip.pixmap().height() / 2);
}

bool nearColour(QColor a, QColor b)
{
    // Up to 8 per channel absorbs the colour drift of JPEG compression and scaling, while red,
    // green and blue stay far apart.
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

TEST(Banner, StartUpWithoutTheListKeepsTheDefaultLinkAndNoTimer)
{
    HttpTestServer server;
    server.route("/real.txt", Answer::ok("pic\nlink\n"));
    // Not there; and there only through a redirect, which the list fetch does not follow.
    for (const Answer &answer : {Answer::withStatus(404), Answer::redirect("/real.txt")}) {
        server.route(kListPath, answer);
        // A new Banner for each answer keeps the rotator's state from carrying over, while the
        // server and its /real.txt route are reused.
        Banner banner(server);
        EXPECT_FALSE(banner.startUp());
        EXPECT_EQ(banner.rotator.bannerList().count(), 0);
        EXPECT_FALSE(banner.rotator.rotationTimer()->isActive());
        EXPECT_EQ(banner.rotator.link(), kDefaultAdvertiserLink);
        EXPECT_EQ(banner.linkLabel.text(), kDefaultAdvertiserLink);
        EXPECT_TRUE(banner.strip.pixmap().isNull());
    }
}

TEST(Banner, EmptyListDrawsMinusOneAndChangesNothing)
{
    HttpTestServer server;
    server.route(kListPath, Answer::ok(""));
    Banner banner(server);
    ASSERT_TRUE(banner.startUp());
    EXPECT_EQ(banner.rotator.rotationTimer()->objectName(), "Timer4");
    EXPECT_EQ(banner.rotator.rotationTimer()->interval(), 60000);
    EXPECT_TRUE(banner.rotator.rotationTimer()->isActive());
    // Counted after start-up, so any request made by the steps would show up at the end.
    const qsizetype requestsAfterStartUp = server.requests().size();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(banner.step(), Outcome::Skipped);
        EXPECT_EQ(banner.rotator.bannerIndex(), -1);
    }
    // An empty list makes the steps skip without any network traffic.
    EXPECT_EQ(server.requests().size(), requestsAfterStartUp);
    EXPECT_EQ(banner.rotator.link(), kDefaultAdvertiserLink);
}

TEST(Banner, OneLineListProbesThePictureAndStopsForWantOfALink)
{
    HttpTestServer server;
    // One line, ending in CR LF: a picture address with no link line after it.
    server.route(kListPath, Answer::ok(server.url("/a.jpg").toLatin1() + "\r\n"));
    server.route("/a.jpg", Answer::ok(testing::solidJpeg(20, 10, Qt::red)));
    Banner banner(server);
    ASSERT_TRUE(banner.startUp());
    ASSERT_EQ(banner.rotator.bannerList().count(), 1);
    EXPECT_EQ(banner.step(), Outcome::NoLinkLine);
    EXPECT_EQ(banner.rotator.bannerIndex(), 0);
    EXPECT_EQ(banner.rotator.link(), kDefaultAdvertiserLink);
    EXPECT_TRUE(banner.strip.pixmap().isNull());
    // Probed, never downloaded.
    const QList<testing::Request> asked = server.requestsFor("/a.jpg");
    ASSERT_EQ(asked.size(), 1);
    // The single request carries the probe's user agent: the picture's existence was checked, but
    // the picture was never downloaded because there is no link.
    EXPECT_EQ(asked.first().header("User-Agent"), "InetURL:/1.0");
}

TEST(Banner, TwoLineListShowsItsBannerAtEveryStep)
{
    HttpTestServer server;
    server.route(kListPath, Answer::ok(server.url("/a.jpg").toLatin1() + "\nhttp://a.example.invalid/"));
    // Twice the strip's size in each direction: 1798 / 2 = 899 and 200 / 2 = 100, so scaling it
    // down fills the strip exactly.
    server.route("/a.jpg", Answer::ok(testing::solidJpeg(1798, 200, Qt::red)));
    Banner banner(server);
    ASSERT_TRUE(banner.startUp());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(banner.step(), Outcome::Shown);
        EXPECT_EQ(banner.rotator.bannerIndex(), 0);
    }
    EXPECT_EQ(banner.rotator.link(), "http://a.example.invalid/");
    EXPECT_EQ(banner.linkLabel.text(), "http://a.example.invalid/");
    EXPECT_EQ(banner.strip.pixmap().size(), QSize(899, 100)); // scaled down into the strip
    EXPECT_TRUE(nearColour(stripCentre(banner.strip), Qt::red));
    EXPECT_EQ(server.requestsFor("/a.jpg").size(), 4); // a probe and a download per step
}

// Three banners: A (good), B (good), C (not a JPEG). Mixed line ends and a final break.
TEST(Banner, SixLineListFollowsTheNeverSeededDraws)
{
    HttpTestServer server;
    // Lines end in CR LF, a bare CR, LF, CR LF, CR LF and CR LF. The count of 6 checked below
    // means each style splits a line and the final break adds no empty line.
    const QByteArray list = server.url("/a.jpg").toLatin1() + "\r\nhttp://a.invalid/\r"
        + server.url("/b.jpg").toLatin1() + "\nhttp://b.invalid/\r\n"
        + server.url("/c.jpg").toLatin1() + "\r\nhttp://c.invalid/\r\n";
    server.route(kListPath, Answer::ok(list));
    server.route("/a.jpg", Answer::ok(testing::solidJpeg(100, 50, Qt::red)));
    server.route("/b.jpg", Answer::ok(testing::solidJpeg(100, 50, Qt::blue)));
    server.route("/c.jpg", Answer::ok("<html>not a picture</html>"));
    Banner banner(server);
    QSignalSpy errors(&banner.rotator, &BannerRotator::pictureError);
    ASSERT_TRUE(banner.startUp());
    ASSERT_EQ(banner.rotator.bannerList().count(), 6);

    struct Tick {
        int index;
        Outcome outcome;
        const char *link;
        QColor shown;
    };
    // The draws are the same on every run: each row is the drawn line, the step's outcome, the
    // link after it and the colour shown. Even indexes are picture lines (0 A, 2 B, 4 C); odd
    // indexes are link lines and are skipped without changing the link or the picture.
    const Tick ticks[] = {
        {0, Outcome::Shown, "http://a.invalid/", Qt::red},
        {0, Outcome::Shown, "http://a.invalid/", Qt::red},
        {4, Outcome::DecodeFailed, "http://c.invalid/", Qt::red}, // A stays on show
        {1, Outcome::Skipped, "http://c.invalid/", Qt::red},
        {1, Outcome::Skipped, "http://c.invalid/", Qt::red},
        {3, Outcome::Skipped, "http://c.invalid/", Qt::red},
        {1, Outcome::Skipped, "http://c.invalid/", Qt::red},
        {0, Outcome::Shown, "http://a.invalid/", Qt::red},
        {1, Outcome::Skipped, "http://a.invalid/", Qt::red},
        {2, Outcome::Shown, "http://b.invalid/", Qt::blue},
    };
    // Counts ticks from 1, so a failure message names the row of the table.
    int n = 0;
    for (const Tick &tick : ticks) {
        ++n;
        EXPECT_EQ(banner.step(), tick.outcome) << "tick " << n;
        EXPECT_EQ(banner.rotator.bannerIndex(), tick.index) << "tick " << n;
        EXPECT_EQ(banner.rotator.link(), tick.link) << "tick " << n;
        EXPECT_TRUE(nearColour(stripCentre(banner.strip), tick.shown)) << "tick " << n;
    }
    // Only C's step fails; the step reports DecodeFailed and emits pictureError once.
    ASSERT_EQ(errors.size(), 1);
    // C's body is HTML, so libjpeg stops at the missing start-of-image marker, and the error
    // carries that code's number.
    EXPECT_EQ(errors.first().first().toString(), QStringLiteral("JPEG error #%1").arg(JERR_NO_SOI));
}

TEST(Banner, PictureBehindARedirectChangesOnlyTheLink)
{
    HttpTestServer server;
    server.route(kListPath, Answer::ok(server.url("/moved.jpg").toLatin1() + "\nhttp://moved.invalid/\n"));
    server.route("/moved.jpg", Answer::redirect("/real.jpg"));
    server.route("/real.jpg", Answer::ok(testing::solidJpeg(50, 50, Qt::green)));
    Banner banner(server);
    ASSERT_TRUE(banner.startUp());
    // The probe follows the redirect but the download does not, so the step fails after the probe.
    // The link line is still adopted, but no picture is drawn.
    EXPECT_EQ(banner.step(), Outcome::FetchFailed);
    EXPECT_EQ(banner.rotator.link(), "http://moved.invalid/");
    EXPECT_TRUE(banner.strip.pixmap().isNull());
    // The probe followed the redirect; the download did not.
    const QList<testing::Request> real = server.requestsFor("/real.jpg");
    ASSERT_EQ(real.size(), 1);
    // The one request to the redirect's target has the probe's user agent, so the download never
    // reached it.
    EXPECT_EQ(real.first().header("User-Agent"), "InetURL:/1.0");
}

// A red picture is shown, then `refused` comes in its place: the step fails with one
// pictureError saying `error`, and the strip keeps the red picture.
void expectRefusedKeepingThePicture(const QByteArray &refused, const QString &error)
{
    HttpTestServer server;
    server.route(kListPath, Answer::ok(server.url("/a.jpg").toLatin1() + "\nhttp://a.invalid/\n"));
    server.route("/a.jpg", Answer::ok(testing::solidJpeg(40, 40, Qt::red)));
    Banner banner(server);
    QSignalSpy errors(&banner.rotator, &BannerRotator::pictureError);
    ASSERT_TRUE(banner.startUp());
    ASSERT_EQ(banner.step(), Outcome::Shown);

    // Re-routing replaces the answer for the same URL, so the next step downloads the refused
    // bytes in place of the red picture.
    server.route("/a.jpg", Answer::ok(refused));
    EXPECT_EQ(banner.step(), Outcome::DecodeFailed);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().first().toString(), error);
    EXPECT_TRUE(nearColour(stripCentre(banner.strip), Qt::red));
}

TEST(Banner, OversizedPictureIsRefusedAndTheStripKeepsItsPicture)
{
    // A 16 x 16 picture whose frame header claims 30000 x 30000, so the size check refuses it from
    // the header alone.
    expectRefusedKeepingThePicture(testing::withFrameSize(testing::solidJpeg(16, 16, Qt::blue), 30000, 30000),
                                   QStringLiteral("JPEG picture too large: 30000 x 30000 pixels"));
}

// A progressive picture of thousands of scans is refused by the decoder's scan limit, off the
// window's thread, and the strip keeps its picture.
TEST(Banner, PictureOfTooManyScansIsRefused)
{
    const QByteArray hostile = testing::manyScanJpeg(64, 64, 3000);
    // With a much higher third argument the same bytes decode, so the refusal below comes from the
    // default scan limit and not from damaged data.
    EXPECT_TRUE(decodeJpeg(hostile, kMaxJpegPixels, 100000).ok()) << "the picture itself decodes";
    const JpegDecodeResult refused = decodeJpeg(hostile);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.error, QStringLiteral("JPEG picture refused: more than %1 scans").arg(kMaxJpegScans));
    // Ten scans stay under the default limit.
    EXPECT_TRUE(decodeJpeg(testing::manyScanJpeg(64, 64, 10)).ok());

    // Through the rotator, the refusal must surface with the same message decodeJpeg gives
    // directly.
    expectRefusedKeepingThePicture(hostile, refused.error);
}

TEST(Banner, RequestsCarryTheirHeadersAndTheSiteCookies)
{
    HttpTestServer server;
    Answer list = Answer::ok(server.url("/a.jpg").toLatin1() + "\nhttp://a.invalid/\n");
    // The cookie is set by the list's answer; the check below expects the picture download to send
    // it back.
    list.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("visitor=42; Path=/")));
    server.route(kListPath, list);
    server.route("/a.jpg", Answer::ok(testing::solidJpeg(10, 10, Qt::red)));
    Banner banner(server);
    ASSERT_TRUE(banner.startUp());
    ASSERT_EQ(banner.step(), Outcome::Shown);

    int probes = 0, fetches = 0;
    for (const testing::Request &r : server.requests()) {
        const QByteArray agent = r.header("User-Agent");
        // The probe and the downloader differ in user agent, which is how requests are sorted
        // here.
        if (agent == "InetURL:/1.0") {
            ++probes;
            EXPECT_EQ(r.header("Cache-Control"), "no-cache") << r.path.constData();
            EXPECT_EQ(r.header("Pragma"), "no-cache") << r.path.constData();
        } else {
            ++fetches;
            EXPECT_EQ(agent, "Mozilla/3.0 (compatible; Indy Library)") << r.path.constData();
            EXPECT_EQ(r.header("Accept"), "text/html, */*") << r.path.constData();
            if (r.path == "/a.jpg") {
                // The cookie from the list answer comes back on the picture download.
                EXPECT_EQ(r.header("Cookie"), "visitor=42");
            }
        }
    }
    EXPECT_EQ(probes, 2);  // the list, the picture
    EXPECT_EQ(fetches, 2); // the list, the picture
}

TEST(Banner, StepDueWhileTheLastOneWaitsIsDroppedWithoutADraw)
{
    HttpTestServer server;
    const QByteArray list = server.url("/slow.jpg").toLatin1() + "\nhttp://a.invalid/\nb\nb\nc\nc\n";
    server.route(kListPath, Answer::ok(list));
    server.route("/slow.jpg", Answer::silent());
    Banner banner(server);
    ASSERT_TRUE(banner.startUp());
    // Shortened after start-up, so the list fetch kept its 5 s while the silent picture fails
    // after 300 ms.
    banner.probe.setTransferTimeout(300);

    QSignalSpy finished(&banner.rotator, &BannerRotator::stepFinished);
    banner.rotator.rotate(); // draws 0, waits for /slow.jpg
    banner.rotator.rotate(); // still waiting: dropped
    // The second rotate reports Busy at once while the first still waits, so exactly one emission
    // is there before waiting.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().value<Outcome>(), Outcome::Busy);
    // The first step then ends when its probe times out.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.last().first().value<Outcome>(), Outcome::ProbeFailed);

    // The dropped step took no draw: the next two are the second and third of the sequence.
    EXPECT_EQ(banner.step(), Outcome::ProbeFailed);
    // The draws follow the same order as in SixLineListFollowsTheNeverSeededDraws (0, 0, 4).
    // Getting 0 and then 4 here shows that the Busy step consumed no draw.
    EXPECT_EQ(banner.rotator.bannerIndex(), 0);
    banner.step();
    EXPECT_EQ(banner.rotator.bannerIndex(), 4);
}

} // namespace
} // namespace rivavez::web
