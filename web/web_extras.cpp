/*
 * Ties the update checker, banner rotator, probe and banner HTTP client to the main window's
 * labels. The checker and the rotator share the one probe. The event filter turns mouse moves and
 * left-button releases on the site link and the strip into the hover toggle, the start page or the
 * banner link. Labels are held through QPointer, so a label destroyed first is skipped.
 */
#include "web/web_extras.h"

#include "web/about_box.h"
#include "web/banner_strip.h"
#include "web/site_address.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace rivavez::web {

// Members initialise in declaration order, so probe_ and http_ exist before updater_ and banner_
// receive them.
WebExtras::WebExtras(const Widgets &widgets, const QString &programVersion, QObject *parent)
    : QObject(parent),
      site_(rivavez::web::siteUrl()),
      version_(programVersion),
      notice_(widgets.updateNotice),
      siteLink_(widgets.siteLink),
      strip_(widgets.bannerStrip),
      siteLinkId_(widgets.siteLink),
      stripId_(widgets.bannerStrip),
      probe_(new UrlProbe(this)),
      http_(new BannerHttp(this)),
      updater_(new UpdateChecker(probe_, site_, version_, widgets.updateNotice, this)),
      banner_(new BannerRotator(probe_, http_, widgets.bannerStrip, widgets.bannerLink, this)),
      openPage_([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    if (notice_)
        notice_->clear();
    if (siteLink_) {
        siteLink_->setText(site_);
        siteLink_->setCursor(Qt::PointingHandCursor);
        siteLink_->setMouseTracking(true);
        siteLink_->installEventFilter(this);
    }
    if (strip_) {
        prepareStrip(strip_);
        strip_->installEventFilter(this);
    }
    connect(banner_, &BannerRotator::pictureError, this, &WebExtras::errorOccurred);
}

// The checker and the rotator go first, so that no reply ended by the clients' destruction can
// reach a step that would use a client already half destroyed.
WebExtras::~WebExtras()
{
    // Without these deletes, ~QObject would delete all the children only after this body, in no
    // order chosen here.
    delete banner_;
    delete updater_;
}

void WebExtras::setTransferTimeout(int ms)
{
    probe_->setTransferTimeout(ms);
    http_->setTransferTimeout(ms);
}

void WebExtras::startUp()
{
    // The banner starts before the update check, so its list request goes out first.
    banner_->startUp(bannerListUrl(site_));
    updater_->startBlinking();
    updater_->checkForUpdate();
}

void WebExtras::checkAfterRun()
{
    updater_->checkIfNotYetChecked();
}

void WebExtras::openHelpPage()
{
    openPage_(helpPageUrl(site_));
}

void WebExtras::openStartPage()
{
    openPage_(startPageUrl(site_));
}

void WebExtras::siteLinkMouseMove()
{
    siteLinkColour_.toggle(siteLink_);
}

QString WebExtras::openBannerLink()
{
    return browser_.open(banner_->link());
}

AboutBox *WebExtras::createAboutBox(QWidget *parent)
{
    return new AboutBox(version_, site_, [this] { openHelpPage(); }, QApplication::windowIcon(), parent);
}

void WebExtras::showAbout(QWidget *parent)
{
    AboutBox *box = createAboutBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Centres the box on the parent's screen, or on the primary screen when there is no parent.
    // With no screen, the box stays where it was built.
    if (QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        box->move(screen->availableGeometry().center() - box->rect().center());
    box->exec();
}

bool WebExtras::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse events are wanted; the labels' other events (some sent while a label is being
    // destroyed and is no longer a QLabel) are passed on untouched.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const bool onLink = watched == siteLinkId_;
    const bool onStrip = watched == stripId_;

    if (onLink && type == QEvent::MouseMove) {
        siteLinkMouseMove();
    } else if ((onLink || onStrip) && type == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        // A release counts as a click only for the left button and only inside the label, so
        // pressing, dragging off the label and releasing does nothing.
        if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
            if (onLink)
                openStartPage();
            else
                openBannerLink();
        }
    }
    // The base filter is called in every case, so no event is swallowed and the labels still
    // receive them all.
    return QObject::eventFilter(watched, event);
}

} // namespace rivavez::web
