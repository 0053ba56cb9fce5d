/*
 * Tests the engine's replace, mark and spacing primitives against fixed cases and against the
 * literal reference loops. Hand-made cases pin down how the match loop advances its start by the
 * pattern length, passing over crowded or newly formed occurrences. Random texts from fixed seeds
 * then require the fast and literal versions to give the same text, count, recorded positions,
 * colours and selection.
 */
#include "literal_reference.h"
#include "test_util.h"

#include "engine/passes.h"

#include <gtest/gtest.h>

#include <random>

using namespace rivavez;
using namespace rivavez::test;

namespace {

// count is the rise in correctionCount; recorded lists the positions ReplaceAllRecording leaves in
// replacedPositions.
struct ReplaceCase {
    const char *name;
    std::string text, pattern, replacement;
    std::string expected;
    int count;
    std::vector<int> recorded;
};

} // namespace

TEST(Primitives, ReplaceAllFollowsTheMatchLoop)
{
    // Example, "formed behind the start": three spaces at 1 become one and the start moves to 3,
    // leaving "a   b". From 3 only one space is left, so the new run of three is never searched.
    const ReplaceCase cases[] = {
        {"pairs of spaces", "a    b", "  ", " ", "a  b", 2, {2, 3}},
        {"empty replacement deletes", "x.y.z", ".", "", "xyz", 2, {1, 2}},
        {"crowded at the start are passed over", "*a**b", "*", "", "a*b", 2, {0, 1}},
        {"space-comma crowded", " , ,", " ,", ",", ", ,", 1, {1}},
        {"three dots", "...", ".", "", ".", 2, {0, 1}},
        {"exact case only", ". \xD0\xD3 . \xD0\xF3", ". \xF0\xF3", ".\xF0\xF3", ". \xD0\xD3 . \xD0\xF3", 0, {}},
        {"no occurrence", "abc", "x", "", "abc", 0, {}},
        {"empty pane", "", ".", "", "", 0, {}},
        {"empty pattern", "abc", "", "", "abc", 0, {}},
        {"formed behind the start not searched", "a     b", "   ", " ", "a   b", 1, {2}},
    };
    for (const auto &c : cases) {
        TextPane p;
        setText(p, c.text);
        // The caret starts at 1 so a case with no replacement can show that the selection stays
        // where it was.
        p.select(1, 0);
        EngineState st;
        // Starting from 10 shows the count is added to, not reset.
        st.correctionCount = 10;
        ReplaceAllRecording(st, p, c.pattern, c.replacement);
        EXPECT_EQ(p.text(), c.expected) << c.name;
        EXPECT_EQ(st.correctionCount - 10, c.count) << c.name;
        EXPECT_EQ(st.replacedPositions, c.recorded) << c.name;
        if (c.count == 0) {
            // The min covers the empty pane, where the caret cannot sit at 1.
            EXPECT_EQ(p.selStart(), std::min(1, p.length())) << c.name << ": selection untouched";
        }
    }
}

TEST(Primitives, TwoStepSpaceShrinking)
{
    TextPane p;
    setText(p, "a     b");
    EngineState st;
    // The first call leaves three spaces, as traced above. The second finds a pair at 1, moves the
    // start to 2 and leaves "a  b", where no pair remains from 2.
    ReplaceAll(st, p, "   ", " ");
    ReplaceAll(st, p, "  ", " ");
    EXPECT_EQ(p.text(), "a  b") << "runs formed behind the advancing start stay";
}

TEST(Primitives, ReplaceTakesFocusOnlyWhenItReplaces)
{
    TextPane p;
    setText(p, "abc");
    EngineState st;
    int focused = 0;
    st.setFocus = [&](TextPane &) { ++focused; };
    ReplaceAll(st, p, "x", "");
    EXPECT_EQ(focused, 0);
    ReplaceAll(st, p, "b", "");
    EXPECT_GE(focused, 1);
    // The b was at 1, and the caret stays there once it is deleted.
    EXPECT_EQ(p.selStart(), 1);
}

