// The command line's spelling suggestions: --words and --suggest.
#pragma once

#include "cli_options.h"

#include "dictionary/suggester.h"

#include <cstdio>
#include <string>
#include <vector>

namespace rivavez::cli {

// --words: reads one word per line from `o.wordsFile` ("-" for standard input; UTF-8 or
// cp1251, read as documents are) and writes one JSON object per word to `out`:
// {"word": w, "known": true|false, "suggestions": [...]} (suggestions for unknown words only,
// at most --suggest N, 5 by default). A word is known when one of the word folders holds it.
// Blank lines are skipped. Returns the exit status.
int runWords(const Options &o, FILE *out);

// The ,"suggestions":{"<error word>":[...],...} member of a document's JSON object: each
// distinct error word once, in the order of the error list.
std::string suggestionsMember(const dictionary::Suggester &suggester, const std::vector<std::string> &errors,
                              size_t n);

// A JSON array of cp1251 words, each written as a UTF-8 string.
std::string jsonList(const std::vector<std::string> &words);

// The suggester over the run's word folders, with the frequency list that ships with them;
// an index that cannot be kept beside the words goes to the user's cache folder.
std::unique_ptr<dictionary::Suggester> openSuggester(const Options &o);

} // namespace rivavez::cli
