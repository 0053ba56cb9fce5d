/*
 * Fits a banner picture to the strip label and shows it centred. showInStrip() measures the label
 * at every call, so a resized strip gets a matching scale.
 */
#include "web/banner_strip.h"

#include <QLabel>
#include <QPixmap>

namespace rivavez::web {

QImage fitIntoStrip(const QImage &picture, QSize area)
{
    if (picture.isNull() || area.isEmpty())
        return picture;
    if (picture.width() <= area.width() && picture.height() <= area.height())
        return picture;
    // For example, 1798 x 200 into 899 x 100 becomes 899 x 100.
    return picture.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void prepareStrip(QLabel *strip)
{
    strip->setCursor(Qt::PointingHandCursor);
    strip->setAlignment(Qt::AlignCenter);
    strip->setScaledContents(false);
}

void showInStrip(QLabel *strip, const QImage &picture)
{
    strip->setPixmap(QPixmap::fromImage(fitIntoStrip(picture, strip->contentsRect().size())));
}

} // namespace rivavez::web
