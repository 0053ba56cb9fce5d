// Browser programs, the links to the site's pages, the about box and the WebExtras facade as the
// main window wires it.
#include "http_test_server.h"
#include "jpeg_samples.h"
#include "web_test_support.h"

#include "web/about_box.h"
#include "web/browser_launcher.h"
#include "web/site_address.h"
#include "web/web_extras.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace rivavez::web {
namespace {

using testing::Answer;
using testing::HttpTestServer;
using testing::ScopedEnv;

// A folder of stand-in browser programs. Each appends its argument count and arguments to
// calls.log, one call per line: "<argc>|<arg1>|<arg2>...".
class FakeBrowsers {
public:
    // Each name becomes an owner-executable shell script in the temporary folder; the folder and
    // its scripts go away with the object.
    explicit FakeBrowsers(const QStringList &names)
    {
        for (const QString &name : names) {
            QFile script(dir.filePath(name));
            script.open(QIODevice::WriteOnly);
            // The log path is written into the script, so calls are recorded wherever the program
            // is started from.
            script.write("#!/bin/sh\nline=\"$#\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\n"
                         "echo \"$line\" >> \"" + dir.filePath("calls.log").toUtf8() + "\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    QStringList searchPath() const { return {dir.path()}; }
    QString program(const QString &name) const { return dir.filePath(name); }
    QStringList calls() const
    {
        QFile log(dir.filePath("calls.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // Empty lines are skipped, so an absent or empty log gives an empty list.
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

TEST(BrowserLauncher, FirstBrowserInOrderOfPreference)
{
    // Install order differs from the chosen one, e.g. the first row picks its last entry, so the
    // choice follows the launcher's preference and not the folder's contents order.
    struct Row {
        QStringList installed;
        const char *chosen; // empty: none
    };
    const Row rows[] = {
        {{"firefox", "opera", "google-chrome"}, "google-chrome"},
        {{"firefox-esr", "chromium"}, "chromium"},
        {{"opera", "firefox"}, "firefox"},
        {{"konqueror", "opera"}, "opera"},
        {{"epiphany", "konqueror"}, "epiphany"},
        {{}, ""},
        // The desktop's default-browser helpers are not browsers of the list.
        {{"xdg-open", "x-www-browser", "sensible-browser"}, ""},
    };
    for (const Row &row : rows) {
        FakeBrowsers browsers(row.installed);
        BrowserLauncher launcher;
        launcher.setSearchPath(browsers.searchPath());
        // An empty chosen name means no browser is expected, i.e. an empty path.
        const QString expected = *row.chosen ? browsers.program(row.chosen) : QString();
        EXPECT_EQ(launcher.findBrowser(), expected) << row.installed.join(' ').toStdString();
    }
}

TEST(BrowserLauncher, OnlyAnHttpAddressReachesTheBrowserAsItsOneArgument)
{
    FakeBrowsers browsers({"firefox"});
    BrowserLauncher launcher;
    launcher.setSearchPath(browsers.searchPath());

    // Empty text, things shaped like options, other schemes and an address with no host all have
    // to be refused before any browser starts.
    const char *refused[] = {"",
                             "-new-instance",
                             "--remote-debugging-port=9222 http://a.invalid/",
                             "javascript:alert(1)",
                             "file:///etc/passwd",
                             "ftp://a.invalid/",
                             "http://",
                             "mailto:someone@a.invalid"};
    for (const char *link : refused)
        EXPECT_TRUE(launcher.open(link).isEmpty()) << link;

    // The launcher returns the program it started; the space is percent-encoded and the "-x" query
    // stays as it is.
    EXPECT_EQ(launcher.open("http://a.invalid/page?q=1 2&r=-x"), browsers.program("firefox"));
    ASSERT_TRUE(testing::waitUntil([&] { return !browsers.calls().isEmpty(); }));
    // "1|" shows the whole link reached the browser as a single argument.
    EXPECT_EQ(browsers.calls(), QStringList{"1|http://a.invalid/page?q=1%202&r=-x"});
}

TEST(BrowserLauncher, NoBrowserNothingHappens)
{
    FakeBrowsers none({});
    BrowserLauncher launcher;
    launcher.setSearchPath(none.searchPath());
    // Without any browser, even a valid address opens nothing.
    EXPECT_TRUE(launcher.open("https://a.invalid/").isEmpty());
}

// The main window's widgets the extras drive, in a stand-in window.
struct Window {
    // The labels are children of the widget, which owns them, and their geometry follows the main
    // window's layout.
    Window()
    {
        notice = new QLabel(&widget);
        siteLink = new QLabel(&widget);
        strip = new QLabel(&widget);
        linkLabel = new QLabel(&widget);
        siteLink->setGeometry(685, 3, 200, 16);
        notice->setGeometry(685, 20, 200, 16);
        strip->setGeometry(0, 578, 899, 100);
        linkLabel->hide();
        widget.resize(899, 678);
    }
    QWidget widget;
    QLabel *notice, *siteLink, *strip, *linkLabel;
};

void click(QWidget *w)
{
    // Press and release are sent straight to the widget at its centre, without a real mouse.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void moveMouse(QWidget *w, int x)
{
    // y = 5 keeps the point inside the 16-pixel-high site label.
    const QPointF at(x, 5);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

TEST(WebExtras, StartUpDoesNotWaitForASiteThatNeverAnswers)
{
    HttpTestServer server;
    // The update check and the list fetch are both accepted and never answered.
    server.route("/", Answer::silent());
    server.route("/banner/vivezi_dozozed/banner.txt", Answer::silent());
    ScopedEnv site("RIVAVEZ_SITE_URL", server.baseUrl().toLatin1());

    Window window;
    WebExtras extras({window.notice, window.siteLink, window.strip, window.linkLabel}, "1.54", &window.widget);
    // The 1.5 s timeout ends both silent requests well inside the 5 s waits below.
    extras.setTransferTimeout(1500);
    QSignalSpy checked(extras.updateChecker(), &UpdateChecker::checkFinished);
    QSignalSpy listed(extras.banner(), &BannerRotator::startUpFinished);

    extras.startUp();
    window.widget.show();
    // Both requests are out and the window's event loop runs while they wait.
    EXPECT_TRUE(extras.updateChecker()->checkInFlight());
    EXPECT_TRUE(extras.banner()->startUpInFlight());
    bool ranWhileWaiting = false;
    // This timer can fire only if the event loop runs while the requests wait; it records whether
    // the check was still in flight at that moment.
    QTimer::singleShot(20, [&] { ranWhileWaiting = extras.updateChecker()->checkInFlight(); });
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window.widget, 1000));
    // Two connections: the update check and the banner list.
    EXPECT_TRUE(testing::waitUntil([&] { return server.accepted() >= 2; }));

    ASSERT_TRUE(checked.wait(5000));
    EXPECT_TRUE(ranWhileWaiting);
    // The list may already have finished while the test waited for the check.
    EXPECT_TRUE(listed.size() == 1 || listed.wait(5000));
    // A timed-out check reports failure: no notice, no rotation timer, and the default link stays.
    EXPECT_FALSE(checked.first().first().toBool());
    EXPECT_FALSE(extras.updateChecked());
    EXPECT_TRUE(window.notice->text().isEmpty());
    EXPECT_FALSE(extras.banner()->rotationTimer()->isActive());
    EXPECT_EQ(window.linkLabel->text(), kDefaultAdvertiserLink);
}

TEST(WebExtras, ClosingTheWindowWhileRequestsWaitIsSafe)
{
    HttpTestServer server;
    server.route("/", Answer::silent());
    server.route("/banner/vivezi_dozozed/banner.txt", Answer::silent());
    ScopedEnv site("RIVAVEZ_SITE_URL", server.baseUrl().toLatin1());
    {
        Window window;
        // The window's widget owns extras, so leaving the scope deletes it while both requests are
        // still open.
        auto *extras = new WebExtras({window.notice, window.siteLink, window.strip, window.linkLabel}, "1.54",
                                     &window.widget);
        extras->startUp();
        EXPECT_TRUE(testing::waitUntil([&] { return server.accepted() >= 2; }));
    }
    // Lets deferred deletions and late socket events run after the window is gone; the test passes
    // if nothing crashes here.
    QTest::qWait(50);
}

TEST(WebExtras, WiredIntoAWindow)
{
    HttpTestServer server;
    server.route("/", Answer::ok("home"));
    // The test expects this 404 on the version path, with the home page answering, to end the
    // check as done and show the notice checked below.
    server.route("/new/soft/ruzizuz_aviredo/1.54.txt", Answer::withStatus(404));
    server.route("/banner/vivezi_dozozed/banner.txt",
                 Answer::ok(server.url("/a.jpg").toLatin1() + "\nhttps://advert.invalid/offer?id=7\n"));
    server.route("/a.jpg", Answer::ok(testing::solidJpeg(300, 60, Qt::red)));
    ScopedEnv site("RIVAVEZ_SITE_URL", server.baseUrl().toLatin1());
    FakeBrowsers browsers({"firefox"});

    Window window;
    WebExtras extras({window.notice, window.siteLink, window.strip, window.linkLabel}, "1.54", &window.widget);
    QList<QUrl> opened;
    // Site pages are collected instead of opened, while banner clicks still go through the fake
    // browsers.
    extras.setPageOpener([&](const QUrl &url) { opened.append(url); });
    extras.setBrowserSearchPath(browsers.searchPath());
    QSignalSpy errors(&extras, &WebExtras::errorOccurred);
    QSignalSpy checked(extras.updateChecker(), &UpdateChecker::checkFinished);
    QSignalSpy listed(extras.banner(), &BannerRotator::startUpFinished);

    EXPECT_EQ(extras.siteUrl(), server.baseUrl());
    EXPECT_EQ(window.siteLink->text(), server.baseUrl());
    extras.startUp();
    ASSERT_TRUE(checked.wait(5000));
    ASSERT_TRUE(listed.size() == 1 || listed.wait(5000));
    EXPECT_TRUE(extras.updateChecked());
    EXPECT_EQ(window.notice->text(), "Обнаружена новая версия");
    // Both timers are found among the window's children by name, so they must be created with it
    // as an ancestor.
    EXPECT_TRUE(window.widget.findChild<QTimer *>("Timer1")->isActive());
    EXPECT_TRUE(window.widget.findChild<QTimer *>("Timer4")->isActive());

    // Once the site has been reached, the end of a run does not check again.
    const qsizetype baseRequests = server.requestsFor("/").size();
    // The first check already reached the site, so no new request for the root may appear.
    extras.checkAfterRun();
    EXPECT_FALSE(extras.updateChecker()->checkInFlight());
    EXPECT_EQ(server.requestsFor("/").size(), baseRequests);

    // A banner: the strip shows it; a click opens its link in the browser.
    QSignalSpy stepped(extras.banner(), &BannerRotator::stepFinished);
    extras.banner()->rotate();
    ASSERT_TRUE(stepped.wait(5000));
    EXPECT_FALSE(window.strip->pixmap().isNull());
    EXPECT_EQ(window.strip->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(window.linkLabel->text(), "https://advert.invalid/offer?id=7");
    click(window.strip);
    ASSERT_TRUE(testing::waitUntil([&] { return !browsers.calls().isEmpty(); }));
    EXPECT_EQ(browsers.calls(), QStringList{"1|https://advert.invalid/offer?id=7"});

    // A picture that does not decode reaches the window's error display; the strip keeps its picture.
    const qint64 shownKey = window.strip->pixmap().cacheKey();
    server.route("/a.jpg", Answer::ok("garbage"));
    extras.banner()->rotate();
    ASSERT_TRUE(stepped.wait(5000));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().first().toString().startsWith("JPEG error #"));
    EXPECT_EQ(window.strip->pixmap().cacheKey(), shownKey);

    // The site's pages.
    click(window.siteLink);
    extras.openHelpPage();
    // The site link's click opens the start page, then openHelpPage opens the help page, in that
    // order.
    EXPECT_EQ(opened, (QList<QUrl>{startPageUrl(server.baseUrl()), helpPageUrl(server.baseUrl())}));

    // Hovering over the site link: black first, then blue and black in turn.
    EXPECT_TRUE(window.siteLink->hasMouseTracking());
    // Moves at x = 15, 20 and 25 give black, blue, black: the colour changes on each move and not
    // by position.
    const QColor expected[] = {Qt::black, QColor(0, 0, 255), Qt::black};
    int x = 10;
    for (const QColor &colour : expected) {
        moveMouse(window.siteLink, x += 5);
        EXPECT_EQ(window.siteLink->palette().color(QPalette::WindowText), colour);
    }
}

TEST(AboutBox, ContentAndLayout)
{
    // The address only has to appear in the box's text and in the help page's URL.
    ScopedEnv site("RIVAVEZ_SITE_URL", "http://127.0.0.1:9");
    // No widgets and no parent: only the about box is used here.
    WebExtras extras({}, "1.54");
    QList<QUrl> opened;
    extras.setPageOpener([&](const QUrl &url) { opened.append(url); });

    // Made without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<AboutBox> box(extras.createAboutBox(nullptr));
    EXPECT_EQ(box->objectName(), "TAboutBox");
    EXPECT_EQ(box->windowTitle(), "О программе Rivavez");
    EXPECT_EQ(box->size(), QSize(260, 75));
    // Equal minimum and maximum sizes keep the box from being resized.
    EXPECT_EQ(box->minimumSize(), box->maximumSize());

    const auto label = [&](const char *name) { return box->findChild<QLabel *>(name); };
    ASSERT_TRUE(label("Label1") && label("Label2") && label("Label3") && label("Image1"));
    EXPECT_EQ(label("Label1")->text(), "Rivavez 1.54");
    EXPECT_EQ(label("Label1")->pos(), QPoint(32, 0));
    EXPECT_EQ(label("Label3")->text(), kAuthorLine);
    EXPECT_EQ(label("Label2")->text(), "сайт http://127.0.0.1:9");
    EXPECT_EQ(label("Image1")->geometry(), QRect(219, 0, 41, 44));
    ASSERT_TRUE(box->findChild<QWidget *>("Bevel1"));
    EXPECT_EQ(box->findChild<QWidget *>("Bevel1")->geometry(), QRect(0, 73, 260, 2));
    auto *ok = box->findChild<QPushButton *>("OKButton");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(185, 50, 75, 25));

    click(label("Label2"));
    EXPECT_EQ(opened, QList<QUrl>{helpPageUrl("http://127.0.0.1:9")});
}

// Shows the box through the menu command and answers it with a key; reports what was on show.
struct Shown {
    QString version;
    QPointer<QDialog> box;
    bool closedByKey = false;
};

Shown showAndPress(WebExtras &extras, QWidget *parent, Qt::Key key)
{
    Shown shown;
    // The zero-delay timer fires once showAbout's modal loop is running; the box is found as the
    // active modal widget, and anything else is left alone.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "TAboutBox")
            return;
        shown.box = box;
        shown.version = box->findChild<QLabel *>("Label1")->text();
        QTest::keyClick(box, key);
        shown.closedByKey = !box->isVisible();
        // If the key did not close the box, done(0) ends its modal loop so showAbout returns.
        if (!shown.closedByKey)
            box->done(0); // never leave the test hanging in the box
    });
    extras.showAbout(parent);
    // Runs pending deferred deletions, so a box deleted with deleteLater is gone before the
    // QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown;
}

TEST(AboutBox, EnterOrEscCloseItAndEveryShowingBuildsItAnew)
{
    WebExtras extras({}, "1.54");
    QWidget mainWindow;
    mainWindow.show();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        const Shown shown = showAndPress(extras, &mainWindow, key);
        EXPECT_EQ(shown.version, "Rivavez 1.54") << key;
        EXPECT_TRUE(shown.closedByKey) << key;
        // Each showing builds its own box and destroys it once it closes.
        EXPECT_TRUE(shown.box.isNull()) << key << ": the box outlived its showing";
    }
    // No box is left among the main window's children after three showings.
    EXPECT_EQ(mainWindow.findChildren<AboutBox *>().size(), 0);
}

} // namespace
} // namespace rivavez::web
