// rivavez-cli's command line: what the user asked for, parsed once.
#pragma once

#include "dictionary/word_folders.h"
#include "engine/correction_run.h"

#include <memory>
#include <string>
#include <vector>

namespace rivavez::dictionary {
class Suggester;
}

namespace rivavez::cli {

struct Options {
    std::string dic; // ends with '/'
    RunSettings settings;
    std::string outDir;
    bool json = false;
    bool list = false;      // unknown words, one per line
    bool recursive = false; // folders given are walked
    bool resume = false;    // outputs newer than their documents are kept
    bool find0 = false;     // print the walk and stop
    std::string report;     // JSON lines, appended
    std::string files0From; // the documents of a walk, named by a list
    int jobs = 1;
    std::vector<std::string> files;
    size_t suggest = 0;    // --suggest N: suggestions per error word (0: none)
    bool triage = false;   // --triage: with --json, the unknown words one entry per distinct word
    std::string wordsFile; // --words FILE|-: judge a word list instead of documents
    // Opened by main when --json asks for suggestions; shared by the workers.
    std::shared_ptr<const dictionary::Suggester> suggester;

    // The word folders: --dic alone, else the program's layout (dictionary/word_folders.h).
    dictionary::WordFolders wordFolders() const;

    // "-": one document from stdin, the corrected text to stdout.
    bool filter() const { return files.size() == 1 && files[0] == "-"; }
    // The readable line per file is for a person at the other end: no other output asked.
    bool readable() const { return !json && !list && outDir.empty(); }
};

// Parses the arguments; prints the usage and exits with status 2 on a mistake, prints the
// help and exits with 0 for --help.
Options parseArgs(int argc, char **argv);

} // namespace rivavez::cli
