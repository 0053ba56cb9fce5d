/*
 * Tests the triage of spell-check errors. classify puts a word in a class and may offer a fix, and
 * buildRows counts the distinct errors. candidates and suggestFor order suggestions and put them
 * back in the word's marks. findOccurrences finds the tokens the check listed, and followCase fits
 * a replacement to each occurrence's letter case. planReplace, applyPlan and followEdits then
 * rewrite a pane and keep the remaining occurrences in step. Dictionaries come from knownOf; the
 * last tests run a real SpellCheckPass first, so the pane carries the red marks a replacement must
 * update.
 */
#include "test_util.h"

#include "engine/spell_check.h"
#include "engine/triage.h"

#include <gtest/gtest.h>

#include <set>

using namespace rivavez;
using namespace rivavez::test;
using triage::WordClass;

namespace {

// A dictionary of UTF-8 words, judged on the cp1251 lower-cased form.
triage::KnownFn knownOf(std::initializer_list<const char *> words)
{
    // The set sits behind a shared_ptr, so the returned lambda and each of its copies keep it
    // alive after knownOf returns.
    auto set = std::make_shared<std::set<std::string>>();
    for (const char *w : words)
        set->insert(cp(w));
    return [set](std::string_view w) { return set->count(std::string(w)) > 0; };
}

// т and е are listed as the parts of т.е, and всё and еще are used by the yo-form test.
const triage::KnownFn kKnown = knownOf({"или", "слово", "перенос", "называемые", "разделы", "авто", "компакт",
                                        "диск", "всё", "еще", "и", "т", "е", "работа"});

std::vector<std::string> utfAll(const std::vector<std::string> &v)
{
    std::vector<std::string> out;
    for (const auto &s : v)
        out.push_back(utf(s));
    return out;
}

std::vector<int> startsOf(const std::vector<triage::Occurrence> &occurrences)
{
    std::vector<int> out;
    for (const auto &o : occurrences)
        out.push_back(o.start);
    return out;
}

} // namespace

// Each row holds a word, its expected class and the first fix that class offers. Classes are
// compared by name so that a failure prints readable text.
TEST(Triage, ClassifiesWordsAndOffersTheClassFix)
{
    const struct {
        const char *word;
        WordClass cls;
        const char *firstFix; // "" when the class offers none
    } cases[] = {
        {"иили", WordClass::Typo, ""},
        {"компакт-дисг", WordClass::Typo, ""},              // a hyphenated word with an unknown part
        {"переnос", WordClass::Mixed, "перенос"},          // n passes for н
        {"cлово", WordClass::Mixed, "слово"},              // Latin c at the start
        {"windоws", WordClass::Mixed, "windows"},          // one Cyrillic о: no Cyrillic spelling, the Latin one
        {"слово,слово", WordClass::Joined, "слово, слово"},
        {"называемые\"разделы", WordClass::Joined, "называемые \"разделы"},
        {"слово—слово", WordClass::Joined, "слово — слово"},
        {"т.е", WordClass::Joined, "т. е"},
        {"debian", WordClass::Latin, ""},
        {"ip-адрес", WordClass::Latin, ""},                // Latin and Cyrillic parts, each pure
        {"ext4", WordClass::Number, ""},
        {"раздел\u00A08", WordClass::Number, ""},
        {"компакт-диск", WordClass::Compound, ""},
        {"“авто”", WordClass::Marks, ""},                   // curly quotes the check keeps
        {"слово\u00A0слово", WordClass::Marks, ""},         // a no-break space between known words
        {"“”", WordClass::Marks, ""},
        {"“иили", WordClass::Typo, ""},                     // marks around an unknown word: its core decides
    };
    for (const auto &c : cases) {
        const std::string word = cp(c.word);
        SCOPED_TRACE(c.word);
        const triage::Classified r = triage::classify(word, kKnown);
        EXPECT_EQ(triage::className(r.cls), triage::className(c.cls));
        if (*c.firstFix) {
            ASSERT_FALSE(r.fixes.empty());
            EXPECT_EQ(utf(r.fixes.front()), c.firstFix);
        } else {
            EXPECT_TRUE(r.fixes.empty()) << utf(r.fixes.front());
        }
    }
    // Only typos, look-alikes and joined words are shown before the user asks for more.
    std::vector<std::string> shown;
    for (int i = 0; i < triage::kClassCount; ++i)
        if (triage::shownByDefault(static_cast<WordClass>(i)))
            shown.emplace_back(triage::className(static_cast<WordClass>(i)));
    EXPECT_EQ(shown, (std::vector<std::string>{"typo", "mixed", "joined"}));
    EXPECT_EQ(triage::classFromName("compound"), WordClass::Compound);
    // A name that matches no class yields std::nullopt.
    EXPECT_EQ(triage::classFromName("nonsense"), std::nullopt);
}

