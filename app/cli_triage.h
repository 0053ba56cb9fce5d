// The command line's word triage (--triage): the unknown words of a run, one object per
// distinct word in the order the window's "Проверка слов" lists them, every class included.
#pragma once

#include "engine/triage.h"

#include <string>
#include <vector>

namespace rivavez::cli {

// The ,"unknown_words":[{"word":w,"count":n,"class":c,"suggestions":[...]},...] member of a
// document's JSON object. `errors` is the run's error list (one entry per occurrence); each row
// offers up to `n` candidates: the class's own fixes, a known ё spelling, then the suggester's.
std::string unknownWordsMember(const std::vector<std::string> &errors, const triage::KnownFn &known,
                               const triage::SuggestFn &suggest, size_t n);

} // namespace rivavez::cli
