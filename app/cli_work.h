// The work on one document: load, correct, save, describe.
#pragma once

#include "cli_options.h"

#include "dictionary/dictionary.h"

#include <cstdio>
#include <string>

namespace rivavez::cli {

struct FileResult {
    std::string out; // stdout line(s), when they are kept for later
    std::string err; // stderr line
    bool ok = true;
};

// Corrects `file`, writes the result to `output` when that is not empty, and describes it
// as --json asks. With `direct` set the JSON goes straight to that stream; otherwise it is
// kept in the result so the caller can print the files in order.
FileResult processFile(const Options &o, const std::string &file, const std::string &output,
                       dictionary::WordFileCache &cache, FILE *direct);

} // namespace rivavez::cli
