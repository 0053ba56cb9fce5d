/*
 * Makes JPEG test pictures in memory with libjpeg. encodeJpeg compresses pixels taken from a
 * callback, row by row; solidJpeg and manyScanJpeg build on it. withFrameSize edits the header
 * bytes of an existing baseline picture, leaving its scan data as it was.
 */
#include "jpeg_samples.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace rivavez::web::testing {

QByteArray encodeJpeg(int width, int height, SampleSpace space,
                      const std::function<Samples(int x, int y)> &pixel, int quality, bool progressive)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // libjpeg's standard error manager exits the process on a fatal error, so a bad parameter ends
    // the test run instead of throwing.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the output buffer itself and sets size at finish; the bytes are
    // copied out before the buffer is freed.
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = space == SampleSpace::Gray ? 1 : space == SampleSpace::Rgb ? 3 : 4;
    cinfo.in_color_space = space == SampleSpace::Gray ? JCS_GRAYSCALE : space == SampleSpace::Rgb ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set first.
    jpeg_set_defaults(&cinfo);
    if (space == SampleSpace::AdobeCmyk)
        cinfo.write_Adobe_marker = TRUE;
    // TRUE limits the quantisation tables to baseline values, 1 to 255.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);

    // One row buffer of width x components samples, reused for every scanline.
    std::vector<JSAMPLE> row(static_cast<size_t>(width * cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const Samples s = pixel(x, y);
            for (int c = 0; c < cinfo.input_components; ++c)
                row[static_cast<size_t>(x * cinfo.input_components + c)] = s[static_cast<size_t>(c)];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

QByteArray manyScanJpeg(int width, int height, int scans)
{
    QByteArray jpeg = encodeJpeg(
        width, height, SampleSpace::Gray,
        [](int x, int y) { return Samples{static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF), 0, 0, 0}; }, 75, true);
    // Scan data never holds FF DA (an FF in it is followed by 00), so each FF DA starts a
    // scan and the last one runs to the end-of-image marker.
    const QByteArray sos("\xFF\xDA", 2);
    const qsizetype last = jpeg.lastIndexOf(sos);
    // From the last start-of-scan marker up to the final two bytes, which are the end-of-image
    // marker.
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    QByteArray repeats;
    // Starts from the number of scans already present, so the result holds `scans` scans; a count
    // at or below that adds nothing.
    for (qsizetype i = jpeg.count(sos); i < scans; ++i)
        repeats += scan;
    // The copies go in just before the end-of-image marker.
    jpeg.insert(jpeg.size() - 2, repeats);
    return jpeg;
}

QByteArray solidJpeg(int width, int height, QColor colour)
{
    const Samples s{static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                    static_cast<std::uint8_t>(colour.blue()), 0};
    return encodeJpeg(width, height, SampleSpace::Rgb, [s](int, int) { return s; });
}

QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    // Baseline frame: FF C0, length (2), precision (1), height (2), width (2).
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // No baseline frame marker (a progressive picture uses FF C2): the bytes come back unchanged.
    if (sof < 0)
        return jpeg;
    // Big-endian sizes follow the marker, the 2-byte length and the precision byte: 30000 is
    // 0x7530, stored as 0x75 then 0x30.
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

} // namespace rivavez::web::testing
