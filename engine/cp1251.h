// Windows-1251 helpers: the one case table, the word-character test and the
// conversion to and from Unicode that every boundary of the program uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rivavez::cp1251 {

// Folds every letter pair of the code page: Latin A-Z, Cyrillic А-Я, Ё/ё and the
// other Cyrillic pairs (Ђ, Ѓ, Љ, Њ, Ќ, Ћ, Џ, Ў, Ј, Ґ, Є, І, Ї, Ѕ).
extern const unsigned char kLowerTable[256];
extern const unsigned char kUpperTable[256];
// Letters (Latin and Cyrillic) and digits.
extern const bool kWordCharTable[256];
// Code point of every byte; 0x98, which the code page leaves undefined, maps to U+0098.
extern const char16_t kToUnicode[256];

inline unsigned char toLower(unsigned char c) { return kLowerTable[c]; }
inline unsigned char toUpper(unsigned char c) { return kUpperTable[c]; }
inline bool isWordChar(unsigned char c) { return kWordCharTable[c]; }

std::string lower(std::string_view s);
void lowerInPlace(std::string &s);

// Case-blind comparison by folded bytes: no dependence on the machine's locale.
int compareNoCase(std::string_view a, std::string_view b);
bool equalNoCase(std::string_view a, std::string_view b);

// cp1251 -> UTF-8.
std::string toUtf8(std::string_view s);
// UTF-8 -> cp1251; characters the code page cannot hold (and malformed sequences) become '?'.
std::string fromUtf8(std::string_view s);
// One code point -> cp1251 byte, '?' when the code page has no such character.
unsigned char fromCodePoint(char32_t cp);

// True when `s` is well-formed UTF-8; `hasMultibyte` tells whether any sequence is longer than one byte.
bool isValidUtf8(std::string_view s, bool *hasMultibyte = nullptr);

// True when plain-text bytes are read as UTF-8 rather than cp1251: a byte-order mark, or
// well-formed multi-byte UTF-8 whose characters all fit the code page and include a
// Cyrillic letter or a character of three bytes or more.
bool readAsUtf8(std::string_view s);

} // namespace rivavez::cp1251
