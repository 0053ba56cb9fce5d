// The web extras as the main window uses them: the update check, the advertising banner, the
// links to the vendor's pages and the about box.
//
// Wiring, in the main window's constructor (after the widgets exist, as the window's last
// start-up steps):
//
//     web_ = new rivavez::web::WebExtras({label6, label7, image2, label12}, programVersion, this);
//     connect(web_, &rivavez::web::WebExtras::errorOccurred, this, &MainWindow::showError);
//     web_->startUp();                                  // banner start-up, then the update check
//     connect(helpAction /* N3 */, &QAction::triggered, web_, &rivavez::web::WebExtras::openHelpPage);
//     connect(aboutAction, &QAction::triggered, this, [this] { web_->showAbout(this); });
//     // at the end of every correction run (its closing steps):
//     web_->checkAfterRun();
//
// The main window owns and places the widgets; the extras drive them:
//   - updateNotice (Label6): empty caption; receives "Обнаружена новая версия" and blinks black/red
//     (its palette's WindowText) once a second.
//   - siteLink (Label7): its caption becomes the site address; a left click opens the start page;
//     mouse moves over it toggle its colour black/blue (mouse tracking is switched on for it).
//   - bannerStrip (Image2, 899 x 100 at 0, 578): shows the banner picture, centred, scaled down
//     to fit, never enlarged; pointing-hand cursor; a left click opens the banner's link in a
//     browser program (none found: nothing happens).
//   - bannerLink (Label12), optional and normally hidden: mirrors the link a strip click opens.
// Colours are set through the labels' palettes, so give these labels no style sheet colour.
//
// Nothing here blocks: requests run asynchronously on the GUI thread and each is bounded by a
// transfer time-out (15 s without data). Network failures are silent; the one failure that
// reaches the user is a banner picture that does not decode, raised as errorOccurred() with
// "JPEG error #<code>" for the main window's usual error display.
//
// The site address is siteUrl(): the build-time RIVAVEZ_SITE_URL, or the environment variable of
// the same name when it is set.
#pragma once

#include "web/banner_rotator.h"
#include "web/browser_launcher.h"
#include "web/font_colour_toggle.h"
#include "web/update_checker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QWidget;

namespace rivavez::web {

class AboutBox;

class WebExtras : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QLabel *updateNotice = nullptr;  // Label6
        QLabel *siteLink = nullptr;      // Label7
        QLabel *bannerStrip = nullptr;   // Image2
        QLabel *bannerLink = nullptr;    // Label12 (optional)
    };

    // Reads the site address and prepares the widgets; starts nothing. The widgets must outlive
    // this object (make it a child of the main window).
    WebExtras(const Widgets &widgets, const QString &programVersion, QObject *parent = nullptr);
    ~WebExtras() override;

    // The start-up steps: the banner start-up (list fetch, then the rotation timer), the blink
    // timer, then the update check. Returns at once; results arrive later.
    void startUp();

    QString siteUrl() const { return site_; }
    QString programVersion() const { return version_; }
    bool updateChecked() const { return updater_->updateChecked(); }
    // The link a click on the strip opens (Label12's caption).
    QString bannerLink() const { return banner_->link(); }

    UpdateChecker *updateChecker() const { return updater_; }
    BannerRotator *banner() const { return banner_; }

    // How pages are opened; QDesktopServices::openUrl (the user's default browser) unless replaced.
    void setPageOpener(std::function<void(const QUrl &)> opener) { openPage_ = std::move(opener); }
    // Folders searched for browser programs on a strip click; empty (the default) means the PATH.
    void setBrowserSearchPath(const QStringList &folders) { browser_.setSearchPath(folders); }
    // Bound on a request's time without data, 15 s unless changed.
    void setTransferTimeout(int ms);

    // Builds a fresh about box, owned by `parent`; the caller shows it. showAbout() uses it.
    AboutBox *createAboutBox(QWidget *parent);

public slots:
    // The correction run's closing steps: checks again unless a check has reached the site.
    void checkAfterRun();
    // "Описание функций" (N3) and the about box's site line: the help page.
    void openHelpPage();
    // A click on the site link (Label7): the start page.
    void openStartPage();
    // The hover effect of the site link (Label7MouseMove); called for each mouse move over it.
    void siteLinkMouseMove();
    // A click on the strip (Image2Click): the banner's link in a browser program. Returns the
    // program started, empty when nothing was started.
    QString openBannerLink();
    // "О программе..." (HelpAbout): a fresh about box, shown modally, destroyed when closed.
    void showAbout(QWidget *parent);

signals:
    // A failure to show to the user, e.g. "JPEG error #<code>".
    void errorOccurred(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString site_;
    QString version_;
    QPointer<QLabel> notice_;
    QPointer<QLabel> siteLink_;
    QPointer<QLabel> strip_;
    // The watched labels' identities for the event filter: compared, never dereferenced.
    const QObject *siteLinkId_;
    const QObject *stripId_;
    UrlProbe *probe_;
    BannerHttp *http_;
    UpdateChecker *updater_;
    BannerRotator *banner_;
    BrowserLauncher browser_;
    FontColourToggle siteLinkColour_{QColor(0, 0, 255)};
    std::function<void(const QUrl &)> openPage_;
};

} // namespace rivavez::web
