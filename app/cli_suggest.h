// The command line's spelling suggestions: --words and --suggest.
#pragma once

#include "dictionary/suggester.h"

#include <cstdio>
#include <string>
#include <vector>

namespace rivavez::cli {

// --words: reads one word per line from `file` ("-" for standard input; UTF-8 or cp1251,
// read as documents are) and writes one JSON object per word to `out`:
// {"word": w, "known": true|false, "suggestions": [...]} (suggestions for unknown words only,
// at most `n`). Blank lines are skipped. Returns the exit status.
int runWords(const std::string &dic, const std::string &file, size_t n, FILE *out);

// The ,"suggestions":{"<error word>":[...],...} member of a document's JSON object: each
// distinct error word once, in the order of the error list.
std::string suggestionsMember(const dictionary::Suggester &suggester, const std::vector<std::string> &errors,
                              size_t n);

// The suggester for the dictionary folder, with the frequency list that ships beside it.
std::unique_ptr<dictionary::Suggester> openSuggester(const std::string &dic);

} // namespace rivavez::cli
