// Formatting through the correction: what the source's characters and paragraphs look like
// reaches the result, survives the passes' edits and is written and read back.
#include "test_host.h"
#include "test_util.h"

#include "engine/formats.h"
#include "engine/passes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rivavez;
using namespace rivavez::test;

namespace {

const std::string kHeader = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
                            "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}";

RichText read(const std::string &rtf)
{
    std::optional<RichText> doc = readRtf(rtf);
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : RichText{};
}

// One letter per character for the looks the edit cases use: p plain, b bold, i italic.
std::string looks(const RichText &d)
{
    std::string s;
    for (size_t i = 0; i < d.text.size(); ++i) {
        const CharAttributes &a = d.attributesAt(i);
        s += a.bold ? 'b' : a.italic ? 'i' : 'p';
    }
    return s;
}

void runOn(TextPane &source, TextPane &result, bool spellCheck, std::set<std::string> words = {})
{
    TextPane buffer;
    TestHost host;
    host.s.spellCheck = spellCheck;
    host.dictionary = std::move(words);
    EngineState st;
    CorrectionRun(st, RunPanes{source, result, buffer}, host);
}

} // namespace

// Each attribute of a word the passes leave alone, while they edit the text on both sides of
// it: source → run → save → load.
TEST(Formatting, EachAttributeSurvivesTheRunAndTheSavedFile)
{
    struct Case {
        const char *name;
        std::string paragraph; // paragraph words before the text
        std::string character; // character words of the formatted word
        std::function<void(CharAttributes &)> want;
    };
    const Case cases[] = {
        {"bold", "", "\\b", [](CharAttributes &a) { a.bold = true; }},
        {"italic", "", "\\i", [](CharAttributes &a) { a.italic = true; }},
        {"underline", "", "\\ul", [](CharAttributes &a) { a.underline = true; }},
        {"dotted underline", "", "\\uld", [](CharAttributes &a) { a.underline = true; }},
        {"strike-through", "", "\\strike", [](CharAttributes &a) { a.strike = true; }},
        {"size", "", "\\fs36", [](CharAttributes &a) { a.size = 36; }},
        {"face", "", "\\f1", [](CharAttributes &a) { a.face = "Arial"; }},
        {"colour", "", "\\cf1", [](CharAttributes &a) { a.colour = 0xFF0000; }},
        {"all at once", "", "\\b\\i\\ul\\strike\\fs20\\f1\\cf1",
         [](CharAttributes &a) {
             a.bold = a.italic = a.underline = a.strike = true;
             a.size = 20;
             a.face = "Arial";
             a.colour = 0xFF0000;
         }},
        {"centred", "\\qc", "", [](CharAttributes &a) { a.para.align = Align::Centre; }},
        {"right", "\\qr", "", [](CharAttributes &a) { a.para.align = Align::Right; }},
        {"justified", "\\qj", "", [](CharAttributes &a) { a.para.align = Align::Justify; }},
        {"indents", "\\li720\\ri360\\fi-360", "",
         [](CharAttributes &a) {
             a.para.leftIndent = 720;
             a.para.rightIndent = 360;
             a.para.firstIndent = -360;
         }},
        {"spacing", "\\sb240\\sa120", "",
         [](CharAttributes &a) {
             a.para.spaceBefore = 240;
             a.para.spaceAfter = 120;
         }},
        {"bold in a centred paragraph", "\\qc\\sa100", "\\b",
         [](CharAttributes &a) {
             a.bold = true;
             a.para.align = Align::Centre;
             a.para.spaceAfter = 100;
         }},
    };
    const std::string word = "\xF1\xEB\xEE\xE2\xEE"; // "слово"
    for (const Case &c : cases) {
        // "Один  {слово} ,два.*" then a plain paragraph: the passes shrink the spaces, join the
        // comma and drop the star around the word.
        const std::string rtf = kHeader + "\\pard" + c.paragraph + " \xCE\xE4\xE8\xED  {" + c.character + " " + word +
                                "} ,\xE4\xE2\xE0.*\\par\\pard Next\\par}";
        TextPane source, result;
        source.loadFromBytes(rtf);
        runOn(source, result, false);
        const std::string expected = "\xCE\xE4\xE8\xED " + word + ", \xE4\xE2\xE0. \r\nNext\r\n";
        ASSERT_EQ(result.text(), expected) << c.name;

        CharAttributes formatted, plain;
        c.want(formatted);
        plain.para = formatted.para; // the rest of the word's paragraph
        auto check = [&](const RichText &d, const char *stage) {
            const size_t at = d.text.find(word);
            for (size_t i = 0; i < d.text.size(); ++i) {
                const bool inWord = i >= at && i < at + word.size();
                const bool firstParagraph = i < d.text.find("Next");
                const CharAttributes want = inWord ? formatted : firstParagraph ? plain : CharAttributes{};
                ASSERT_EQ(d.attributesAt(i), want) << c.name << " " << stage << " at " << i;
            }
        };
        check(result.document(), "after the run");
        check(read(result.saveToBytes()), "read back");
    }
}

