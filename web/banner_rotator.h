// The advertising banner: the list of pictures and links, and the strip that rotates them.
#pragma once

#include "web/banner_random.h"
#include "web/banner_http.h"
#include "web/jpeg_decoder.h"
#include "web/url_probe.h"

#include "engine/string_list.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QLabel;
class QTimer;

namespace rivavez::web {

// The link the strip opens until a banner sets another one, and whenever the list cannot be had.
inline const QString kDefaultAdvertiserLink = QStringLiteral("https://advertiser.rivavez.invalid/");

// The banner list is a text file of line pairs: line 2k is the address of a JPEG picture, line
// 2k + 1 the link that belongs to it. Lines end in CR LF, CR or LF; a break at the very end adds
// no line; an empty line in the middle counts.
//
// startUp() fetches the list: the list address is probed, then fetched; on success the rotation
// timer (objectName "Timer4", 60,000 ms) starts. Without a list the timer stays off and the link
// stays the default one.
//
// Every rotation step draws an index with bound count - 1 from the never-seeded generator (an
// empty list yields -1). An odd index (or -1) changes nothing. Otherwise the picture address is
// probed; when it answers 200 the link becomes the next line (a list without that line stops the
// step here), then the picture is fetched, decoded and shown, replacing the previous one. A link
// set before a failed download stays. Consecutive steps may show the same banner: the draws are
// not filtered, so the sequence of picks is the same at every start (with six lines the first ten
// draws are 0, 0, 4, 1, 1, 3, 1, 0, 1, 2).
//
// Network failures are silent. Pictures are decoded on a worker thread. A picture that does not
// decode, or that the decoder refuses (too many scans, too slow), leaves the previous one on
// show and raises pictureError() with "JPEG error #<code>" (or the too-large or refusal message).
//
// A step that comes due while the previous one still waits for the network is dropped without a
// draw, so steps never overlap.
class BannerRotator : public QObject {
    Q_OBJECT
public:
    enum class StepOutcome {
        Busy,           // the previous step was still running; no draw
        Skipped,        // odd index or -1
        ProbeFailed,    // the picture address did not answer 200
        NoLinkLine,     // the picture's line is the last one
        FetchFailed,    // the link changed, the download failed
        DecodeFailed,   // the link changed, the picture did not decode; pictureError() was raised
        Shown,          // the link changed and the new picture is on show
    };
    Q_ENUM(StepOutcome)

    // `strip` is the main window's Image2; `linkLabel`, optional, its hidden Label12, which then
    // mirrors link(). Both must outlive the rotator or be null.
    BannerRotator(UrlProbe *probe, BannerHttp *http, QLabel *strip, QLabel *linkLabel = nullptr,
                  QObject *parent = nullptr);

    void startUp(const QUrl &listUrl);

    int bannerIndex() const { return bannerIndex_; }
    const StringList &bannerList() const { return list_; }
    QString link() const { return link_; }
    QImage picture() const { return picture_; }
    QTimer *rotationTimer() const { return timer_; }
    bool startUpInFlight() const { return startUpInFlight_; }

public slots:
    // One rotation step (what the timer calls).
    void rotate();

signals:
    // The start-up ended; `loaded` tells whether the list was fetched (the timer then runs).
    void startUpFinished(bool loaded);
    void linkChanged(const QString &link);
    void stepFinished(rivavez::web::BannerRotator::StepOutcome outcome);
    void pictureError(const QString &message);

private:
    void setLink(const QString &link);
    void showDecoded(const JpegDecodeResult &decoded);
    void endStep(StepOutcome outcome);
    QString line(int index) const;

    UrlProbe *probe_;
    BannerHttp *http_;
    QPointer<QLabel> strip_;
    QPointer<QLabel> linkLabel_;
    QTimer *timer_;
    BannerRandom random_;
    StringList list_;
    int bannerIndex_ = 0;
    QString link_;
    QImage picture_;
    bool stepInFlight_ = false;
    bool startUpInFlight_ = false;
};

} // namespace rivavez::web