TEST(Triage, RowsCountDistinctWordsMostFirstThenAlphabeticallyWithYoBesideYe)
{
    const std::vector<std::string> errors = {cp("жук"), cp("ёж"), cp("the"), cp("еж"), cp("the"), cp("ёж"), cp("ёлка"),
                                             cp("ель"), cp("the")};
    const std::vector<triage::Row> rows = triage::buildRows(errors, kKnown);
    std::vector<std::string> order;
    for (const auto &r : rows)
        order.push_back(utf(r.word) + ":" + std::to_string(r.count));
    // the comes three times and ёж twice, so they lead. The words seen once sort with ё as a
    // letter right after е: еж and ель before ёлка, and all three before жук.
    EXPECT_EQ(order, (std::vector<std::string>{"the:3", "ёж:2", "еж:1", "ель:1", "ёлка:1", "жук:1"}));
}

TEST(Triage, CandidatesPutFixesFirstAndYoSpellingsFirstWhenAsked)
{
    triage::Row row;
    row.word = cp("все");
    row.info = triage::classify(row.word, kKnown);
    EXPECT_EQ(utf(row.info.yoForm), "всё");
    row.suggestions = {cp("вес"), cp("всё"), cp("вся")};
    // Even with the flag false, всё, the word's yo form, leads; the suggester's other answers keep
    // their order.
    EXPECT_EQ(utfAll(triage::candidates(row, false, 5)), (std::vector<std::string>{"всё", "вес", "вся"}));

    row.word = cp("ещё");
    row.info = triage::classify(row.word, kKnown);
    EXPECT_EQ(utf(row.info.yoForm), "еще");
    row.suggestions = {cp("ещи"), cp("еще")};
    // With the flag true the yo spelling еще comes first, and a limit of 1 keeps only it.
    EXPECT_EQ(utfAll(triage::candidates(row, true, 5)), (std::vector<std::string>{"еще", "ещи"}));
    EXPECT_EQ(utfAll(triage::candidates(row, true, 1)), (std::vector<std::string>{"еще"}));

    // The suggester works on the core and its answers come back in the word's marks.
    const triage::Classified quoted = triage::classify(cp("«иили»"), kKnown);
    // The stub drops the first byte of what it gets. The core иили comes back as или, and
    // suggestFor wraps it in the word's « ».
    const auto suggest = [](std::string_view w, size_t) { return std::vector<std::string>{std::string(w).substr(1)}; };
    EXPECT_EQ(utfAll(triage::suggestFor(quoted, suggest, 5)), (std::vector<std::string>{"«или»"}));
    // A number has no suggestions to offer.
    EXPECT_TRUE(triage::suggestFor(triage::classify("1990", kKnown), suggest, 5).empty());
}

TEST(Triage, OccurrencesAreTheTokensTheCheckListed)
{
    const std::string text = cp("Иили (иили), миили иили-то\r\nИИЛИ «иили»; иили");
    std::vector<int> starts;
    for (const auto &o : triage::findOccurrences(text, cp("иили"))) {
        EXPECT_EQ(o.length, 4);
        starts.push_back(o.start);
    }
    // The matches are Иили at 0, (иили) at 6, ИИЛИ at 28, «иили» at 34 and иили at 41. миили at 13
    // and иили-то at 19 are other tokens and are left out.
    EXPECT_EQ(starts, (std::vector<int>{0, 6, 28, 34, 41}));
    // An empty word finds nothing.
    EXPECT_TRUE(triage::findOccurrences(text, "").empty());
}

TEST(Triage, ReplacementFollowsTheLetterCaseOfEachOccurrence)
{
    const struct {
        const char *original, *replacement, *expected;
    } cases[] = {
        {"иили", "или", "или"}, {"Иили", "или", "Или"}, {"ИИЛИ", "или", "ИЛИ"},
        {"Иили", "ИЛИ-то", "ИЛИ-то"}, {"И", "или", "Или"}, {"Иили", "«или»", "«Или»"},
    };
    // A lower-case original leaves the replacement as given, and a capitalised one capitalises its
    // first letter. An all-capitals original, of two letters or more, makes it all capitals. A
    // single capital counts as capitalised, and leading marks are skipped before the capital.
    for (const auto &c : cases)
        EXPECT_EQ(utf(triage::followCase(cp(c.original), cp(c.replacement))), c.expected) << c.original;
}

