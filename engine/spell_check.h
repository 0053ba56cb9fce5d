// The spell check: split the result text into words, judge each with the dictionary,
// list the error words and colour them red with the marking primitives' results.
#pragma once

#include "primitives.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rivavez {

struct SpellVerdict {
    bool accepted = false;
    bool readFile = false; // a word file was read for this look-up
};

struct SpellCheckIo {
    // Judges one lower-cased, stripped, non-empty word. May throw (an unreadable word file).
    std::function<SpellVerdict(std::string_view)> lookup;
    // Judges many distinct words at once (accepted[i] for words[i]); used instead of `lookup`
    // when set. Lets events run itself.
    std::function<void(const std::vector<std::string> &, std::vector<char> &)> lookupMany;
    // Lets pending window events run; may be empty. The caller throttles it.
    std::function<void()> processEvents;
    // Receives the error words in text order, one per occurrence, before any colouring.
    std::function<void(const std::vector<std::string> &)> listErrors;
};

// The characters stripped from both ends of a word, walked once in this order.
extern const std::string_view kStripSet;

// Lower-cased word with the strip set walked once over its first, then its last character.
std::string_view stripWord(std::string_view loweredWord);

void SpellCheckPass(EngineState &st, TextPane &result, const SpellCheckIo &io);

} // namespace rivavez
