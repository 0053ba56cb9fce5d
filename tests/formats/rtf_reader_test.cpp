// The RTF reader on small hand-written documents: what text each construct yields, which
// attributes characters get, and that hostile input ends in text, never in a crash.
#include "support.h"

#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

#include <string>

namespace rivavez {
namespace {

using test::cp;

// Parses `rtf` and returns its text. On a parse failure it records a non-fatal failure and returns
// the marker "<not RTF>", so the caller's comparison also fails and shows a readable value instead
// of the test stopping.
std::string textOf(std::string_view rtf)
{
    const std::optional<RichText> doc = readRtf(rtf);
    EXPECT_TRUE(doc.has_value()) << rtf;
    return doc ? doc->text : std::string("<not RTF>");
}

// One parameter of RtfText. `name` becomes the test's suffix through the generator below, so it
// must be unique and made of letters and digits only. `text` is the expected result in cp1251
// bytes, which is why Cyrillic goes through cp().
struct TextCase {
    const char *name;
    std::string rtf;
    std::string text;
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

class RtfText : public ::testing::TestWithParam<TextCase> {};

// The input is streamed on failure because PrintTo shows only the case name.
TEST_P(RtfText, Reads)
{
    EXPECT_EQ(textOf(GetParam().rtf), GetParam().text) << GetParam().rtf;
}

const TextCase kTextCases[] = {
    // Paragraph marks: the last one closes the text, the ones before it are line breaks.
    {"TwoParagraphsWithClosingMark", R"({\rtf1 a\par b\par })", "a\r\nb"},
    {"TwoParagraphsWithoutClosingMark", R"({\rtf1 a\par b})", "a\r\nb"},
    {"EmptyLastParagraphKept", R"({\rtf1 a\par\par })", "a\r\n"},
    {"EmptyFirstParagraph", R"({\rtf1\par a\par })", "\r\na"},
    {"OneEmptyParagraphIsNoText", R"({\rtf1\pard\plain \par })", ""},
    {"LineBreakInsideParagraph", R"({\rtf1 a\line b\par })", "a\r\nb"},
    {"BackslashNewlineIsParagraph", "{\\rtf1 a\\\nb}", "a\r\nb"},
    {"SourceLineEndsIgnored", "{\\rtf1 a\r\nb\nc\rd}", "abcd"},
    // Tables: one line per cell, the row adds none of its own.
    {"TableCellsOnePerLine", R"({\rtf1\trowd\cellx1\cellx2 a\cell b\cell\row\pard c\par })",
     "a\r\nb\r\nc"},
    {"EmptyCellKeepsItsLine", R"({\rtf1\trowd a\cell\cell b\cell\row })", "a\r\n\r\nb"},
    {"RowWithoutCellStillBreaks", R"({\rtf1 a\row b})", "a\r\nb"},
    {"SectionBreakAfterParagraphAddsNothing", R"({\rtf1 a\par\sect b\par })", "a\r\nb"},
    {"PageBreakInsideParagraphSplitsIt", R"({\rtf1 a\page b\par })", "a\r\nb"},
    // Special characters.
    {"Symbols", R"({\rtf1 a\tab b\~c\-d\_e\{\}\\})", "a\tb\xA0" "c\xAD" "d-e{}\\"},
    {"Typography", R"({\rtf1\emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})",
     "\x97\x96\x91\x92\x93\x94\x95"},
    {"ControlWordDelimiterSpaceEaten", R"({\rtf1\b  a\b0 b})", " ab"},
    {"ControlWordEndsAtDigitOrDash", R"({\rtf1\fs24-x\par-y})", "-x\r\n-y"},
    // Code pages of \'hh.
    {"AnsiCpg1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", cp("Привет")},
    {"AnsiCpg1252", R"({\rtf1\ansi\ansicpg1252 \'ab\'e9\'85\'80})", "\xAB?\x85\x88"},
    {"FontCharset204", R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 A;}{\f1\fcharset204 B;}}\f1 \'e4\'e0\f0 \'e4})",
     cp("да") + "?"},
    {"FontCpg", R"({\rtf1{\fonttbl{\f1\cpg866 B;}}\f1 \'a4\'a0})", cp("да")},
    {"Koi8rDocument", R"({\rtf1\ansi\ansicpg20866 \'c4\'c1})", cp("да")},
    {"DoubleBytePairIsOneQuestionMark", R"({\rtf1\ansi\ansicpg932 a\'82\'a0b})", "a?b"},
    {"UnknownCodePage", R"({\rtf1\ansi\ansicpg99999 a\'e9b})", "a?b"},
    {"LiteralHighBytesUseCodePage", "{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0}", cp("Пр")},
    // \uN and its fallback.
    {"UnicodeWithDefaultFallback", R"({\rtf1 \u1055?\u1088?x})", cp("Прx")},
    {"UnicodeTwoByteFallback", R"({\rtf1\uc2 \u1055\'84\'50\u1088\'84\'82x})", cp("Прx")},
    {"UcChangesMidParagraph", R"({\rtf1\uc2 \u1055\'84\'50\uc1 \u1088?\uc0 \u1080 x})", cp("Приx")},
    {"FallbackCountsControlWord", R"({\rtf1\uc1 \u1055\emdash x})", cp("Пx")},
    {"FallbackEndsAtBrace", R"({\rtf1\uc3 \u1055{a}b})", cp("Пab")},
    {"UcScopedToGroup", R"({\rtf1{\uc2 \u1055??}\u1088?})", cp("Пр")},
    {"NegativeUnicode", R"({\rtf1 \u-3913?\u8212?})", "?\x97"},
    {"SurrogatePairIsOneQuestionMark", R"({\rtf1 a\u-10179?\u-8704?b})", "a?b"},
    {"UnicodeOutsideCp1251", R"({\rtf1 \u945?\u8470?})", "?\xB9"},
    {"UnicodeZeroAndBreaksDropped", R"({\rtf1 a\u0?\u13?\u10?b})", "ab"},
    // Destinations that carry no body text.
    {"SkippedDestinations",
     R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;}{\stylesheet{\s0 Normal;}})"
     R"({\info{\title T}{\author A}}{\*\generator G}{\*\userprops{\propname P}}{\*\pgdsctbl{x}})"
     R"({\pict 0a0b}{\*\unknown U}{\*\bkmkstart b}body})",
     "body"},
    {"FieldShowsItsResult", R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}.})", "link."},
    {"UnknownWordsKeepTheirText", R"({\rtf1 {\foo a}{\bar1 b}})", "ab"},
    {"UprReadsUnicodeBranch", R"({\rtf1 {\upr{\'3f\'3f}{\*\ud{\u1044?\u1072?}}}})", cp("Да")},
    {"BinSkipsBytesIncludingBraces", "{\\rtf1 a{\\pict\\bin4 }}{\\}b}", "ab"},
    {"BinInBodySkipped", R"({\rtf1 a\bin3 xyzb})", "ab"},
    // Braces out of balance.
    {"ExtraClosingBraceIgnored", R"({\rtf1 a}}b})", "ab"},
    {"MissingClosingBrace", R"({\rtf1 a\par b)", "a\r\nb"},
    {"FontTableWithoutGroups", R"({\rtf1{\fonttbl\f0 Arial;\f1\fcharset204 B;}\f1 \'e0})", cp("а")},
};

