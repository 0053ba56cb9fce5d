/*
 * Runs sample texts through the whole CorrectionRun with spell check switched off, then checks the
 * cleaned result and the correction count. runOver feeds one text in and returns the result
 * without its final line break. One test walks a table of examples; the other switches passes or
 * the unwanted list off.
 */
#include "test_host.h"
#include "test_util.h"

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

namespace {

struct RunResult {
    std::string text; // without the final line break
    int32_t count;
};

// The result must end in the CR LF the run appends; the check and the trim rely on the text
// holding at least those two characters.
RunResult runOver(const std::string &utf8, RunSettings s = {})
{
    TextPane source, result, buffer;
    setText(source, cp(utf8));
    TestHost host;
    host.s = s;
    // Forced off whatever s says, so only the cleanup passes act on the text.
    host.s.spellCheck = false;
    EngineState st;
    CorrectionRun(st, RunPanes{source, result, buffer}, host);
    std::string t = result.text();
    EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
    t.resize(t.size() - 2);
    return RunResult{utf(t), st.correctionCount};
}

} // namespace

TEST(CleanupPasses, ExamplesThroughTheRun)
{
    const struct {
        const char *name;
        const char *before;
        const char *after;
        // Every replacement counts, even one a later pass undoes: a web name that ends up as it
        // began still counts 4.
        int count;
    } cases[] = {
        {"marks get spaces", "Привет,мир.Как дела?Хорошо!(да)", "Привет, мир. Как дела? Хорошо! (да) ", 5},
        {"ellipsis becomes one dot", "Итак... конец", "Итак. конец", 5},
        {"dots crowded at the start", "...начало", "... начало", 3},
        {"hyphen before a space", "x- y- z", "x - y - z", 2},
        {"dash at the start", "- пункт", " - пункт", 1},
        {"web name joined again", "www.yandex.ru", "www.yandex.ru", 4},
        {"web name with two words", "www.mail.yandex.ru", "www.mail. yandex.ru", 5},
        {"decimal comma", "Цена 3,5 руб.", "Цена 3,5 руб. ", 3},
        {"list of digits", "1, 2, 3", "1,2,3", 6},
        {"abbreviation", "Т.е. так", "Т. е. так", 3},
        {"Cyrillic domain lower case", "сайт.ру", "сайт.ру", 2},
        {"Cyrillic domain mixed case", "Конец.Ру", "Конец. Ру", 1},
        {"two spaces after a comma", "итак,  всё", "итак, всё", 2},
        {"soft hyphen", "пере\xC2\xADнос", "перенос", 1},
        {"unwanted characters", "a¬b/c*d^e™f•g'h°i", "abcdefghi", 8},
        {"broken bar", "Итог¦ 5", "Итог: 5", 1},
        {"plain text unchanged", "просто текст", "просто текст", 0},
    };
    for (const auto &c : cases) {
        const RunResult r = runOver(c.before);
        EXPECT_EQ(r.text, c.after) << c.name;
        EXPECT_EQ(r.count, c.count) << c.name;
    }
}

TEST(CleanupPasses, SwitchedOffPassesDoNothing)
{
    RunSettings off;
    off.spacing = false;
    RunResult r = runOver("a.b,c!", off);
    EXPECT_EQ(r.text, "a.b,c!");
    EXPECT_EQ(r.count, 0);

    RunSettings none;
    // With every pass off, the double dot, the double space and the listed characters all stay,
    // and nothing is counted.
    none.unwanted = none.extraSpaces = none.spacing = none.smallFixes = none.softHyphens = false;
    r = runOver("a..  b/*", none);
    EXPECT_EQ(r.text, "a..  b/*");
    EXPECT_EQ(r.count, 0);

    RunSettings custom;
    // An empty unwanted list means no deleting pass runs at all.
    custom.unwantedChars = "";
    r = runOver("a/b", custom);
    EXPECT_EQ(r.text, "a/b") << "an empty list removes nothing";
    custom.unwantedChars = "bb";
    r = runOver("abcb", custom);
    EXPECT_EQ(r.text, "ac");
    EXPECT_EQ(r.count, 2) << "a character listed twice runs twice, finding nothing the second time";
}