TEST(Primitives, Marking)
{
    EngineState st;
    TextPane p;
    setText(p, cp("мирный Мир и мир"));
    // The whole-word search keeps "мирный" out but takes "Мир" despite its capital, and the
    // selection ends on the last match.
    MarkAllWords(st, p, cp("мир"));
    EXPECT_EQ(redSpans(p), (std::vector<std::pair<int, int>>{{7, 10}, {13, 16}}));
    EXPECT_EQ(p.selStart(), 13);
    EXPECT_EQ(p.selLength(), 3);
    EXPECT_FALSE(st.wordFound) << "MarkAllWords leaves the flag alone";

    setText(p, cp("слово в начале"));
    MarkFirstWord(st, p, cp("слово"));
    EXPECT_TRUE(st.wordFound);
    EXPECT_EQ(redSpans(p), (std::vector<std::pair<int, int>>{{0, 5}}));
    MarkFirstWord(st, p, cp("нет"));
    EXPECT_FALSE(st.wordFound);
    // Nothing found: the caret goes to the end, and the earlier red span stays the only one.
    EXPECT_EQ(p.selStart(), p.length());
    EXPECT_EQ(redSpans(p).size(), 1u);

    // MarkAll never clears the flag.
    st.wordFound = true;
    MarkAll(st, p, "zzz");
    EXPECT_TRUE(st.wordFound);

    // One occurrence at 30 of a three-character pattern: reached, left selected.
    setText(p, std::string(30, '-') + "abc");
    // The loop keeps finding the match at 30 as its start moves 3 at a time, until the start
    // passes it. The text stays the same, and the selection ends on the match.
    st.wordFound = false;
    MarkAll(st, p, "abc");
    EXPECT_TRUE(st.wordFound);
    EXPECT_EQ(p.selStart(), 30);
    EXPECT_EQ(p.selLength(), 3);
    EXPECT_EQ(p.text(), std::string(30, '-') + "abc");
}

TEST(Primitives, ReachedSet)
{
    // Occurrences 0 and 1 of a length-3 pattern: the start jumps from 0 to 3, passing 1 over.
    EXPECT_EQ(reachedByMarkingLoop({0, 1, 3, 4, 9}, 3), (std::vector<int>{0, 3, 9}));
    // From 0 the match at 2 is found and the start moves to 3, from where 4 is found.
    EXPECT_EQ(reachedByMarkingLoop({2, 4}, 3), (std::vector<int>{2, 4}));
    EXPECT_TRUE(reachedByMarkingLoop({}, 3).empty());
}

