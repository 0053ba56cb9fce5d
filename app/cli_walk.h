// Which documents a call corrects and where each result goes.
#pragma once

#include "cli_options.h"

#include <string>
#include <vector>

namespace rivavez::cli {

struct Job {
    std::string file;   // the document, as reports and JSON lines name it
    std::string output; // where its result goes; empty without --out
};

struct Plan {
    std::vector<Job> jobs;
    std::vector<std::string> outputFolders; // every folder an output lands in, parents first
    std::vector<std::string> problems;      // folders that could not be read, as messages
};

// A document the walk takes: .rtf .txt .doc .docx, letter case ignored.
bool isDocumentName(const std::string &name);

// The documents under `dir` (regular files, symbolic links not followed, `skip` and its
// contents left out), as paths relative to `dir`, in byte order of those paths.
std::vector<std::string> walkTree(const std::string &dir, const std::string &skip, std::vector<std::string> &problems);

// The jobs in order. A file argument's output is OUT/<file name>.rtf; with --recursive a
// folder's documents go to OUT/<path under the folder>.rtf. A name already taken in this
// call gets " (2)", " (3)", ... before ".rtf", so results never overwrite each other.
// Throws std::runtime_error when the list of --files0-from cannot be used.
Plan makePlan(const Options &o);

// With --resume: the output exists and was written no earlier than the document changed.
bool outputIsCurrent(const std::string &file, const std::string &output);

} // namespace rivavez::cli
