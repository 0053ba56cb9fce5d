// The update check: is a newer version out?
#pragma once

#include "web/font_colour_toggle.h"
#include "web/url_probe.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;

namespace rivavez::web {

inline const QString kNewVersionNotice = QStringLiteral("Обнаружена новая версия");

// The site publishes one small file per version that is still current. The check first probes the
// site's base address; when it answers 200, it probes the file named after this program's version:
//   - 200: this version is current; no notice.
//   - 404 or 410: the file is gone, a newer version is out; the notice is set on the label.
//   - anything else (a server error, a failed connection, a time-out): no verdict.
// The check has "reached the site" (updateChecked() becomes true, for good) only on one of the
// first two verdicts; otherwise a later call tries again. A failing server is not a new version.
//
// The notice blinks: every tick of the blink timer (objectName "Timer1", 1000 ms) turns the
// label's font colour black when it was anything else and red when it was black; the first tick
// makes it black. The timer runs from startBlinking() on, whether or not the notice is set.
//
// Checks are asynchronous and never block; while one is in flight a further call does nothing.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // `probe` and `notice` (the main window's Label6) must outlive the checker or be null.
    UpdateChecker(UrlProbe *probe, QString site, QString version, QLabel *notice, QObject *parent = nullptr);

    bool updateChecked() const { return updateChecked_; }
    bool checkInFlight() const { return inFlight_; }
    bool newVersionFound() const { return newVersionFound_; }
    QTimer *blinkTimer() const { return blinkTimer_; }
    std::optional<QColor> noticeColour() const { return colour_.current(); }

public slots:
    // Starts a check; false (and nothing happens) when one is already in flight.
    bool checkForUpdate();
    // What the correction run's closing steps call: a check unless one has reached the site.
    void checkIfNotYetChecked();
    void startBlinking();
    void blink();

signals:
    // A check ended; `reachedSite` tells whether it got a verdict (see above).
    void checkFinished(bool reachedSite);

private:
    void finish(bool reachedSite);

    UrlProbe *probe_;
    QString site_;
    QString version_;
    QPointer<QLabel> notice_;
    QTimer *blinkTimer_;
    FontColourToggle colour_{QColor(255, 0, 0)};
    bool updateChecked_ = false;
    bool inFlight_ = false;
    bool newVersionFound_ = false;
};

} // namespace rivavez::web
