// Documents written by LibreOffice read the way LibreOffice itself reads them: the text of
// each sample, split at its line breaks, is the sample's plain-text conversion made by
// LibreOffice (UTF-8 with a byte-order mark, one line per paragraph and per table cell).
#include "support.h"

#include "engine/cp1251.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

namespace rivavez {
namespace {

using test::cp;
using test::fixture;
using test::split;

// LibreOffice ends every paragraph with LF, the last one included; our text has a line
// break between paragraphs and none after the last.
std::vector<std::string> expectedLines(const std::string &name)
{
    std::string utf8 = fixture(name);
    if (utf8.rfind("\xEF\xBB\xBF", 0) == 0)
        utf8.erase(0, 3);
    std::vector<std::string> lines = split(utf8, "\n");
    EXPECT_EQ(lines.back(), "") << name << " ends with a line end";
    lines.pop_back();
    return lines;
}

std::vector<std::string> linesOf(const std::string &cp1251Text)
{
    return split(cp1251::toUtf8(cp1251Text), "\r\n");
}

struct Sample {
    const char *rtf;
    const char *expected;
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const Sample &c, std::ostream *os) { *os << c.rtf; }

class LibreOfficeSample : public ::testing::TestWithParam<Sample> {};

TEST_P(LibreOfficeSample, TextMatchesLibreOfficeConversion)
{
    TextPane pane;
    pane.loadFromBytes(fixture(GetParam().rtf));
    const std::vector<std::string> ours = linesOf(pane.text());
    const std::vector<std::string> theirs = expectedLines(GetParam().expected);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        EXPECT_EQ(ours[i], theirs[i]) << "line " << i + 1;
}

const Sample kSamples[] = {
    {"sample-ru.from-docx.rtf", "sample-ru.expected.txt"},
    {"sample-ru.from-doc.rtf", "sample-ru.expected.txt"},
    {"handbook-ru.from-docx.rtf", "handbook-ru.expected.txt"},
    {"colours-ru.from-html.rtf", "colours-ru.expected.txt"},
};

INSTANTIATE_TEST_SUITE_P(Samples, LibreOfficeSample, ::testing::ValuesIn(kSamples), [](const auto &info) {
    std::string name = info.param.rtf;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(LibreOfficeSamples, RedWordIsRedAndOtherFaceNamed)
{
    const auto doc = readRtf(fixture("colours-ru.from-html.rtf"));
    ASSERT_TRUE(doc);
    const std::string &t = doc->text;
    const std::string red = cp("красное слово");
    const std::string mono = cp("моноширинный");
    const size_t redAt = t.find(red);
    const size_t monoAt = t.find(mono);
    ASSERT_NE(redAt, std::string::npos);
    ASSERT_NE(monoAt, std::string::npos);
    for (size_t i = 0; i < t.size(); ++i) {
        const CharAttributes &a = doc->attributesAt(i);
        const bool inRed = i >= redAt && i < redAt + red.size();
        const bool inMono = i >= monoAt && i < monoAt + mono.size();
        EXPECT_EQ(a.colour, inRed ? kRed : kNoColour) << "at " << i;
        EXPECT_EQ(a.face, inMono ? "Courier New" : "") << "at " << i;
    }
}

TEST(LibreOfficeSamples, EmptyDocumentHasNoText)
{
    TextPane pane;
    pane.loadFromBytes("x");
    pane.loadFromBytes(fixture("empty.from-empty-doc.rtf"));
    EXPECT_EQ(pane.text(), "");
    EXPECT_EQ(pane.lineCount(), 0);
}

// A document LibreOffice made from DOCX and DOC with a header, a footer, a footnote, a text box
// and a numbered list: every word of it is in the text, each paragraph with its origin.
TEST(LibreOfficeSamples, HeaderFooterFootnoteTextBoxAndListReachTheText)
{
    const std::pair<const char *, Origin> expected[] = {
        {"Верхний колонтитул отчёта", Origin::Header},
        {"Первый абзац со сноской1 посередине.", Origin::Body},
        {"Текст первой сноски.", Origin::FootnoteStart},
        {"Надпись в текстовом поле", Origin::TextBoxStart},
        {"Абзац, к которому привязано поле.", Origin::Body},
        {" 1.\tПервый пункт списка", Origin::Body},
        {" 2.\tВторой пункт списка", Origin::Body},
        {"Последний абзац.", Origin::Body},
        {"Нижний колонтитул: страница", Origin::Footer},
    };
    for (const char *name : {"notes-ru.from-docx.rtf", "notes-ru.from-doc.rtf"}) {
        const auto doc = readRtf(fixture(name));
        ASSERT_TRUE(doc) << name;
        const std::vector<std::string> lines = split(doc->text, "\r\n");
        ASSERT_EQ(lines.size(), std::size(expected)) << name;
        size_t at = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(cp1251::toUtf8(lines[i]), expected[i].first) << name << " line " << i + 1;
            EXPECT_EQ(doc->attributesAt(at).origin, expected[i].second) << name << " line " << i + 1;
            at += lines[i].size() + 2;
        }
        const size_t mark = doc->text.find(cp("сноской1")) + cp("сноской").size();
        EXPECT_EQ(doc->attributesAt(mark).origin, Origin::NoteMark) << name;
    }
}

} // namespace
} // namespace rivavez
