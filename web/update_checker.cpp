/*
 * Runs the update check as two chained probes, the base address and then the version file, and
 * keeps its verdict flags. inFlight_ is set at the start and cleared only in finish(), so every
 * path through the callbacks ends there and emits checkFinished. The blink timer is separate from
 * the check and only toggles the notice label's colour.
 */
#include "web/update_checker.h"

#include "web/site_address.h"

#include <QLabel>
#include <QTimer>

namespace rivavez::web {

UpdateChecker::UpdateChecker(UrlProbe *probe, QString site, QString version, QLabel *notice, QObject *parent)
    : QObject(parent),
      probe_(probe),
      site_(std::move(site)),
      version_(std::move(version)),
      notice_(notice),
      blinkTimer_(new QTimer(this))
{
    blinkTimer_->setObjectName(QStringLiteral("Timer1"));
    blinkTimer_->setInterval(1000);
    connect(blinkTimer_, &QTimer::timeout, this, &UpdateChecker::blink);
}

bool UpdateChecker::checkForUpdate()
{
    if (inFlight_)
        return false;
    inFlight_ = true;
    // The checker is the probes' context, so no callback runs after the checker is destroyed.
    probe_->probe(QUrl(site_), this, [this](ProbeOutcome base) {
        if (!base.ok()) {
            finish(false);
            return;
        }
        probe_->probe(versionFileUrl(site_, version_), this, [this](ProbeOutcome file) {
            // A 404 or 410 still counts as reaching the site, so it falls through to set
            // updateChecked_ as a 200 does.
            if (file.status == 404 || file.status == 410) {
                newVersionFound_ = true;
                if (notice_)
                    notice_->setText(kNewVersionNotice);
            } else if (!file.ok()) {
                finish(false);
                return;
            }
            updateChecked_ = true;
            finish(true);
        });
    });
    return true;
}

void UpdateChecker::checkIfNotYetChecked()
{
    if (!updateChecked_)
        checkForUpdate();
}

void UpdateChecker::startBlinking()
{
    blinkTimer_->start();
}

void UpdateChecker::blink()
{
    colour_.toggle(notice_);
}

void UpdateChecker::finish(bool reachedSite)
{
    inFlight_ = false;
    emit checkFinished(reachedSite);
}

} // namespace rivavez::web
