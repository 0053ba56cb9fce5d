// Hyphenated words derived from a small set of forms: each rule's class is found, and a
// word is made only when every part is a form (hunspell's own test).
#include "hyphenated.h"

#include "engine/cp1251.h"

#include <gtest/gtest.h>

#include <set>

using namespace rivavez;

namespace {

std::unordered_set<std::string> forms(std::initializer_list<const char *> utf8)
{
    std::unordered_set<std::string> out;
    for (const char *w : utf8)
        out.insert(cp1251::fromUtf8(w));
    return out;
}

const std::unordered_set<std::string> kForms = forms({
    // particles, prefixes, prepositions
    "то", "либо", "нибудь", "кое", "ка", "таки", "по", "из", "за", "под", "над", "в", "во", "ну",
    // question words; "кем" is left out to show a missing part stops the join
    "кто", "кого", "что", "где", "какой", "какая", "каких",
    // adjectives: a stem with masculine, feminine and dative forms
    "новый", "новая", "новому", "прежний", "прежняя", "прежнему", "русский", "русская", "русскому",
    "русски", "волчий", "волчья", "волчьего", "волчьи",
    // a noun whose dative ends like an adjective's
    "дом", "дому", "ком", "кому", "кой",
    // imperatives with their plurals; "ли" is a particle although "лите" is a word
    "дай", "дайте", "скажи", "скажите", "ли", "лите",
    // ordinals, compass, set phrases; "давно" is there, "давным" is not
    "первых", "третьих", "четвёртых", "четвертых", "северо", "юго", "запад", "западный", "восточного",
    "всё", "все", "давно", "точь",
});

std::set<std::string> derived()
{
    std::set<std::string> out;
    const dicgen::HyphenatedWords h = dicgen::deriveHyphenatedWords(kForms);
    for (const std::string &w : h.words)
        EXPECT_TRUE(out.insert(cp1251::toUtf8(w)).second) << "derived twice: " << cp1251::toUtf8(w);
    return out;
}

} // namespace

TEST(DicgenHyphenated, RulesBuildTheWordsRussianJoins)
{
    const std::set<std::string> got = derived();
    const char *expected[] = {
        "кто-то", "кого-либо", "что-нибудь", "где-то", "какой-либо", "каких-нибудь", "кое-кто",
        "кое-где", "кое-каких",
        "по-новому", "по-прежнему", "по-русскому", "по-русски", "по-волчьи",
        "из-за", "из-под", "по-над", "по-за",
        "дай-ка", "дайте-ка", "скажите-ка", "ну-ка",
        "во-первых", "в-третьих", "в-четвёртых", "в-четвертых",
        "всё-таки", "все-таки",
        "северо-запад", "юго-западный", "северо-восточного",
    };
    std::vector<std::string> missing;
    for (const char *w : expected)
        if (!got.count(w))
            missing.push_back(w);
    EXPECT_TRUE(missing.empty()) << "not derived: " << ::testing::PrintToString(missing);
}

TEST(DicgenHyphenated, NothingWhosePartsAreNotFormsOrOutsideTheRules)
{
    const std::set<std::string> got = derived();
    const char *unwanted[] = {
        "кем-то",       // кем is not a form here
        "давным-давно", // nor is давным
        "по-дому",      // a noun's dative
        "по-кому",      // кому has кой beside it but no feminine, so it is no adjective
        "ли-ка",        // a particle
        "дом-то",       // -то joins question words and pronouns, not every noun
        "из-над",       // из takes за and под only
        "то-то",
    };
    std::vector<std::string> wrong;
    for (const char *w : unwanted)
        if (got.count(w))
            wrong.push_back(w);
    EXPECT_TRUE(wrong.empty()) << "derived by mistake: " << ::testing::PrintToString(wrong);

    // Every derived word is made of forms only, whatever rule made it.
    for (const std::string &w : got) {
        const std::string bytes = cp1251::fromUtf8(w);
        size_t start = 0;
        for (size_t dash = bytes.find('-'); ; dash = bytes.find('-', start)) {
            EXPECT_TRUE(kForms.count(bytes.substr(start, dash - start))) << w;
            if (dash == std::string::npos)
                break;
            start = dash + 1;
        }
    }
}
