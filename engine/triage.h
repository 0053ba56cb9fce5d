// Word triage: the error words of a run, one row per distinct word with its count, a class
// that says what kind of fault it probably is, and the fixes worth offering; and the bulk
// replacement of a word's occurrences in the result pane.
//
// Nothing here knows the window or the dictionary's files: whether a word is known and which
// words a suggester proposes come in as functions, so the window, the command line and the
// tests share the same model. All text is cp1251; listed words are lower-cased and stripped
// as the spell check lists them.
#pragma once

#include "text_pane.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivavez::triage {

enum class WordClass {
    Typo,     // Cyrillic letters only (hyphens and inner marks aside): a misspelling
    Mixed,    // Latin and Cyrillic letters in one run of letters: look-alikes (Переnос)
    Joined,   // known words joined by a mark with no space (слово,слово)
    Latin,    // Latin letters
    Number,   // holds a digit
    Compound, // hyphenated, every part a known word
    Marks,    // a known word with marks stuck to it that the check keeps («“авто”»), or marks only
};
inline constexpr int kClassCount = 7;

// "typo", "mixed", "joined", "latin", "number", "compound", "marks".
std::string_view className(WordClass c);
std::optional<WordClass> classFromName(std::string_view name);
// Shown in the window before the user changes anything: typo, mixed, joined.
bool shownByDefault(WordClass c);

// True when the dictionary accepts the lower-cased word.
using KnownFn = std::function<bool(std::string_view word)>;
// Up to `max` suggestions for a lower-cased unknown word, best first. Called off the window's
// thread: an implementation must not touch the window.
using SuggestFn = std::function<std::vector<std::string>(std::string_view word, size_t max)>;

struct Classified {
    WordClass cls = WordClass::Typo;
    // The word without the marks stuck to its ends ("“авто”" -> "авто"); the suggester works on it.
    std::string core;
    std::string prefix, suffix; // what was taken off the ends
    // Fixes the class itself gives, best first, as replacements of the whole listed word:
    // the all-Cyrillic spelling of a mixed word, the spaced form of a joined one.
    std::vector<std::string> fixes;
    // A known spelling once ё and е count as one letter (empty when there is none).
    std::string yoForm;
};

Classified classify(std::string_view word, const KnownFn &known);

struct Row {
    std::string word; // as listed: lower-cased, stripped
    int count = 0;    // entries of the error list
    Classified info;
    std::vector<std::string> suggestions; // the suggester's, wrapped in the word's marks
    bool suggested = false;               // the suggester has answered for this row
};

// One row per distinct entry of the error list (text order, one entry per occurrence),
// ordered by count (most first), then alphabetically with ё beside е.
std::vector<Row> buildRows(const std::vector<std::string> &errors, const KnownFn &known);
bool rowBefore(const Row &a, const Row &b);

// What to offer for a row, best first, without repeats: the class's fixes, the ё spelling
// (first of all when `yoFirst`), then the suggester's words.
std::vector<std::string> candidates(const Row &row, bool yoFirst, size_t max);

// The suggester's answer for a row's core, wrapped in the row's marks. Rows whose class has
// nothing to suggest (numbers, marks) get none, without asking.
std::vector<std::string> suggestFor(const Classified &info, const SuggestFn &suggest, size_t max);

// ---------------------------------------------------------------- occurrences and replacing

struct Occurrence {
    int start = 0;  // the listed word inside its token
    int length = 0;
};

// Every token (run between spaces and line breaks) whose lower-cased, stripped form is `word`,
// in text order: the places the spell check listed for it.
std::vector<Occurrence> findOccurrences(const std::string &text, std::string_view word);

// The occurrences of many words in one pass over the text: result[i] for words[i].
std::vector<std::vector<Occurrence>> findAllOccurrences(const std::string &text, const std::vector<std::string> &words);

// `replacement` spelled in the letter case of `original` when it is written in lower case
// itself (Иили -> Или, ИИЛИ -> ИЛИ); a replacement with capitals stays as typed.
std::string followCase(std::string_view original, std::string_view replacement);

struct Edit {
    int pos = 0;
    int removed = 0;
    std::string inserted;
    CharAttributes attrs; // of the inserted characters: those of the replaced word, red taken off
};

struct ReplacePlan {
    std::vector<Edit> edits; // increasing positions, not overlapping
    // Ranges [start, start + count) of the text before the edits whose red goes: the space
    // before the word and the mark after it, which the spell check coloured with the word.
    std::vector<std::pair<int, int>> uncolour;
};

ReplacePlan planReplace(const RichText &doc, const std::vector<Occurrence> &occurrences, std::string_view replacement);

// Applies a plan to the pane in one pass (one change notification) and sets the modified flag.
// Leaves the selection on the last inserted text.
void applyPlan(TextPane &pane, const ReplacePlan &plan);

// Occurrences (each list in text order) after a plan was applied: moved by what the edits
// before them added or removed; an occurrence an edit touched is dropped.
void followEdits(std::vector<std::vector<Occurrence>> &lists, const ReplacePlan &plan);

// The document a plan makes of `doc`, built in one pass.
RichText appliedDocument(const RichText &doc, const ReplacePlan &plan);

} // namespace rivavez::triage
