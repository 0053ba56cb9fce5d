// Every word a reader of a document sees reaches the pane: Cyrillic bytes in documents that
// declare no code page, footnotes and endnotes (mark kept, paragraphs after the mark's
// paragraph), headers and footers (first and last), text boxes (at their anchor) and the list
// labels a document leaves to its list table. Each row also goes through our writer and back:
// the same text with the same attributes, so a note, header, footer or text box is written
// back as one.
#include "support.h"

#include "engine/formats.h"

#include <gtest/gtest.h>

#include <string>

namespace rivavez {
namespace {

using test::cp;

struct Case {
    const char *name;
    std::string rtf;
    std::string text;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class RtfSeenText : public ::testing::TestWithParam<Case> {};

TEST_P(RtfSeenText, ReadsAndRoundTrips)
{
    const Case &c = GetParam();
    const std::optional<RichText> doc = readRtf(c.rtf);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->text, c.text) << c.rtf;
    const std::string written = writeRtf(*doc, "Times New Roman");
    const std::optional<RichText> back = readRtf(written);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->text, doc->text) << written;
    for (size_t i = 0; i < doc->text.size(); ++i)
        ASSERT_EQ(back->attributesAt(i), doc->attributesAt(i)) << "at " << i << " of\n" << written;
}

// A list table: list 7 has a decimal level 0 ("1."), a level 1 "a)" followed by a space, and
// override 1 names it; list 8 is a bullet list (Symbol font's bullet) under override 2.
const std::string kLists =
    R"({\*\listtable{\list{\listlevel\levelnfc0\levelstartat1{\leveltext\'02\'00.;}{\levelnumbers\'01;}})"
    R"({\listlevel\levelnfc4\levelstartat1\levelfollow1{\leveltext\'02\'01);}}\listid7})"
    R"({\list{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}}\listid8}})"
    R"({\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1}{\listoverride\listid8\ls2}})";

const Case kCases[] = {
    // Code pages: with none declared (or \ansicpg0) bytes are cp1251, unless a font's
    // charset names another.
    {"NoAnsiCpgIsCp1251", R"({\rtf1\ansi \'c8\'ec\'ff\par})", cp("Имя")},
    {"RawBytesWithoutAnsiCpgAreCp1251", "{\\rtf1\\ansi \xc8\xec\xff\\par}", cp("Имя")},
    {"AnsiCpg0IsCp1251", R"({\rtf\ansicpg0 \'c8\'ec\'ff\par})", cp("Имя")},
    {"FontWithoutCharsetFollowsCp1251", R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0 \'e4\'e0})", cp("да")},
    // Unchanged: charsets 0 and 238 are cp1252 and cp1250; a declared code page holds.
    {"AnsiFontIsCp1252", R"({\rtf1\ansi{\fonttbl{\f1\fcharset0 Arial;}}\f1 \'e4\'e9})", "??"},
    {"CentralEuropeanFont", R"({\rtf1\ansi{\fonttbl{\f1\fcharset238 Arial;}}\f1 \'e8\'a9})", "?\xA9"},
    {"DeclaredCp1252", R"({\rtf1\ansi\ansicpg1252 \'e4\'ab})", "?\xAB"},
    {"AnsiFontInCp1251Document", R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f1\fcharset0 Arial;}}\f1 \'e4})", cp("д")},

    // Footnotes: the mark stays where it was, the note's paragraphs follow the mark's paragraph.
    {"FootnoteAfterItsParagraph",
     R"({\rtf1 before{\super\chftn}{\footnote\pard\plain{\super\chftn} Note one.\par Two.}after\par next\par})",
     "before1after\r\n Note one.\r\nTwo.\r\nnext"},
    {"FootnoteWithoutChftnIsNumbered", R"({\rtf1 body-before{\footnote AAAAA {B} C}body-after\par})",
     "body-before1body-after\r\nAAAAA B C"},
    {"TwoFootnotesInOneParagraph", R"({\rtf1 a{\super\chftn}{\footnote x}b{\super\chftn{\*\footnote\chftn y}}c\par d})",
     "a1b2c\r\nx\r\ny\r\nd"},
    {"FootnoteInLastParagraph", R"({\rtf1 a\par b{\footnote \'e0}})", cp("a\r\nb1\r\nа")},
    {"MarkKeepsItsColourAfterRedText",
     R"({\rtf1{\colortbl;\red255\green0\blue0;}\cf1 red\cf0{\super\chftn}{\footnote n}b})", "red1b\r\nn"},
    {"Endnote", R"({\rtf1 a{\super\chftn}{\footnote\ftnalt e}b})", "a1b\r\ne"},
    {"FootnoteInTableCell", R"({\rtf1\trowd a{\footnote n}\cell b\cell\row c})", "a1\r\nn\r\nb\r\nc"},

    // Headers first, footers last; an empty one adds nothing.
    {"HeaderAndFooter", R"({\rtf1{\header \pard H1\par H2\par}{\footer \pard F\par}body\par})",
     "H1\r\nH2\r\nbody\r\nF"},
    {"HeaderKinds", R"({\rtf1\ansi\ansicpg1251\titlepg{\headerl L}{\headerr \'f0}{\headerf F}{\footerf \par}b})",
     cp("L\r\nр\r\nF\r\nb")},
    {"InterleavedHeaderKindsKeepTheirOrder", R"({\rtf1{\header A}{\headerl B}{\header C}{\footerr D}{\footer E}x})",
     "A\r\nB\r\nC\r\nx\r\nD\r\nE"},
    {"EmptyHeaderAddsNothing", R"({\rtf1{\header \pard\plain\par}{\footer}body})", "body"},

    // Text boxes: at the start of a paragraph they come before it, inside one after it; the
    // shape's result for readers without shapes is not read twice.
    {"ShapeTextBoxBeforeItsParagraph",
     R"({\rtf1 a\par {\shp{\*\shpinst{\sp{\sn shapeType}{\sv 202}}{\shptxt box\par}})"
     R"({\shprslt{\*\do\dptxbx{\dptxbxtext box\par}}}}b\par})",
     "a\r\nbox\r\nb"},
    {"ShapeTextBoxInsideParagraph", R"({\rtf1 a{\shp{\*\shpinst{\shptxt x\par y}}}b\par c})", "ab\r\nx\r\ny\r\nc"},
    {"OldDrawingObjectTextBox", R"({\rtf1{\*\do\dobxpage\dptxbx{\dptxbxtext\pard x\par}\dpx1}y})", "x\r\ny"},
    {"TextBoxInShapeField",
     R"({\rtf1{\field{\*\fldinst SHAPE \\* MERGEFORMAT}{\fldrslt{\shp{\*\shpinst{\shptxt t\par}}}}}z})", "t\r\nz"},
    {"TwoTextBoxesStaySeparate", R"({\rtf1{\shp{\*\shpinst{\shptxt a}}}{\shp{\*\shpinst{\shptxt b}}}c})",
     "a\r\nb\r\nc"},
    {"ParagraphMarkKeepsItsFaceBeforeATextBox",
     R"({\rtf1{\fonttbl{\f0 A;}{\f1 B;}}a\f1 b\f0\par{\shp{\*\shpinst{\shptxt t}}}})", "ab\r\nt"},
    {"ShapeWithoutTextShowsNothing", R"({\rtf1 a{\shp{\*\shpinst{\sp{\sn x}{\sv 1}}}{\shprslt{\pict 00}}}b})", "ab"},

    // List labels from the list table where the paragraph has no \listtext.
    {"NumberedList", R"({\rtf1)" + kLists + R"(\pard\ls1 a\par\pard\ls1 b\par})", "1.\ta\r\n2.\tb"},
    {"ListTextKeptAndCounted",
     R"({\rtf1)" + kLists + R"(\pard\ls1{\listtext\pard\plain 1.\tab}a\par\pard\ls1 b\par})", "1.\ta\r\n2.\tb"},
    {"NestedLevels", R"({\rtf1)" + kLists + R"(\pard\ls1 a\par\pard\ls1\ilvl1 b\par c\par\pard\ls1\ilvl0 d})",
     "1.\ta\r\na) b\r\nb) c\r\n2.\td"},
    {"BulletList", R"({\rtf1)" + kLists + R"(\pard\ls2 x\par\pard y})", "\x95\tx\r\ny"},
    {"EmptyListParagraphNumbered", R"({\rtf1)" + kLists + R"(\pard\ls1\par\pard\ls1 b})", "1.\t\r\n2.\tb"},
    {"UnknownOverrideHasNoLabel", R"({\rtf1)" + kLists + R"(\pard\ls9 a})", "a"},
    {"LevelWithoutNumberHasNoLabel",
     R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc255{\leveltext\'00;}}\listid3}})"
     R"({\*\listoverridetable{\listoverride\listid3\ls4}}\pard\ls4 a})",
     "a"},
    {"RussianLettersAndRoman",
     R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc58\levelstartat3{\leveltext\'02\'00);}})"
     R"({\listlevel\levelnfc2\levelfollow2{\leveltext\'04\'00.\'01.;}}\listid3}})"
     R"({\*\listoverridetable{\listoverride\listid3\ls4}}\pard\ls4 a\par\ls4\ilvl1 b\par c})",
     cp("в)\ta\r\nв.i.b\r\nв.ii.c")},
};

INSTANTIATE_TEST_SUITE_P(Cases, RtfSeenText, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Origins: what the writer needs to write each paragraph back as what it was.
TEST(RtfSeenText, ParagraphsRememberTheirOrigin)
{
    const auto doc = readRtf(R"({\rtf1{\header H}{\footer F}a{\super\chftn}{\footnote n\par m}b\par)"
                             R"({\shp{\*\shpinst{\shptxt t}}}c})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->text, "H\r\na1b\r\nn\r\nm\r\nt\r\nc\r\nF");
    const Origin expected[] = {
        Origin::Header,        Origin::Header,        Origin::Header,       // H CR LF
        Origin::Body,          Origin::NoteMark,      Origin::Body,         // a 1 b
        Origin::Body,          Origin::Body,                                // CR LF
        Origin::FootnoteStart, Origin::FootnoteStart, Origin::FootnoteStart, // n CR LF
        Origin::Footnote,      Origin::Footnote,      Origin::Footnote,     // m CR LF
        Origin::TextBoxStart,  Origin::TextBoxStart,  Origin::TextBoxStart, // t CR LF
        Origin::Body,          Origin::Body,          Origin::Body,         // c CR LF
        Origin::Footer,
    };
    ASSERT_EQ(std::size(expected), doc->text.size());
    for (size_t i = 0; i < doc->text.size(); ++i)
        EXPECT_EQ(doc->attributesAt(i).origin, expected[i]) << "at " << i;
}

// Headers and footers leave the formatting of the text as it was.
TEST(RtfSeenText, TextKeepsItsFormattingBesideHeadersAndFooters)
{
    const auto doc = readRtf(R"({\rtf1{\fonttbl{\f0 T;}{\f1 M;}}{\header \f1 H}{\footer F}a\f1 b})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->text, "H\r\nab\r\nF");
    const char *faces[] = {"M", "M", "M", "", "M", "M", "M", ""};
    for (size_t i = 0; i < doc->text.size(); ++i)
        EXPECT_EQ(doc->attributesAt(i).face, faces[i]) << "at " << i;
}

// The writer writes them back as notes, headers, footers and text boxes.
TEST(RtfSeenText, WriterWritesThemBack)
{
    const auto doc = readRtf(R"({\rtf1{\headerr H}{\footer F}a{\super\chftn}{\footnote n}b\par{\shp{\*\shpinst{\shptxt t}}}c})");
    ASSERT_TRUE(doc);
    const std::string rtf = writeRtf(*doc, "Arial");
    for (const char *part : {"{\\headerr \\pard\\plain H}", "{\\footer \\pard\\plain F}",
                             "a{\\super\\chftn}{\\footnote {\\super\\chftn}\\pard\\plain n}b\\par",
                             "{\\shptxt \\pard\\plain t}}}c\\par"})
        EXPECT_NE(rtf.find(part), std::string::npos) << part << " in\n" << rtf;
}

// A mark without its note and a note without its mark (after editing) are written as plain
// text, so the text reads back as it is.
TEST(RtfSeenText, OrphanMarksAndNotesArePlainText)
{
    RichText doc = *readRtf(R"({\rtf1 a{\super\chftn}{\footnote n}b\par c{\super\chftn}{\footnote m}})");
    ASSERT_EQ(doc.text, "a1b\r\nn\r\nc2\r\nm");
    doc.text.erase(1, 1); // the first mark
    doc.attrs.erase(doc.attrs.begin() + 1);
    const auto back = readRtf(writeRtf(doc, "Arial"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, doc.text);

    // A mark that is not the number a reader gives a \chftn stays as it reads.
    const auto fifth = readRtf(R"({\rtf1\ftnstart5 a{\super\chftn}{\footnote n}b})");
    ASSERT_TRUE(fifth);
    ASSERT_EQ(fifth->text, "a5b\r\nn");
    EXPECT_EQ(readRtf(writeRtf(*fifth, "Arial"))->text, "a5b\r\nn");
}

} // namespace
} // namespace rivavez
