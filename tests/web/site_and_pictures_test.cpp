// Site addresses, the banner's draws, JPEG decoding and the strip's fitting: no network.
#include "jpeg_samples.h"
#include "web_test_support.h"

#include "web/banner_random.h"
#include "web/banner_strip.h"
#include "web/jpeg_decoder.h"
#include "web/site_address.h"

#include <QLabel>

#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include <gtest/gtest.h>

namespace rivavez::web {
namespace {

using testing::encodeJpeg;
using testing::SampleSpace;
using testing::Samples;
using testing::ScopedEnv;

TEST(SiteAddress, BuiltInAddressUnlessTheEnvironmentNamesOne)
{
    EXPECT_EQ(builtInSiteUrl(), QStringLiteral(EXPECTED_BUILT_IN_SITE));
    {
        ScopedEnv unset("RIVAVEZ_SITE_URL", "");
        EXPECT_EQ(siteUrl(), builtInSiteUrl());
    }
    ScopedEnv set("RIVAVEZ_SITE_URL", "http://127.0.0.1:8080/");
    EXPECT_EQ(siteUrl(), "http://127.0.0.1:8080");
}

TEST(SiteAddress, AddressesDerivedFromTheSite)
{
    struct Row {
        const char *site, *bannerList;
    };
    // In every row the banner list is fetched over http: https becomes http and its port is
    // dropped, as ":8443" is, while an http site keeps its port, as ":8080" does.
    const Row rows[] = {
        {"https://rivavez.invalid", "http://rivavez.invalid/banner/vivezi_dozozed/banner.txt"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/banner/vivezi_dozozed/banner.txt"},
        {"https://rivavez.invalid:8443", "http://rivavez.invalid/banner/vivezi_dozozed/banner.txt"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(bannerListUrl(row.site).toString(), row.bannerList) << row.site;

    // Unlike the banner list, these addresses keep the site's scheme, and the version number
    // becomes the file's name.
    const QString site = "https://rivavez.invalid";
    EXPECT_EQ(versionFileUrl(site, "1.54").toString(), "https://rivavez.invalid/new/soft/ruzizuz_aviredo/1.54.txt");
    EXPECT_EQ(helpPageUrl(site).toString(), "https://rivavez.invalid/new/rivavez-help.php");
    EXPECT_EQ(startPageUrl(site).toString(), "https://rivavez.invalid/new/rivavez-start.php");
}

// An unseeded generator gives a fixed sequence, so the ten draws below 5 are pinned exactly and
// any change to the arithmetic or the starting state shows here.
TEST(BannerRandom, NeverSeededSequence)
{
    BannerRandom sixLines;
    std::vector<int> draws;
    for (int i = 0; i < 10; ++i)
        draws.push_back(sixLines.draw(5));
    EXPECT_EQ(draws, (std::vector<int>{0, 0, 4, 1, 1, 3, 1, 0, 1, 2}));

    // A zero bound returns 0 without failing, and the state after two such draws is pinned as
    // well.
    BannerRandom zeroBound;
    EXPECT_EQ(zeroBound.draw(0), 0);
    EXPECT_EQ(zeroBound.draw(0), 0);
    EXPECT_EQ(zeroBound.state(), 134775813u + 1u);
}

// Top half one colour, bottom half another, so that a row mix-up shows too.
TEST(JpegDecoder, ColourSpacesBecomeRgb)
{
    struct Row {
        const char *name;
        SampleSpace space;
        Samples top, bottom;
        QColor topColour, bottomColour;
    };
    const Row rows[] = {
        {"gray", SampleSpace::Gray, {40, 0, 0, 0}, {200, 0, 0, 0}, QColor(40, 40, 40), QColor(200, 200, 200)},
        {"rgb", SampleSpace::Rgb, {200, 30, 60, 0}, {20, 40, 220, 0}, QColor(200, 30, 60), QColor(20, 40, 220)},
        // Inverted: C=0 M=Y=ink K=0 is red; no ink at all and K=full ink is black.
        {"adobe cmyk", SampleSpace::AdobeCmyk, {255, 0, 0, 255}, {255, 255, 255, 0}, QColor(255, 0, 0), QColor(0, 0, 0)},
    };
    for (const Row &row : rows) {
        const QByteArray jpeg = encodeJpeg(16, 16, row.space, [&](int, int y) { return y < 8 ? row.top : row.bottom; });
        const JpegDecodeResult result = decodeJpeg(jpeg);
        ASSERT_TRUE(result.ok()) << row.name << ": " << result.error.toStdString();
        EXPECT_EQ(result.image.size(), QSize(16, 16)) << row.name;
        EXPECT_EQ(result.warnings, 0) << row.name;
        // Lossy coding shifts colours slightly, so each channel may be off by up to 4.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
        };
        // Rows 2 and 13 lie well inside each half, away from the edge at row 8 where the two
        // colours blur together.
        const QColor top = result.image.pixelColor(8, 2), bottom = result.image.pixelColor(8, 13);
        EXPECT_TRUE(near(top, row.topColour)) << row.name << " top " << top.name().toStdString();
        EXPECT_TRUE(near(bottom, row.bottomColour)) << row.name << " bottom " << bottom.name().toStdString();
    }
}

TEST(JpegDecoder, LibjpegErrorsCarryTheirNumber)
{
    struct Row {
        const char *name;
        QByteArray bytes;
        int code;
    };
    // The code is libjpeg's own message number and the text repeats it; "header only" keeps just
    // the first two bytes of a real JPEG and then ends, so a start is found but no image.
    const Row rows[] = {
        {"not a JPEG", QByteArray("GIF89a, not a JPEG at all"), JERR_NO_SOI},
        {"empty", QByteArray(), JERR_INPUT_EMPTY},
        {"header only", testing::solidJpeg(16, 16, Qt::red).left(2) + QByteArray("\xFF\xD9", 2), JERR_NO_IMAGE},
    };
    for (const Row &row : rows) {
        const JpegDecodeResult result = decodeJpeg(row.bytes);
        EXPECT_FALSE(result.ok()) << row.name;
        EXPECT_EQ(result.errorCode, row.code) << row.name;
        EXPECT_EQ(result.error, QStringLiteral("JPEG error #%1").arg(row.code)) << row.name;
    }
}

TEST(JpegDecoder, PictureCutInsideItsScanDataIsShownWithWarnings)
{
    const QByteArray whole = encodeJpeg(64, 64, SampleSpace::Rgb, [](int x, int y) {
        return Samples{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                       static_cast<std::uint8_t>((x * y) & 0xFF), 0};
    });
    // Keeping 60% of the bytes cuts inside the scan data; the result is still a 64 x 64 image,
    // with the damage counted as warnings.
    const JpegDecodeResult cut = decodeJpeg(whole.left(whole.size() * 6 / 10));
    ASSERT_TRUE(cut.ok()) << cut.error.toStdString();
    EXPECT_GT(cut.warnings, 0);
    EXPECT_EQ(cut.image.size(), QSize(64, 64));
    // The rows that arrived are the picture's own.
    const QColor first = cut.image.pixelColor(40, 1);
    // Red was written as x * 4, so at x = 40 it is 160; row 1 arrived before the cut, and 12
    // allows for lossy coding.
    EXPECT_NEAR(first.red(), 160, 12);
}

TEST(JpegDecoder, OversizedPictureRefusedFromItsHeader)
{
    const QByteArray small = testing::solidJpeg(16, 16, Qt::blue);
    // Only the header's frame size is rewritten, so the refusal at 5000 x 4000 comes from the
    // header alone.
    const JpegDecodeResult refused = decodeJpeg(testing::withFrameSize(small, 5000, 4000));
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.tooLarge);
    EXPECT_EQ(refused.error, "JPEG picture too large: 5000 x 4000 pixels");

    // The limit itself is allowed: the header says 4096 x 4096 and the missing rows are filled in.
    const JpegDecodeResult atLimit = decodeJpeg(testing::withFrameSize(small, 4096, 4096));
    EXPECT_TRUE(atLimit.ok()) << atLimit.error.toStdString();
    EXPECT_GT(atLimit.warnings, 0);
}

TEST(BannerStrip, PictureScaledDownKeepingProportionsNeverEnlarged)
{
    struct Row {
        QSize picture, shown;
    };
    // With the strip 899 x 100, the smaller scale factor wins: 1798 x 100 halves to 899 x 50, 900
    // x 300 is cut by height to 300 x 100, and 2000 x 1000 takes 100/1000 over 899/2000, giving
    // 200 x 100.
    const Row rows[] = {
        {{400, 50}, {400, 50}},     // fits: unchanged
        {{10, 10}, {10, 10}},       // small: never enlarged
        {{899, 100}, {899, 100}},   // exactly the strip
        {{1798, 100}, {899, 50}},   // too wide
        {{900, 300}, {300, 100}},   // too tall
        {{2000, 1000}, {200, 100}}, // both
    };
    for (const Row &row : rows) {
        QImage picture(row.picture, QImage::Format_RGB32);
        picture.fill(Qt::green);
        EXPECT_EQ(fitIntoStrip(picture, kBannerStripSize).size(), row.shown)
            << row.picture.width() << "x" << row.picture.height();
    }

    QLabel strip;
    strip.resize(kBannerStripSize);
    prepareStrip(&strip);
    QImage wide(1798, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    showInStrip(&strip, wide);
    // The label shows the picture fitted as in the table, not the 1798-pixel original.
    EXPECT_EQ(strip.pixmap().size(), QSize(899, 50));
    EXPECT_EQ(strip.alignment(), Qt::AlignCenter);
    EXPECT_EQ(strip.cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
} // namespace rivavez::web