// The name generator uses each case's `name`, so two cases with the same name would clash when
// instantiated.
INSTANTIATE_TEST_SUITE_P(Constructs, RtfText, ::testing::ValuesIn(kTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The header must open the input exactly. A leading space or text before "{\rtf" is rejected, and
// "{\rt" is too short. A bare "{\rtf" with no version still counts as RTF.
TEST(RtfReader, NotRtfIsNullopt)
{
    EXPECT_FALSE(readRtf("").has_value());
    EXPECT_FALSE(readRtf("plain {\\rtf1 text}").has_value());
    EXPECT_FALSE(readRtf("{\\rt").has_value());
    EXPECT_FALSE(looksLikeRtf(" {\\rtf1}"));
    EXPECT_TRUE(looksLikeRtf("{\\rtf"));
}

// ---------------------------------------------------------------- attributes

TEST(RtfReader, ColourFromColourTable)
{
    // Traced from left to right: \cf0 is the empty first table entry, so no colour. \cf2 is black
    // and gives 0, not kNoColour. \cf3 (1,2,3) gives 0x030201, so red sits in the low byte. \cf99
    // lies past the table and gives no colour. {\cf1 g} lasts only for its group, so h returns to
    // the colour before it. \plain clears the colour.
    const auto doc = readRtf(R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue0;\red1\green2\blue3;})"
                             R"(a\cf1 b\cf0 c\cf2 d\cf3 e\cf99 f{\cf1 g}h\cf1 i\plain j})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->text, "abcdefghij");
    const int32_t expected[] = {kNoColour, kRed,      kNoColour, 0,   0x030201,
                                kNoColour, kRed,      kNoColour, kRed, kNoColour};
    for (size_t i = 0; i < doc->text.size(); ++i)
        EXPECT_EQ(doc->attributesAt(i).colour, expected[i]) << "at " << i;
}

TEST(RtfReader, FaceFromFontTable)
{
    // The default font (\deff) is the pane's default face; any other font is named. Names
    // lose their ';' and surrounding spaces, and may be written in \'hh or \uN.
    const auto doc = readRtf(
        R"({\rtf1\ansi\deff1{\fonttbl{\f0\fnil Courier New;}{\f1\froman Times New Roman{\*\falt X};})"
        R"({\f2\fcharset204 \'c0\'f0\'e8\'e0\'eb;}{\f3 \u1058?\u1072?;}{\f4  ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 5678;}})"
        R"(a\f0 b\f1 c\f2 d\f3 e\f4 f\plain g})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->text, "abcdefg");
    // A name longer than the pane keeps is cut at 31 characters, then trimmed.
    const std::string expected[] = {"", "Courier New", "", cp("Ариал"), cp("Та"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", ""};
    for (size_t i = 0; i < doc->text.size(); ++i)
        EXPECT_EQ(doc->attributesAt(i).face, expected[i]) << "at " << i;
}

// When every character has the default attributes, the reader leaves `attrs` empty and the table
// holds only the default entry. Here \f0 is the \deff font and \cf0 means no colour.
TEST(RtfReader, PlainDocumentHasNoAttributeArray)
{
    const auto doc = readRtf(R"({\rtf1\deff0{\fonttbl{\f0 Arial;}}\f0\cf0 a\par b})");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->attrs.empty());
    EXPECT_EQ(doc->table.size(), 1u);
}

// Both bytes of the CR LF that \par produces take the formatting in force at the mark. Indices 1
// and 2 are red, while b, after \cf0, has none.
TEST(RtfReader, LineBreakTakesFormattingOfItsMark)
{
    const auto doc = readRtf(R"({\rtf1{\colortbl;\red255\green0\blue0;}a\cf1\par\cf0 b})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->text, "a\r\nb");
    EXPECT_EQ(doc->attributesAt(1).colour, kRed);
    EXPECT_EQ(doc->attributesAt(2).colour, kRed);
    EXPECT_EQ(doc->attributesAt(3).colour, kNoColour);
}

// ---------------------------------------------------------------- hostile input

std::string repeat(std::string_view s, size_t n)
{
    // Reserving once keeps million-fold inputs from reallocating on every append.
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

struct HostileCase {
    const char *name;
    std::string rtf;
    std::string text; // expected text
};

void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

class RtfHostile : public ::testing::TestWithParam<HostileCase> {};

// Every hostile case must parse, and it must keep three bounds. The text is no longer than the
// input. `attrs` is either empty or one entry per byte. The table never passes 256 entries.
TEST_P(RtfHostile, EndsInText)
{
    const HostileCase &c = GetParam();
    const std::optional<RichText> doc = readRtf(c.rtf);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->text, c.text);
    EXPECT_LE(doc->text.size(), c.rtf.size());
    EXPECT_TRUE(doc->attrs.empty() || doc->attrs.size() == doc->text.size());
    EXPECT_LE(doc->table.size(), 256u);
}

const HostileCase kHostileCases[] = {
    {"BareHeader", "{\\rtf", ""},
    {"HeaderOnlyClosed", "{\\rtf1}", ""},
    {"TruncatedInControlWord", "{\\rtf1 ab\\pa", "ab"},
    {"TruncatedAfterBackslash", "{\\rtf1 ab\\", "ab"},
    {"TruncatedHex", "{\\rtf1 ab\\'4", "ab4"},
    {"BadHex", "{\\rtf1 a\\'zzb}", "azzb"},
    {"TruncatedInsideFallback", "{\\rtf1\\uc5 a\\u1055", "a" + cp("П")},
    {"NulBytes", std::string("{\\rtf1 a\0b\\'00c}", 16), "abc"},
    {"HugeParameter", "{\\rtf1\\fs99999999999999999999999 a\\cf-99999999999999999 b}", "ab"},
    {"HugeUnicode", "{\\rtf1 \\u99999999999999?\\u-99999999999?\\u70000?x}", "???x"},
    {"HugeUc", "{\\rtf1\\uc2147483647 \\u1055 abc}", cp("П")},
    {"NegativeUc", "{\\rtf1\\uc-5 \\u1055 abc}", cp("П") + "abc"},
    {"HugeBin", "{\\rtf1 a\\bin99999999999999 bc}", "a"},
    {"NegativeBin", "{\\rtf1 a\\bin-5 bc}", "abc"},
    {"HugeFontAndColourNumbers",
     "{\\rtf1{\\fonttbl{\\f2147483647 X;}}{\\colortbl;\\red999\\green-5\\blue3;}\\f2147483647\\cf1 a}", "a"},
    {"LongControlWord", "{\\rtf1\\" + repeat("x", 100000) + " a}", "a"},
    {"ManyExtraClosingBraces", "{\\rtf1 a" + repeat("}", 100000) + "b", "ab"},
    {"HundredThousandNestedGroups", "{\\rtf1 " + repeat("{", 100000) + "x" + repeat("}", 100000) + "}", "x"},
    {"MillionNestedGroupsNeverClosed", "{\\rtf1 " + repeat("{a", 1000000), repeat("a", 1000000)},
    {"MillionNestedSkippedGroups", "{\\rtf1 a" + repeat("{\\*\\x", 1000000) + "b" + repeat("}", 1000000) + "c}", "ac"},
    {"DeepGroupsFormattingIsShared",
     "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}" + repeat("{", 5000) + "\\cf1 x" + repeat("}", 5000) + "y}", "xy"},
    {"ManyFonts", "{\\rtf1{\\fonttbl" + repeat("{\\f1 a;}{\\f2 b;}", 20000) + "}\\f1 x}", "x"},
    {"ManyNotesInOneGroup", "{\\rtf1 a{" + repeat("\\footnote x", 100000) + "}}",
     [] {
         // Each \footnote leaves its number in the body at its place, counting from 1. The note
         // bodies follow after the body text, each on its own line.
         std::string s = "a";
         for (int i = 1; i <= 100000; ++i)
             s += std::to_string(i);
         return s + repeat("\r\nx", 100000);
     }()},
    {"ManyAttributeCombinations",
     "{\\rtf1{\\colortbl;" + repeat("\\red1\\green1\\blue1;", 600) + "}" + [] {
         // \cf1 to \cf600 each pick a separate entry of one RGB value. Only the text and the
         // invariants are checked here.
         std::string s;
         for (int i = 1; i <= 600; ++i)
             s += "\\cf" + std::to_string(i) + " x";
         return s;
     }() + "}",
     repeat("x", 600)},
};

// The cases are named by their `name` field, as with RtfText.
INSTANTIATE_TEST_SUITE_P(Input, RtfHostile, ::testing::ValuesIn(kHostileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Notes nested deeper than the group stack, and labels the reader makes up for a flood of
// list paragraphs, keep the text within twice the input.
TEST(RtfReader, MadeUpTextIsBounded)
{
    // Each \par in this list paragraph gets a label the reader makes up, so the output can be
    // longer than the input. The notes string nests 3000 footnotes. Both checks allow twice the
    // input size.
    const std::string lists = "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc1{\\leveltext\\'09"
                              "\\'00\\'00\\'00\\'00\\'00\\'00\\'00\\'00\\'00;}}\\listid1}}"
                              "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1 " +
                              repeat("\\par", 20000) + "}";
    const std::string notes = "{\\rtf1 " + repeat("{\\footnote n", 3000) + repeat("}", 3000) + "}";
    for (const std::string &rtf : {lists, notes}) {
        const std::optional<RichText> doc = readRtf(rtf);
        ASSERT_TRUE(doc.has_value());
        EXPECT_GT(doc->text.size(), 0u);
        EXPECT_LE(doc->text.size(), 2 * rtf.size());
        EXPECT_TRUE(doc->attrs.empty() || doc->attrs.size() == doc->text.size());
    }
}

// There are 300 separate colours, with red set to i % 256 and green to i / 256 + 1 (i = 299 gives
// 43, 2), plus red at entry 1. Used in turn, they fill the table to its 256-entry limit. The check
// is that the final \cf1 still reads as red, even though the table was full by then.
TEST(RtfReader, AttributeTableFullDegradesToClosestColour)
{
    std::string rtf = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;";
    for (int i = 0; i < 300; ++i)
        rtf += "\\red" + std::to_string(i % 256) + "\\green" + std::to_string(i / 256 + 1) + "\\blue0;";
    rtf += "}\\cf1 r";
    for (int i = 2; i < 302; ++i)
        rtf += "\\cf" + std::to_string(i) + " x";
    rtf += "\\cf1 r}";
    const auto doc = readRtf(rtf);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->table.size(), 256u);
    EXPECT_EQ(doc->attributesAt(doc->text.size() - 1).colour, kRed);
}

// Input that looksLikeRtf accepts is parsed as RTF, even when it yields no text ("{\rtf" gives
// ""). Anything else loads as plain text, with its LF turned into CR LF.
TEST(RtfReader, PaneFallsBackToPlainTextOnlyForNonRtf)
{
    TextPane pane;
    pane.loadFromBytes("{\\rtf1 a\\par b\\par }");
    EXPECT_EQ(pane.text(), "a\r\nb");
    pane.loadFromBytes("not rtf\n{\\rtf1 x}");
    EXPECT_EQ(pane.text(), "not rtf\r\n{\\rtf1 x}");
    pane.loadFromBytes("{\\rtf");
    EXPECT_EQ(pane.text(), "");
}

} // namespace
} // namespace rivavez