namespace {

// A pane after a real spell check over `text` with `known` as the dictionary.
std::vector<std::string> spellChecked(TextPane &pane, const std::string &text, const triage::KnownFn &known)
{
    setText(pane, cp(text));
    EngineState st;
    SpellCheckIo io;
    // known alone decides every word the pass looks up.
    io.lookup = [&](std::string_view w) { return SpellVerdict{known(w), true}; };
    std::vector<std::string> listed;
    io.listErrors = [&](const std::vector<std::string> &l) { listed = l; };
    // The pass colours the pane and reports its list through io.listErrors.
    SpellCheckPass(st, pane, io);
    return listed;
}

std::string redText(const TextPane &pane)
{
    std::string out;
    // Each red span is shown in brackets, converted to UTF-8.
    for (auto [a, b] : redSpans(pane))
        out += "[" + utf(pane.text().substr(static_cast<size_t>(a), static_cast<size_t>(b - a))) + "]";
    return out;
}

} // namespace

TEST(Triage, ReplaceAllTakesTheWordsRedAndLeavesTheOthers)
{
    TextPane pane;
    const auto known = knownOf({"и", "работа"});
    spellChecked(pane, "Иили работа иили. плохо иили, хорошо работа", known);
    // A red span can hold more than a word, including spaces and punctuation around it, and not
    // every unknown word ends up red.
    EXPECT_EQ(redText(pane), "[ иили. плохо ][ хорошо ]");

    int changes = 0;
    pane.onChange([&](const PaneChange &) { ++changes; });
    const auto occ = triage::findOccurrences(pane.text(), cp("иили"));
    ASSERT_EQ(occ.size(), 3u);
    triage::applyPlan(pane, triage::planReplace(pane.document(), occ, cp("или")));
    // All three replacements reach the pane as a single change notification.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(utf(pane.text()), "Или работа или. плохо или, хорошо работа");
    EXPECT_TRUE(pane.modified());
    // The mark " иили." goes whole; плохо keeps the space it shares with the word after it.
    EXPECT_EQ(redText(pane), "[ плохо ][ хорошо ]");
    // After applying the plan, the selection holds a replacement.
    EXPECT_EQ(utf(pane.selText()), "или");
}

TEST(Triage, ReplaceOneOccurrenceKeepsTheOthersRed)
{
    TextPane pane;
    const auto known = knownOf({"а", "работа"});
    spellChecked(pane, "а иили работа иили работа", known);
    EXPECT_EQ(redText(pane), "[ иили ][ иили ]");
    const auto occ = triage::findOccurrences(pane.text(), cp("иили"));
    // Only the second occurrence, at 14, is replaced; the one at 2 keeps its red span.
    triage::applyPlan(pane, triage::planReplace(pane.document(), {occ[1]}, cp("или")));
    EXPECT_EQ(utf(pane.text()), "а иили работа или работа");
    EXPECT_EQ(redText(pane), "[ иили ]");

    // A pane without colours stays without them.
    TextPane plain;
    setText(plain, cp("иили и иили"));
    triage::applyPlan(plain, triage::planReplace(plain.document(), triage::findOccurrences(plain.text(), cp("иили")), cp("или")));
    EXPECT_EQ(utf(plain.text()), "или и или");
    EXPECT_TRUE(plain.document().attrs.empty());
}

TEST(Triage, AllOccurrencesInOnePassAndTheirPlacesAfterAReplacement)
{
    TextPane pane;
    setText(pane, cp("иили кот, «Иили» кат иили. кот"));
    const std::vector<std::string> words = {cp("иили"), cp("кот"), cp("кат"), cp("нет")};
    std::vector<std::vector<triage::Occurrence>> all = triage::findAllOccurrences(pane.text(), words);
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(startsOf(all[i]), startsOf(triage::findOccurrences(pane.text(), words[i]))) << utf(words[i]);
    // Replacing иили by a longer word: the other words' places move, иили's go.
    triage::ReplacePlan plan = triage::planReplace(pane.document(), all[0], cp("или-то"));
    triage::applyPlan(pane, plan);
    // Each replacement is 6 − 4 = 2 characters longer. After followEdits the other words' starts
    // must match a fresh search of the new text, and иили's list must be empty.
    triage::followEdits(all, plan);
    EXPECT_TRUE(all[0].empty());
    for (size_t i = 1; i < words.size(); ++i)
        EXPECT_EQ(startsOf(all[i]), startsOf(triage::findOccurrences(pane.text(), words[i]))) << utf(words[i]);
}