// The red mark changes the colour alone; red text of the source is not taken for a mark.
TEST(Formatting, TheRedMarkChangesTheColourOnly)
{
    TextPane source, result;
    source.loadFromBytes(kHeader + "\\pard\\qc {\\b\\i\\fs28 \xEE\xF8\xE8\xE1\xEA\xE0} {\\cf2 \xF2\xE5\xEA\xF1\xF2}\\par}");
    // "ошибка" is unknown, "текст" is known.
    runOn(source, result, true, {"\xF2\xE5\xEA\xF1\xF2"});
    EXPECT_EQ(redSpans(result), (std::vector<std::pair<int, int>>{{0, 6}}));
    CharAttributes want;
    want.colour = kRed;
    want.bold = want.italic = true;
    want.size = 28;
    want.para.align = Align::Centre;
    EXPECT_EQ(result.document().attributesAt(0), want);
    EXPECT_EQ(result.document().attributesAt(8).colour, kNoColour) << "the source's red is not a mark";
    const RichText back = read(result.saveToBytes());
    EXPECT_EQ(back.attributesAt(5), want);
}

// Edits of the passes where a run of formatting begins or ends.
TEST(Formatting, EditsAtTheEdgesOfRuns)
{
    struct Case {
        const char *name;
        std::string body;
        std::function<void(EngineState &, TextPane &)> edit;
        std::string text, looks;
    };
    auto spacing = [](std::string_view mark, std::string_view insert) {
        return [mark, insert](EngineState &st, TextPane &p) { SpacingStepRun(st, p, SpacingStep{mark, insert}); };
    };
    auto replace = [](std::string_view pattern, std::string_view replacement) {
        return [pattern, replacement](EngineState &st, TextPane &p) { ReplaceAll(st, p, pattern, replacement); };
    };
    const Case cases[] = {
        // ". " goes where "." was: after "x", before the bold run, so it takes x's look.
        {"insert before a bold run", "x.{\\b bold}", spacing(".", ". "), "x. bold", "pppbbbb"},
        {"insert at the end of a bold run", "{\\b bold.}x", spacing(".", ". "), "bold. x", "bbbbbbp"},
        {"insert at a line start takes the next character's", "{\\b A}\\par .{\\i x}", spacing(".", ". "),
         "A\r\n. x", "bppiii"},
        {"insert at the very start", ".{\\i x}", spacing(".", ". "), ". x", "iii"},
        {"removal of a whole run", "a{\\b **}b", replace("*", ""), "ab", "pp"},
        {"replacement across two runs keeps the first", "a{\\b -}{\\i ?}b", replace("-?", "-"), "a-b", "pbp"},
        {"replacement keeps what it replaces", "{\\i a}{\\b    }{\\i b}", replace("   ", " "), "a b", "ibi"},
        {"shrinking spaces across runs", "{\\b x }{\\i  y}", replace("  ", " "), "x y", "bbi"},
    };
    for (const Case &c : cases) {
        TextPane pane;
        pane.loadFromBytes(kHeader + "\\pard " + c.body + "\\par}");
        EngineState st;
        c.edit(st, pane);
        EXPECT_EQ(pane.text(), c.text) << c.name;
        EXPECT_EQ(looks(pane.document()), c.looks) << c.name;
    }
    // Typing follows the same rules.
    TextPane typed;
    typed.loadFromBytes(kHeader + "\\pard {\\b ab}{\\i cd}\\par}");
    typed.applyUserEdit(2, 0, "X");   // after the bold run
    typed.applyUserEdit(3, 2, "YZW"); // over the italic run: the last replaced look goes on
    EXPECT_EQ(typed.text(), "abXYZW");
    EXPECT_EQ(looks(typed.document()), "bbbiii");
}

