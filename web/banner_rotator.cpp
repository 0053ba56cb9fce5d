/*
 * Drives the banner. startUp() probes and fetches the list, then starts the rotation timer, whose
 * timeouts call rotate(). Each rotation step is a chain of callbacks: probe the picture address,
 * take the link from the next line, fetch the picture, decode it on a pool thread, then show it.
 * Each ending of a step that set stepInFlight_ goes through endStep(), which clears the flag and
 * emits the outcome. The start-up and step flags keep runs of each from overlapping. The probe and
 * HTTP objects are shared rather than owned, and this object is the context of every callback.
 */
#include "web/banner_rotator.h"

#include "web/banner_strip.h"
#include "web/jpeg_decoder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThreadPool>
#include <QStringDecoder>
#include <QTimer>

#include <string_view>

namespace rivavez::web {

BannerRotator::BannerRotator(UrlProbe *probe, BannerHttp *http, QLabel *strip, QLabel *linkLabel, QObject *parent)
    : QObject(parent),
      probe_(probe),
      http_(http),
      strip_(strip),
      linkLabel_(linkLabel),
      timer_(new QTimer(this)),
      link_(kDefaultAdvertiserLink)
{
    timer_->setObjectName(QStringLiteral("Timer4"));
    timer_->setInterval(60000);
    connect(timer_, &QTimer::timeout, this, &BannerRotator::rotate);
    if (linkLabel_)
        linkLabel_->setText(link_);
}

void BannerRotator::startUp(const QUrl &listUrl)
{
    // A second start-up while one is running is ignored, not queued.
    if (startUpInFlight_)
        return;
    startUpInFlight_ = true;
    // The index, link and list are reset before the probe, so a failed start-up leaves the default
    // link and an empty list.
    bannerIndex_ = 0;
    setLink(kDefaultAdvertiserLink);
    list_.clear();
    probe_->probe(listUrl, this, [this, listUrl](ProbeOutcome outcome) {
        if (!outcome.ok()) {
            startUpInFlight_ = false;
            emit startUpFinished(false);
            return;
        }
        // The list is fetched only after its address has passed the probe.
        http_->get(listUrl, this, [this](std::optional<QByteArray> body) {
            startUpInFlight_ = false;
            if (!body) {
                emit startUpFinished(false);
                return;
            }
            list_.setText(std::string_view(body->constData(), static_cast<size_t>(body->size())));
            // Calling start() on a running timer restarts it, so a repeated successful start-up
            // begins a fresh 60-second wait.
            timer_->start();
            emit startUpFinished(true);
        });
    });
}

QString BannerRotator::line(int index) const
{
    // The list is the site's text, in the program's code page like every other text it handles.
    QStringDecoder decode("windows-1251");
    const std::string &bytes = list_[index];
    return decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void BannerRotator::rotate()
{
    if (stepInFlight_) {
        emit stepFinished(StepOutcome::Busy);
        return;
    }
    // An empty list still advances the generator. With six lines the bound is 5: the first draw
    // moves the state from 0 to 1, and 1 * 5 >> 32 gives 0, an even index.
    const int count = list_.count();
    // An empty list draws with bound 1 (always 0) less one: -1.
    bannerIndex_ = count == 0 ? random_.draw(1) - 1 : random_.draw(static_cast<std::uint32_t>(count - 1));
    // Odd indexes are skipped after the draw has been made, so they still count in the fixed
    // sequence of picks.
    if (bannerIndex_ < 0 || bannerIndex_ % 2 != 0) {
        emit stepFinished(StepOutcome::Skipped);
        return;
    }

    // The flag is set only past the skip, so Busy is reported only while a probe, a fetch or a
    // decode is still outstanding.
    stepInFlight_ = true;
    const int index = bannerIndex_;
    const QUrl pictureUrl(line(index));
    probe_->probe(pictureUrl, this, [this, index, pictureUrl](ProbeOutcome outcome) {
        if (!outcome.ok()) {
            endStep(StepOutcome::ProbeFailed);
            return;
        }
        // The count is read again because startUp() may have cleared the list while the probe ran.
        // With one line the bound is 0, the draw is 0, and 0 + 1 >= 1 ends the step here.
        if (index + 1 >= list_.count()) {
            endStep(StepOutcome::NoLinkLine);
            return;
        }
        // The link is set before the download, so a failed fetch or decode leaves the new link
        // with the old picture.
        setLink(line(index + 1));
        http_->get(pictureUrl, this, [this](std::optional<QByteArray> body) {
            if (!body) {
                endStep(StepOutcome::FetchFailed);
                return;
            }
            // Decoded on a worker thread, within the decoder's scan and time limits, so a
            // hostile picture never holds up the window; the result comes back to this thread.
            QPointer<BannerRotator> self(this);
            QThreadPool::globalInstance()->start([self, bytes = std::move(*body)] {
                JpegDecodeResult decoded = decodeJpeg(bytes);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, decoded = std::move(decoded)] {
                        // The QPointer drops the result if the rotator was destroyed while the
                        // picture was being decoded.
                        if (self)
                            self->showDecoded(decoded);
                    },
                    Qt::QueuedConnection);
            });
        });
    });
}

void BannerRotator::showDecoded(const JpegDecodeResult &decoded)
{
    if (!decoded.ok()) {
        endStep(StepOutcome::DecodeFailed);
        emit pictureError(decoded.error);
        return;
    }
    picture_ = decoded.image;
    // The picture is stored even when the strip is gone, so picture() still reports it.
    if (strip_)
        showInStrip(strip_, picture_);
    endStep(StepOutcome::Shown);
}

void BannerRotator::setLink(const QString &link)
{
    link_ = link;
    if (linkLabel_)
        linkLabel_->setText(link_);
    emit linkChanged(link_);
}

void BannerRotator::endStep(StepOutcome outcome)
{
    stepInFlight_ = false;
    emit stepFinished(outcome);
}

} // namespace rivavez::web
