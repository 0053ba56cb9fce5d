// Hyphenated words for the generated dictionary.
//
// ru_RU.aff has no compound rules; hunspell accepts a hyphenated word through its built-in
// break rule instead: a word that holds "-" is accepted when every part between the hyphens
// is. That set is unbounded (any accepted word, a hyphen, any accepted word), so the word
// files cannot hold it. What they hold is the part of it that Russian builds regularly:
// each rule below joins a class of the dictionary's own forms with a particle, a prefix or
// another class, and a join is kept only when every part is an accepted form, which is
// exactly the test hunspell applies. The classes come from the forms themselves (the
// dative of every adjective, every "-ски" adverb, every imperative); the closed classes of
// grammar (the question words, the particles) are seeds whose inflected forms are taken
// from the dictionary where it has them.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace rivavez::dicgen {

struct HyphenRuleCount {
    std::string name; // UTF-8, for the report
    size_t words = 0; // distinct words this rule added that no earlier rule had
};

struct HyphenatedWords {
    std::vector<std::string> words; // cp1251, lower case, each once, in rule order
    std::vector<HyphenRuleCount> perRule;
};

// `lowerForms`: every form the dictionary holds in lower case (cp1251). A capitalised entry,
// a name, is accepted by hunspell only capitalised, so it is no part of these words.
HyphenatedWords deriveHyphenatedWords(const std::unordered_set<std::string> &lowerForms);

} // namespace rivavez::dicgen