// An imported document's lines are added to the source pane with their formatting, whether
// the pane's last line is empty or not.
TEST(Formatting, AddedLinesKeepTheirFormatting)
{
    TextPane imported;
    imported.loadFromBytes(kHeader + "\\pard\\qc {\\b ab}\\par\\pard\\par\\pard {\\i cd}e\\par}");
    ASSERT_EQ(imported.text(), "ab\r\n\r\ncde");
    const struct {
        std::string before, text, looks;
    } cases[] = {
        {"", "ab\r\n\r\ncde\r\n", "bbppppiippp"},
        {"x\r\n", "x\r\nab\r\n\r\ncde\r\n", "pppbbppppiippp"},
        // Each line goes in with a break before it; the empty line is lost, as adding lines does.
        {"x", "x\r\nab\r\ncde\r\n", "pppbbbbiippp"},
    };
    for (const auto &c : cases) {
        TextPane source;
        setText(source, c.before);
        source.linesAddStrings(imported);
        ASSERT_EQ(source.text(), c.text) << c.before;
        EXPECT_EQ(looks(source.document()), c.looks) << c.before;
        const size_t ab = c.text.find("ab");
        EXPECT_EQ(source.document().attributesAt(ab).para.align, Align::Centre) << c.before;
        EXPECT_EQ(source.document().attributesAt(ab + 2).para.align, Align::Centre) << "the break, " << c.before;
        EXPECT_EQ(source.document().attributesAt(c.text.find("cde")).para.align, Align::Left) << c.before;
        if (ab > 0) {
            EXPECT_EQ(source.document().attributesAt(ab - 2).para.align, Align::Left) << "the line before, " << c.before;
        }
    }
}

// 100,000 format changes, many more combinations than the attribute table holds: the text is
// read whole, the table stays bounded, the file written reads back as the same text, and the
// run's result is the one it gives on the text without formatting.
TEST(Formatting, HostileDocumentWithAHundredThousandChanges)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl";
    for (int f = 0; f < 40; ++f)
        rtf += "{\\f" + std::to_string(f) + " Face" + std::to_string(f) + ";}";
    rtf += "}{\\colortbl ;";
    for (int c = 0; c < 40; ++c)
        rtf += "\\red" + std::to_string(c * 6) + "\\green" + std::to_string(255 - c) + "\\blue7;";
    rtf += "}\\pard ";
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        static const char *const kWords[] = {"\\b", "\\b0", "\\i", "\\ul", "\\ulnone", "\\strike0", "\\plain", "\\qc", "\\pard"};
        rtf += kWords[i % 9];
        rtf += "\\fs" + std::to_string(2 + i % 97) + "\\f" + std::to_string(i % 41) + "\\cf" + std::to_string(i % 43) +
               "\\li" + std::to_string(i % 13 * 100);
        const char c = i % 8 == 7 ? ' ' : static_cast<char>(0xE0 + i % 32); // а to я
        rtf += ' ';
        rtf += c;
        text += c;
    }
    rtf += "}";
    const RichText doc = read(rtf);
    ASSERT_EQ(doc.text, text);
    ASSERT_LE(doc.table.size(), 256u);
    ASSERT_EQ(doc.attrs.size(), doc.text.size());

    const RichText back = read(writeRtf(doc, "Times New Roman"));
    ASSERT_EQ(back.text, doc.text);
    // Until the table fills, each character's own look comes back as it was; beyond, characters
    // take the closest entry, on reading as on reading back. A paragraph has the formatting in
    // force where it ends (here at its last character).
    for (size_t i = 0; i < 100; ++i)
        ASSERT_TRUE(sameCharacterLook(back.attributesAt(i), doc.attributesAt(i))) << "read back at " << i;
    EXPECT_EQ(back.attributesAt(text.size() - 1).para, doc.attributesAt(text.size() - 1).para);

    // The run marks what it marks on the same text without formatting, in red.
    TextPane source, result, plainSource, plainResult;
    source.replaceDocument(doc, 0, 0);
    runOn(source, result, true);
    setText(plainSource, text);
    runOn(plainSource, plainResult, true);
    ASSERT_EQ(result.text(), plainResult.text());
    EXPECT_FALSE(redSpans(plainResult).empty());
    EXPECT_EQ(redSpans(result), redSpans(plainResult));
    EXPECT_EQ(result.selStart(), plainResult.selStart());
    EXPECT_EQ(result.selLength(), plainResult.selLength());
}
