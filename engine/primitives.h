// The five search-and-replace primitives every pass is made of.
//
// Each gives exactly the result of the plain match loop: start at 0, find the first
// occurrence at or after the start, act on it, advance the start by the pattern's length
// (not to the match), repeat while an occurrence at or after the start exists. Because the
// start lags behind the matches, crowded occurrences are passed over and occurrences that a
// replacement forms behind the start are not searched again; both quirks are kept. The
// implementations get there in linear time instead of rescanning the text at every match.
#pragma once

#include "text_pane.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace rivavez {

// The engine-wide state the primitives and passes share; one per correction run context.
struct EngineState {
    int32_t correctionCount = 0;             // replacements since the start of the run
    std::vector<int> replacedPositions;      // caret positions recorded by ReplaceAllRecording
    bool wordFound = false;                  // whether the last marking found its text
    int32_t progressStep = 0;                // the settings dialog's progress value
    std::function<void(TextPane &)> setFocus; // gives a pane the input focus (GUI); may be empty
};

// Replacements must not be longer than their pattern (every table respects this).
void ReplaceAll(EngineState &st, TextPane &pane, std::string_view pattern, std::string_view replacement);
void ReplaceAllRecording(EngineState &st, TextPane &pane, std::string_view pattern, std::string_view replacement);
void MarkAll(EngineState &st, TextPane &pane, std::string_view pattern);
void MarkAllWords(EngineState &st, TextPane &pane, std::string_view word);
void MarkFirstWord(EngineState &st, TextPane &result, std::string_view word);

// Inserts `insert` at each recorded position plus the length of everything inserted
// before it, in list order, without counting: the second half of the spacing step.
void InsertAtRecordedPositions(EngineState &st, TextPane &pane, std::string_view insert);

// The occurrences the marking loop reaches, given every occurrence in increasing order:
// the start takes the values 0, len, 2 len, ..., so an occurrence is reached exactly when a
// multiple of the length lies above the occurrence before it and at or below it.
std::vector<int> reachedByMarkingLoop(const std::vector<int> &occurrences, int patternLength);

// Every position where `s` matches, as FindText would find it with these options.
std::vector<int> allOccurrences(const std::string &text, std::string_view s, unsigned options);

} // namespace rivavez
