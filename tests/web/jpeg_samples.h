// JPEG pictures made at test time with libjpeg.
#pragma once

#include <QByteArray>
#include <QColor>

#include <array>
#include <cstdint>
#include <functional>

namespace rivavez::web::testing {

enum class SampleSpace { Gray, Rgb, AdobeCmyk };

// Samples of one pixel in the picture's own colour space (1, 3 or 4 are used). For AdobeCmyk
// they are the stored, inverted values (255 - ink), as Adobe's CMYK pictures hold them.
using Samples = std::array<std::uint8_t, 4>;

QByteArray encodeJpeg(int width, int height, SampleSpace space,
                      const std::function<Samples(int x, int y)> &pixel, int quality = 100, bool progressive = false);

// A picture of the given colour in RGB.
QByteArray solidJpeg(int width, int height, QColor colour);

// A progressive grey picture whose last scan is repeated until it holds `scans` scans: each
// repeat is a pass over the whole picture that the decoder accepts with a warning.
QByteArray manyScanJpeg(int width, int height, int scans);

// The picture with the frame's (SOF) width and height replaced; the scan data stays as it was.
QByteArray withFrameSize(QByteArray jpeg, int width, int height);

} // namespace rivavez::web::testing
