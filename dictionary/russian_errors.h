// The costs of the mistakes people make when they type Russian: which letters are confused
// by ear (а/о, е/и, б/п, ...), which keys lie side by side on the ЙЦУКЕН keyboard, and how
// Latin text typed with the wrong layout maps back to Cyrillic. The suggester's weighted edit
// distance reads these tables; all text is cp1251.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rivavez::dictionary::russian {

// One edit of an unrelated letter costs kEdit; confusable letters cost less.
constexpr int kEdit = 100;

// All costs as tables, for the search's inner loop (the functions below read the same).
struct CostTables {
    uint8_t substitution[256][256]; // [intended][typed]
    struct Merge {
        uint8_t typed, cost; // the one letter two letters turn into; cost 0: none
    } merge[256][256];
    uint8_t signLetter[256]; // true for ь and ъ
};
const CostTables &costTables();

// Cost of reading `typed` where the word has `intended` (both lower case); 0 when equal.
int substitutionCost(unsigned char intended, unsigned char typed);
// Cost of a letter the word has and the typed text lacks; `before` is the word's letter
// in front of it (0 at the start): a doubled consonant typed once is a small slip.
int omissionCost(unsigned char letter, unsigned char before);
// Cost of a letter the typed text has and the word lacks; `before` and `after` are the typed
// letters around it (0 at either end).
int extraLetterCost(unsigned char letter, unsigned char before, unsigned char after);
// Cost of the word's two letters `first`, `second` written as the one letter `typed`
// (счастье as щастье, отца as оца), and of the reverse; 0 when no such slip is known.
int mergeCost(unsigned char first, unsigned char second, unsigned char typed);
// Cost of two neighbouring letters typed in the wrong order.
int transpositionCost();

// True when the two keys touch on the Russian keyboard (lower-case letters).
bool keyboardNeighbours(unsigned char a, unsigned char b);

// The text as it would have come out had the Russian layout been on: «ghbdtn» -> «привет».
// Nothing when a character has no key there or the text holds no Latin letter.
std::optional<std::string> fromLatinLayout(std::string_view typed);

} // namespace rivavez::dictionary::russian
