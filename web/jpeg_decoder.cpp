/*
 * Decodes an in-memory JPEG into an RGB32 QImage with libjpeg. A pixel limit is checked once the
 * header is read, and a scan-count and time limit are checked by libjpeg's progress callback. The
 * work is split into steps that each set their own jump point, because errors arrive as a longjmp
 * from errorExit into the step that was running. decodeJpeg() runs the steps in order and turns
 * the first failure into its result. A hit limit then replaces whatever the steps produced, and
 * the decompressor is always destroyed at the end.
 */
#include "web/jpeg_decoder.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace rivavez::web {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// setjmp of the step that was running. Each step below is a function of its own whose locals have
// no destructors, so the jump skips nothing that needs cleaning up; the caller destroys the
// decompressor, which frees everything libjpeg allocated.
struct ErrorManager {
    // This is the first member, so the error-manager pointer libjpeg holds is also the address of
    // the whole struct, which errorExit() relies on.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // The libjpeg message code at the moment of failure, which decodeJpeg() reports.
    int code = 0;
};

void errorExit(j_common_ptr cinfo)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    // The code is saved before the jump, because the step's setjmp return only says that a failure
    // happened.
    manager->code = cinfo->err->msg_code;
    std::longjmp(manager->jump, 1);
}

// Warnings are counted by libjpeg itself (num_warnings); nothing is printed.
void outputMessage(j_common_ptr) {}

// Called by libjpeg while it reads scans and rows: past the limits it stops the decoding
// through the error path.
struct Progress {
    // This is also the first member, for the same cast in progressMonitor().
    jpeg_progress_mgr base;
    std::chrono::steady_clock::time_point deadline;
    int maxScans = 0;
    bool tooManyScans = false;
    bool tooSlow = false;
};

void progressMonitor(j_common_ptr common)
{
    auto *progress = reinterpret_cast<Progress *>(common->progress);
    const auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    // The scan limit is tested before the clock, so a picture over both limits is reported as
    // having too many scans.
    if (cinfo->input_scan_number > progress->maxScans)
        progress->tooManyScans = true;
    else if (std::chrono::steady_clock::now() > progress->deadline)
        progress->tooSlow = true;
    else
        return;
    // Stopping through errorExit() makes the step return false like any libjpeg error.
    // decodeJpeg() then sees the flag and reports a refusal instead.
    errorExit(common);
}

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    Progress progress;
};

bool readHeader(Decoder *d, const unsigned char *data, unsigned long size)
{
    // Each step sets its own jump point just before calling libjpeg, so a failure returns false
    // from that step.
    if (setjmp(d->error.jump))
        return false;
    // libjpeg reads straight from the caller's buffer, so `bytes` must stay alive until the last
    // step is done.
    jpeg_mem_src(&d->cinfo, data, size);
    // TRUE makes a stream that holds only tables, with no picture, an error.
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

bool start(Decoder *d)
{
    if (setjmp(d->error.jump))
        return false;
    switch (d->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d->cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // YCCK is asked for as CMYK so that libjpeg converts it, and readRows() then sees four
        // components for both cases.
        d->cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        // YCbCr and RGB; anything else makes libjpeg raise its "unsupported conversion" error.
        d->cinfo.out_color_space = JCS_RGB;
        break;
    }
    // This fills in the output width, height and component count that the next steps use.
    jpeg_start_decompress(&d->cinfo);
    return true;
}

// In plain CMYK, c = 0 and k = 0 give 255, white. In the inverted form, c = 128 and k = 255 give
// 128.
inline unsigned char cmykChannel(unsigned c, unsigned k, bool inverted)
{
    // Adobe's CMYK stores 255 - ink; plain CMYK stores the ink.
    return inverted ? static_cast<unsigned char>(c * k / 255)
                    : static_cast<unsigned char>((255 - c) * (255 - k) / 255);
}

bool readRows(Decoder *d, unsigned char *bits, qsizetype bytesPerLine)
{
    if (setjmp(d->error.jump))
        return false;
    jpeg_decompress_struct &cinfo = d->cinfo;
    const JDIMENSION width = cinfo.output_width;
    const int components = cinfo.output_components;
    // The row buffer comes from libjpeg's image pool, which libjpeg frees itself, so a longjmp out
    // of the loop leaks nothing.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                width * static_cast<JDIMENSION>(components), 1);
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        // The row number is read first because jpeg_read_scanlines() advances output_scanline.
        const JDIMENSION y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, row, 1);
        auto *out = reinterpret_cast<QRgb *>(bits + static_cast<qsizetype>(y) * bytesPerLine);
        const JSAMPLE *in = row[0];
        for (JDIMENSION x = 0; x < width; ++x) {
            // Only 1, 3 or 4 components reach this switch, because start() chose the output colour
            // space.
            switch (components) {
            case 1:
                out[x] = qRgb(in[x], in[x], in[x]);
                break;
            case 3:
                out[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
                break;
            default: {
                const JSAMPLE *p = in + 4 * x;
                out[x] = qRgb(cmykChannel(p[0], p[3], inverted), cmykChannel(p[1], p[3], inverted),
                              cmykChannel(p[2], p[3], inverted));
                break;
            }
            }
        }
    }
    // Finishing can raise an error too, which is why it sits inside this step's jump point.
    jpeg_finish_decompress(&cinfo);
    return true;
}

