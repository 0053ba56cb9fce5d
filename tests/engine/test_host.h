/*
 * Stands in for the window during a correction run. Settings come from the public field s. Word
 * verdicts come from lookup when it is set, and from the dictionary set otherwise. Each window
 * call is recorded in a field or counter that a test reads afterwards.
 */
#pragma once

#include "engine/correction_run.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace rivavez::test {

// A run host with an in-memory dictionary; records what the window would show.
class TestHost : public RunHost {
public:
    RunSettings s;
    std::set<std::string> dictionary; // lower-case cp1251 words
    std::function<SpellVerdict(std::string_view)> lookup;
    std::vector<std::string> listed;
    // A value of -1 here and below means showCounts was never called.
    int32_t shownCorrections = -1;
    int64_t shownCharacters = -1;
    int progressRunning = 0;
    int closed = 0;
    int events = 0;

    RunSettings settings() override { return s; }
    SpellVerdict lookupWord(std::string_view w) override
    {
        if (lookup)
            return lookup(w);
        // Without lookup, a word of at most one byte counts as correct, and a longer one must be
        // in dictionary byte for byte. The verdict's second member is always true.
        return SpellVerdict{w.size() <= 1 || dictionary.count(std::string(w)) > 0, true};
    }
    void processEvents() override { ++events; }
    void startProgress() override { progressRunning = 1; }
    void stopProgress() override { progressRunning = 0; }
    void listErrors(const std::vector<std::string> &w) override { listed = w; }
    void showCounts(int32_t c, int64_t n) override
    {
        shownCorrections = c;
        shownCharacters = n;
    }
    void closeDialog() override { ++closed; }
};

} // namespace rivavez::test
