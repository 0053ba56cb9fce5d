// JPEG pictures of the banner, decoded with libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace rivavez::web {

// Pictures with more pixels than this are refused after reading the header, before any memory is
// set aside for them: 16 megapixels (4096 x 4096) decode into 64 MiB, far more than a banner strip
// of 899 x 100 ever needs, and a forged header cannot make the program allocate gigabytes.
inline constexpr qint64 kMaxJpegPixels = 4096LL * 4096LL;

// A progressive picture may hold any number of scans, each costing a pass over the whole
// picture: 50,000 of them keep a decoder busy for a minute. Real pictures hold about ten.
inline constexpr int kMaxJpegScans = 500;
// Whatever the picture, decoding stops after this long.
inline constexpr int kMaxJpegDecodeMs = 5000;

struct JpegDecodeResult {
    QImage image;        // Format_RGB32; null on failure
    QString error;       // empty on success
    int errorCode = 0;   // libjpeg's message code of the failure (a JERR_* value), 0 otherwise
    bool tooLarge = false;
    bool refused = false; // over the scan or time limit
    // Warnings libjpeg raised while decoding. A picture cut inside its scan data decodes with
    // warnings: the rows that arrived are shown and the rest is filled by the decoder (grey). Such
    // a picture is shown like a complete one, as a web browser would show it.
    int warnings = 0;

    bool ok() const { return !image.isNull(); }
};

// Decodes grayscale, YCbCr/RGB and CMYK/YCCK pictures (Adobe's inverted CMYK when the picture
// carries Adobe's marker, plain CMYK otherwise) into RGB32. A libjpeg error yields
// "JPEG error #<code>" with libjpeg's message code; the numbers differ between libjpeg versions,
// so compare them with the JERR_* names of <jerror.h>. A picture over kMaxJpegPixels yields
// "JPEG picture too large: <w> x <h> pixels". A picture with more than `maxScans` scans, or
// one still decoding after `maxMs`, yields "JPEG picture refused: ...". Safe to call on any
// thread.
JpegDecodeResult decodeJpeg(const QByteArray &bytes, qint64 maxPixels = kMaxJpegPixels, int maxScans = kMaxJpegScans,
                            int maxMs = kMaxJpegDecodeMs);

} // namespace rivavez::web