JpegDecodeResult libjpegFailure(int code)
{
    JpegDecodeResult result;
    result.errorCode = code;
    result.error = QStringLiteral("JPEG error #%1").arg(code);
    return result;
}

} // namespace

JpegDecodeResult decodeJpeg(const QByteArray &bytes, qint64 maxPixels, int maxScans, int maxMs)
{
    // Value-initialisation zeroes every libjpeg field, so whatever is not set below starts at
    // zero.
    Decoder d{};
    d.cinfo.err = jpeg_std_error(&d.error.base);
    d.error.base.error_exit = errorExit;
    d.error.base.output_message = outputMessage;
    jpeg_create_decompress(&d.cinfo);
    d.progress.base.progress_monitor = progressMonitor;
    d.progress.maxScans = maxScans;
    // The deadline counts from here, so reading the header uses up part of the time allowed.
    d.progress.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    d.cinfo.progress = &d.progress.base;

    JpegDecodeResult result;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (!readHeader(&d, data, static_cast<unsigned long>(bytes.size()))) {
        result = libjpegFailure(d.error.code);
    } else if (static_cast<qint64>(d.cinfo.image_width) * d.cinfo.image_height > maxPixels) {
        result.tooLarge = true;
        result.error = QStringLiteral("JPEG picture too large: %1 x %2 pixels")
                           .arg(d.cinfo.image_width)
                           .arg(d.cinfo.image_height);
    } else if (!start(&d)) {
        result = libjpegFailure(d.error.code);
    } else {
        QImage image(static_cast<int>(d.cinfo.output_width), static_cast<int>(d.cinfo.output_height),
                     QImage::Format_RGB32);
        // A null image means Qt could not allocate it; that is reported as too large.
        if (image.isNull()) {
            result.error = QStringLiteral("JPEG picture too large: %1 x %2 pixels")
                               .arg(d.cinfo.output_width)
                               .arg(d.cinfo.output_height);
            result.tooLarge = true;
        } else if (!readRows(&d, image.bits(), image.bytesPerLine())) {
            result = libjpegFailure(d.error.code);
        } else {
            result.image = std::move(image);
        }
    }
    if (d.progress.tooManyScans || d.progress.tooSlow) {
        // The result is rebuilt from scratch, so no partial image or libjpeg code survives a
        // refusal.
        result = JpegDecodeResult{};
        result.refused = true;
        result.error = d.progress.tooManyScans
                           ? QStringLiteral("JPEG picture refused: more than %1 scans").arg(maxScans)
                           : QStringLiteral("JPEG picture refused: decoding takes longer than %1 ms").arg(maxMs);
    }
    // Warnings are copied for every outcome, including failures.
    result.warnings = static_cast<int>(d.error.base.num_warnings);
    // Destroying the decompressor frees all of libjpeg's pools, on every path.
    jpeg_destroy_decompress(&d.cinfo);
    return result;
}

} // namespace rivavez::web