// The fast primitives against the literal loop on random texts over a small alphabet
// that makes crowded, overlapping and freshly formed occurrences common.
TEST(Primitives, AgreeWithTheLiteralLoop)
{
    // A fixed seed makes any failure repeat with the same texts.
    std::mt19937 rng(12345);
    // Space is listed twice so it comes up twice as often.
    const std::vector<std::string> atoms = {" ", " ", ".", ",", "-", "a", "A", "\xE0", "\xC0", "\r\n", "1", "2", "*", "\xAD", ")", "?", "!"};
    const std::vector<std::pair<std::string, std::string>> ops = {
        {" ", ""}, {"  ", " "}, {"   ", " "}, {".", ""}, {". . ", ". "}, {" ,", ","}, {"- ", ""}, {"a", "A"},
        {"1, 2", "1,2"}, {"*", ""}, {"aa", "a"}, {"-?", "-"}, {"\r\n", ""}};
    for (int iter = 0; iter < 3000; ++iter) {
        std::string text;
        const int len = static_cast<int>(rng() % 40);
        for (int i = 0; i < len; ++i)
            text += atoms[rng() % atoms.size()];
        const auto &op = ops[rng() % ops.size()];
        TextPane fast, slow;
        setText(fast, text);
        setText(slow, text);
        // Half the texts carry a red span, so both versions must move colours the same way.
        if (rng() % 2) { // some colour to carry along
            fast.colourRange(1, 3, kRed);
            slow.colourRange(1, 3, kRed);
        }
        EngineState a, b;
        ReplaceAllRecording(a, fast, op.first, op.second);
        literal::ReplaceAll(b, slow, op.first, op.second, true);
        ASSERT_EQ(fast.text(), slow.text()) << "text " << text << " op " << op.first;
        ASSERT_EQ(a.correctionCount, b.correctionCount) << text;
        ASSERT_EQ(a.replacedPositions, b.replacedPositions) << text;
        ASSERT_EQ(redSpans(fast), redSpans(slow)) << text;
        // The selection is compared only when something was replaced.
        if (a.correctionCount > 0) {
            ASSERT_EQ(fast.selStart(), slow.selStart()) << text;
            ASSERT_EQ(fast.selLength(), slow.selLength()) << text;
        }

        // The spacing step, whose insertions may come out of order.
        TextPane f2, s2;
        setText(f2, text);
        setText(s2, text);
        EngineState c, d;
        SpacingStepRun(c, f2, SpacingStep{"- ", " - "});
        literal::SpacingStep(d, s2, "- ", " - ");
        ASSERT_EQ(f2.text(), s2.text()) << text;
        ASSERT_EQ(f2.selStart(), s2.selStart()) << text;

        // The marking loops.
        for (const std::string pat : {" a ", "a", "\xE0", " ,", "aA"}) {
            TextPane f3, s3;
            setText(f3, text);
            setText(s3, text);
            EngineState e, g;
            // The same panes and states go from MarkAll into MarkAllWords, so the whole-word
            // colours land on top of the first ones.
            MarkAll(e, f3, pat);
            literal::MarkAll(g, s3, pat);
            ASSERT_EQ(redSpans(f3), redSpans(s3)) << text << " / " << pat;
            ASSERT_EQ(f3.selStart(), s3.selStart());
            ASSERT_EQ(e.wordFound, g.wordFound);
            MarkAllWords(e, f3, pat);
            literal::MarkAllWords(g, s3, pat);
            ASSERT_EQ(redSpans(f3), redSpans(s3)) << text << " / words " << pat;
            ASSERT_EQ(f3.selStart(), s3.selStart());
            ASSERT_EQ(f3.selLength(), s3.selLength());
        }
    }
}

TEST(Primitives, CleanupPassesAgreeWithTheLiteralLoop)
{
    std::mt19937 rng(777);
    // Web-name pieces and digits make the web-name and digit-pair fixes fire often.
    const std::vector<std::string> atoms = {" ", " ", " ", ".", ".", ",", "-", "!", "?", ")", "(", "w", "www", "ru", "\xF0\xF3",
                                            "com", "\xE0", "\xC0", "\r\n", "1", "5", "\xA6", "\xAD", "*", "'", "\xB0"};
    for (int iter = 0; iter < 1500; ++iter) {
        std::string text;
        const int len = static_cast<int>(rng() % 60);
        for (int i = 0; i < len; ++i)
            text += atoms[rng() % atoms.size()];
        TextPane fast, slow;
        setText(fast, text);
        setText(slow, text);
        EngineState a, b;
        // The fast passes run in the order literal::CleanupPasses uses, all switched on, with the
        // default unwanted list.
        UnwantedCharactersPass(a, fast, kDefaultUnwanted);
        SpacingPass(a, fast);
        SmallFixesPass(a, fast);
        ExtraSpacesPass(a, fast);
        SoftHyphenPass(a, fast);
        literal::CleanupPasses(b, slow);
        ASSERT_EQ(fast.text(), slow.text()) << text;
        ASSERT_EQ(a.correctionCount, b.correctionCount) << text;
        ASSERT_EQ(fast.selStart(), slow.selStart()) << text;
    }
}
