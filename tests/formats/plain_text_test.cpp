// Plain-text documents: every kind of line end becomes CR LF, cp1251 bytes stay as they are,
// UTF-8 (with a byte-order mark, or valid and holding multi-byte sequences) is converted.
#include "support.h"

#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

namespace rivavez {
namespace {

using test::cp;

struct PlainCase {
    const char *name;
    std::string bytes;
    std::string text;
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const PlainCase &c, std::ostream *os) { *os << c.name; }

class PlainText : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainText, Reads)
{
    const RichText doc = readPlainText(GetParam().bytes);
    EXPECT_EQ(doc.text, GetParam().text);
    EXPECT_TRUE(doc.attrs.empty());
}

const PlainCase kPlainCases[] = {
    {"Empty", "", ""},
    {"LoneLf", "a\nb\n", "a\r\nb\r\n"},
    {"LoneCr", "a\rb\r", "a\r\nb\r\n"},
    {"CrLfKept", "a\r\nb", "a\r\nb"},
    {"MixedEnds", "a\n\rb\r\r\nc\n\nd", "a\r\n\r\nb\r\n\r\nc\r\n\r\nd"},
    {"OnlyBreaks", "\r\n\n\r", "\r\n\r\n\r\n"},
    {"NulDropped", std::string("a\0b\0", 4), "ab"},
    {"Cp1251Kept", "\xcf\xf0\xe8\xe2\xe5\xf2, \xb8\xeb\xea\xe0 \xb9 5\x85", "\xcf\xf0\xe8\xe2\xe5\xf2, \xb8\xeb\xea\xe0 \xb9 5\x85"},
    {"AllHighBytesKept", [] { std::string s; for (int b = 0x80; b < 0x100; ++b) s += char(b); return s; }(),
     [] { std::string s; for (int b = 0x80; b < 0x100; ++b) s += char(b); return s; }()},
    {"Utf8WithBom", "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n\xE2\x80\x94 \xE2\x84\x96",
     cp("Привет\r\n— №")},
    {"Utf8WithoutBom", "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0 \xC2\xAB\xC2\xBB\r\n", cp("ёлка «»\r\n")},
    {"Utf8OutsideCp1251", "\xEF\xBB\xBF\xCE\xB1\xF0\x9F\x98\x80x", "??x"},
    {"BomThenInvalidUtf8", "\xEF\xBB\xBF" "a\xFF" "b", "a?b"},
    {"AsciiOnly", "plain ascii\n", "plain ascii\r\n"},
    // cp1251 bytes that happen to be well-formed UTF-8 stay cp1251; real UTF-8 is still decoded.
    {"Cp1251LooksLikeUtf8YoYo", "\xC5\xB8.", cp("Её.")},
    {"Cp1251LooksLikeUtf8NoBreakSpace", "\xC2\xA0" "2010", cp("В\u00A02010")},
    {"Cp1251QuotesAndNumero", "\xAB\xCD\xEE\xEC\xE5\xF0\xBB \xB9 5", cp("«Номер» № 5")},
    {"Utf8RussianShort", "\xD0\x95\xD1\x91.", cp("Её.")},
    {"Utf8DashWithoutCyrillic", "a \xE2\x80\x94 b", cp("a — b")},
};

INSTANTIATE_TEST_SUITE_P(Documents, PlainText, ::testing::ValuesIn(kPlainCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PlainText, HandbookLoadsByteForByte)
{
    // A real cp1251 document with CR LF: the pane holds exactly the file's bytes.
    const std::string bytes = test::fixture("handbook-ru.cp1251.txt");
    TextPane pane;
    pane.loadFromBytes(bytes);
    EXPECT_EQ(pane.text(), bytes);
}

} // namespace
} // namespace rivavez
