// Writing a pane as RTF and reading it back gives the same bytes and the same colour and
// face on every character.
#include "support.h"

#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

namespace rivavez {
namespace {

using test::cp;

// One run of text with its colour and face. The defaults mean no colour and the default face.
struct Span {
    Span(std::string t, int32_t c = kNoColour, std::string f = {}) : text(std::move(t)), colour(c), face(std::move(f)) {}
    std::string text;
    int32_t colour;
    std::string face;
};

// Interns each span's attributes and gives its bytes that index. If every span got index 0,
// `attrs` is cleared, matching the shape the reader gives a document with no formatting.
RichText build(const std::vector<Span> &spans)
{
    RichText doc;
    bool plain = true;
    for (const Span &s : spans) {
        const uint8_t a = doc.intern(CharAttributes{s.colour, s.face});
        plain = plain && a == 0;
        doc.text += s.text;
        doc.attrs.insert(doc.attrs.end(), s.text.size(), a);
    }
    if (plain)
        doc.attrs.clear();
    return doc;
}

// Bytes 1 to 255 with CR and LF left out, so the only breaks in the AllBytes case are the CR LF
// pairs added between its copies. NUL is left out as well.
std::string allBytesButBreaksAndNul()
{
    std::string s;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            s += static_cast<char>(b);
    return s;
}

struct RoundTripCase {
    const char *name;
    std::vector<Span> spans;
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class RtfRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The writer must escape every byte of 0x80 or above, so the file is 7-bit. Colour and face are
// then compared for every character, including line breaks.
TEST_P(RtfRoundTrip, KeepsTextAndAttributes)
{
    const RichText doc = build(GetParam().spans);
    const std::string rtf = writeRtf(doc, "Times New Roman");
    for (const char c : rtf)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "the file is 7-bit: " << rtf;
    const std::optional<RichText> back = readRtf(rtf);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->text, doc.text) << rtf;
    for (size_t i = 0; i < doc.text.size(); ++i) {
        ASSERT_EQ(back->attributesAt(i).colour, doc.attributesAt(i).colour) << "at " << i << "\n" << rtf;
        ASSERT_EQ(back->attributesAt(i).face, doc.attributesAt(i).face) << "at " << i << "\n" << rtf;
    }
}

// These cases test what the writer must escape: text that looks like RTF syntax, a face name
// holding ';', braces and a backslash, and a face that names the default font outright. Red also
// runs across a CR LF inside the RedSpans case.
const RoundTripCase kRoundTrips[] = {
    {"Empty", {}},
    {"OneLine", {{"a"}}},
    {"TwoLines", {{"a\r\nb"}}},
    {"EndsWithBreak", {{"a\r\nb\r\n"}}},
    {"OnlyBreaks", {{"\r\n\r\n"}}},
    {"LeadingSpacesAndDigitsAfterBreaks", {{" a\r\n  b\r\n1\r\n-2\r\n\t3"}}},
    {"AllBytes", {{allBytesButBreaksAndNul() + "\r\n" + allBytesButBreaksAndNul()}}},
    {"RtfSyntaxAsText", {{"{\\rtf1 \\par}\r\n\\'e0 \\u1055? {\\*\\x} ;\\"}}},
    {"Russian", {{cp("Съешь же ещё этих мягких\r\nфранцузских булок, да выпей чаю — «№ 5»…")}}},
    {"RedSpans",
     {{cp("Слово ")},
      {cp("ошибкаа"), kRed},
      {" 1 "},
      {"2", kRed},
      {cp(" и\r\n")},
      {cp("вторая"), kRed},
      {"\r\n", kRed},
      {cp("конец")}}},
    {"OtherColours", {{"a", 0}, {"b", 0x123456}, {"c"}, {"d", kRed}, {"e", 0xFFFFFF}}},
    {"TwoFaces",
     {{"plain "},
      {"mono", kNoColour, "Courier New"},
      {" "},
      {cp("рубленый"), kRed, "Arial"},
      {"\r\n"},
      {"explicit default", kNoColour, "Times New Roman"},
      {"x", kNoColour, cp("Шрифт;{со} \\знаками")}}},
};

INSTANTIATE_TEST_SUITE_P(Documents, RtfRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) { return std::string(info.param.name); });

// Positions count the text after LF has become CR LF. "Первая " is 7 bytes, so bytes 7 to 12
// ("строка") are red. The first line with its CR LF is 15 bytes, so bytes 15 to 20 ("вторая") get
// Courier New.
TEST(RtfRoundTrip, PaneSavesAndLoadsItsOwnFile)
{
    TextPane source;
    source.loadFromBytes(cp("Первая строка\nвторая строка\n"));
    source.colourRange(7, 6, kRed);
    source.select(15, 6);
    source.setSelFaceName("Courier New");
    const std::string rtf = source.saveToBytes();

    TextPane target;
    target.loadFromBytes(rtf);
    EXPECT_EQ(target.text(), source.text());
    EXPECT_EQ(target.text(), cp("Первая строка\r\nвторая строка\r\n"));
    for (int i = 0; i < source.length(); ++i) {
        EXPECT_EQ(target.document().attributesAt(static_cast<size_t>(i)), source.document().attributesAt(static_cast<size_t>(i)))
            << "at " << i;
    }
}

// Even with no text, the writer emits a header that looksLikeRtf accepts, and reading it back
// gives empty text rather than nullopt.
TEST(RtfRoundTrip, EmptyPaneWritesValidDocumentWithoutText)
{
    const std::string rtf = writeRtf(RichText{}, "Times New Roman");
    EXPECT_TRUE(looksLikeRtf(rtf));
    const auto back = readRtf(rtf);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "");
}

} // namespace
} // namespace rivavez
