// The strip that shows the banner picture (the main window's Image2, 899 x 100).
#pragma once

#include <QImage>
#include <QSize>

class QLabel;

namespace rivavez::web {

inline constexpr QSize kBannerStripSize(899, 100);

// The picture as the strip shows it: scaled down keeping its proportions when it is wider or
// taller than `area`, never enlarged.
QImage fitIntoStrip(const QImage &picture, QSize area);

// Makes `strip` a banner strip: pointing-hand cursor, content centred.
void prepareStrip(QLabel *strip);

// Shows `picture` in the strip, centred, fitted to the strip's contents rectangle.
void showInStrip(QLabel *strip, const QImage &picture);

} // namespace rivavez::web
