/*
 * Tests the spell-check step: how a word is stripped, which words are listed and coloured, and
 * what a failing word lookup leaves behind. It also checks that the step agrees with
 * literal::SpellCheck on fixed and random texts. check runs SpellCheckPass on one text with a
 * given dictionary and collects the listed words, back in UTF-8, together with the red spans.
 */
#include "literal_reference.h"
#include "test_host.h"
#include "test_util.h"

#include "engine/errors.h"

#include <gtest/gtest.h>

#include <random>

using namespace rivavez;
using namespace rivavez::test;

TEST(SpellCheck, Stripping)
{
    // The cases show at most two characters coming off each end, so three brackets or three dots
    // leave one behind while "---" disappears; the closing quote after "слово" stays.
    const struct {
        const char *word, *stripped;
    } cases[] = {
        {"«слово»,", "слово"},   {"((слово", "слово"}, {"(((слово", "(слово"}, {"слово.)", "слово"},
        {"слово?!", "слово"},    {"слово...", "слово."}, {"„слово“", "слово“"},  {"---", ""},
        {"\tслово", "слово"},    {"слово", "слово"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf(std::string(stripWord(cp(c.word)))), c.stripped) << c.word;
}

namespace {

struct Checked {
    std::vector<std::string> listed; // UTF-8
    std::vector<std::pair<int, int>> red;
    TextPane pane;
};

void check(Checked &out, const std::string &utf8, std::set<std::string> dict)
{
    setText(out.pane, cp(utf8));
    std::set<std::string> d;
    for (const auto &w : dict)
        d.insert(cp(w));
    EngineState st;
    SpellCheckIo io;
    // Words of one character count as known; any other word counts only if it is in dict.
    io.lookup = [&](std::string_view w) { return SpellVerdict{w.size() <= 1 || d.count(std::string(w)) > 0, true}; };
    std::vector<std::string> listed;
    io.listErrors = [&](const std::vector<std::string> &l) { listed = l; };
    SpellCheckPass(st, out.pane, io);
    // The pass leaves wordFound cleared.
    EXPECT_FALSE(st.wordFound);
    for (const auto &w : listed)
        out.listed.push_back(utf(w));
    out.red = redSpans(out.pane);
}

} // namespace

TEST(SpellCheck, ListsAndColours)
{
    {
        Checked c;
        check(c, "все слова знакомы", {"все", "слова", "знакомы"});
        EXPECT_TRUE(c.listed.empty());
        EXPECT_TRUE(c.red.empty());
    }
    {
        Checked c;
        check(c, "один ошибкаа тут", {"один", "тут"});
        EXPECT_EQ(c.listed, (std::vector<std::string>{"ошибкаа"}));
        EXPECT_EQ(c.red, (std::vector<std::pair<int, int>>{{4, 13}})) << "the form with its spaces";
    }
    {
        // Three times between spaces: listed three times, all three coloured.
        Checked c;
        // Single letters are accepted, so only ъъ is listed, once per occurrence. Stage two
        // colours the four-character " ъъ " at 1, 6 and 11.
        check(c, "а ъъ б ъъ в ъъ г", {});
        EXPECT_EQ(c.listed, (std::vector<std::string>{"ъъ", "ъъ", "ъъ"}));
        EXPECT_EQ(c.red, (std::vector<std::pair<int, int>>{{1, 5}, {6, 10}, {11, 15}}));
    }
    {
        // Once before a space, once before a comma: the comma form is never tried.
        Checked c;
        // ъъ is listed twice, so stage two runs, and " ъъ " matches before the comma form is
        // reached.
        check(c, "x ъъ y ъъ, z", {"x", "y", "z"});
        EXPECT_EQ(c.red, (std::vector<std::pair<int, int>>{{1, 5}}));
    }
    {
        Checked c;
        check(c, "Москва", {});
        // Listed in lower case; no space-and-ending form exists, so the bare word search colours
        // it.
        EXPECT_EQ(c.listed, (std::vector<std::string>{"москва"}));
        EXPECT_EQ(c.red, (std::vector<std::pair<int, int>>{{0, 6}}));
    }
    {
        Checked c;
        check(c, "слово,слово а\tб а\xC2\xA0б  - я 1990", {});
        // Only spaces and line breaks split, so the comma, the tab and the escaped pair stay
        // inside words. "-" and "я" are one character long and pass, while "1990" is unknown.
        EXPECT_EQ(c.listed, (std::vector<std::string>{"слово,слово", "а\tб", "а\xC2\xA0б", "1990"}));
    }
    {
        Checked c;
        check(c, "", {});
        EXPECT_TRUE(c.listed.empty());
        EXPECT_TRUE(c.red.empty());
    }
}

TEST(SpellCheck, UnreadableWordFileStopsBeforeListing)
{
    TextPane source, result, buffer;
    setText(source, cp("раз два"));
    TestHost host;
    // The lookup throws on the second word after "раз" was already judged unknown, so a listing
    // would have had something to show.
    host.lookup = [](std::string_view w) -> SpellVerdict {
        if (w == cp("два"))
            throw FileError("Cannot open file \"dic/дв.txt\". Permission denied");
        return SpellVerdict{false, true};
    };
    EngineState st;
    EXPECT_THROW(CorrectionRun(st, RunPanes{source, result, buffer}, host), FileError);
    EXPECT_TRUE(host.listed.empty());
    EXPECT_TRUE(redSpans(result).empty());
    EXPECT_EQ(result.updateDepth(), 0) << "the bracket is closed again";
    EXPECT_EQ(host.progressRunning, 0) << "the progress stops";
    EXPECT_EQ(host.closed, 0);

    // The next run works.
    host.lookup = nullptr;
    host.dictionary = {cp("раз"), cp("два")};
    CorrectionRun(st, RunPanes{source, result, buffer}, host);
    EXPECT_EQ(host.closed, 1);
    EXPECT_TRUE(host.listed.empty());
}

// The indexed spell check against the literal one on random texts: same list, same colours,
// same final selection.
TEST(SpellCheck, AgreesWithTheLiteralPass)
{
    // A fixed seed makes any failure repeat with the same texts.
    std::mt19937 rng(4242);
    const std::vector<std::string> atoms = {" ", " ", " ", "\r\n", "\xE0\xE1", "\xC0\xC1", "\xE0\xE1\xE2", "x", "X", "xy", ".",
                                            ",", "!", "(", ")", "\xAB", "\xBB", "-", "\t", "1", "\x97", "\x93", "\xA0", ":"};
    const std::set<std::string> dict = {"x", "\xE0\xE1\xE2"};
    // Words that hold each other, found early and then met again inside longer ones, some of
    // them repeated: the places left to find shrink while the scan goes on.
    std::vector<std::string> texts = {
        "\xE0\x97\xE0 \xE0\x97\xE0\x97\xE0 \xE0\x97\xE0\x97\xE0\x97\xE0 \xE0\x97\xE0\x97\xE0\x97\xE0 \xE0\x97\xE0",
        "\xE0\x97\xE0\x97\xE0\x97\xE0 \xE0\x97\xE0 \xC0\x97\xE0\x97\xC0. \xE0\x97\xE0\x97\xE0, \xE0\x97\xE0\x97\xE0",
        "x\x97\xE0\x97\xE0 \xE0\x97\xE0\x97x \xE0\x97\xE0 (\xE0\x97\xE0\x97\xE0) \xE0\x97\xE0\x97\xE0\x97x\x97\xE0",
    };
    // The hand-made texts come first, then 3000 random ones of up to 49 atoms.
    for (int iter = 0; iter < 3000; ++iter) {
        std::string text;
        const int len = static_cast<int>(rng() % 50);
        for (int i = 0; i < len; ++i)
            text += atoms[rng() % atoms.size()];
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        TextPane fast, slow;
        setText(fast, text);
        setText(slow, text);
        auto accepted = [&](const std::string &w) { return w.size() <= 1 || dict.count(w) > 0; };
        EngineState a, b;
        SpellCheckIo io;
        // The same rule feeds both versions: the fast one through lookup, the literal one
        // directly.
        io.lookup = [&](std::string_view w) { return SpellVerdict{accepted(std::string(w)), true}; };
        std::vector<std::string> fastListed, slowListed;
        io.listErrors = [&](const std::vector<std::string> &l) { fastListed = l; };
        SpellCheckPass(a, fast, io);
        literal::SpellCheck(b, slow, accepted, slowListed);
        ASSERT_EQ(fastListed, slowListed) << text;
        ASSERT_EQ(redSpans(fast), redSpans(slow)) << text;
        ASSERT_EQ(fast.selStart(), slow.selStart()) << text;
        ASSERT_EQ(fast.selLength(), slow.selLength()) << text;
    }
}
