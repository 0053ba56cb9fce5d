// The work on one document: load, correct, stage the output, describe.
#pragma once

#include "cli_options.h"
#include "cli_report.h"
#include "cli_walk.h"

#include "dictionary/word_folders.h"
#include "documents/word_import.h"
#include "engine/file_io.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace rivavez::cli {

struct FileResult {
    std::string out; // stdout line(s), when they are kept for later
    std::string err; // stderr line
    Record record;
    std::unique_ptr<StagedFile> staged; // the output, written but not yet in place
    bool ok() const { return record.status != Record::Failed; }
};

// Corrects the job's document and stages its output (see OutputBatch). Describes it as the
// options ask: a JSON line, the unknown words, or a readable line. With `direct` set the
// JSON goes straight to that stream; otherwise it is kept in the result so the caller can
// print the files in order. With --resume a document whose output is current is skipped.
FileResult processFile(const Options &o, const Job &job, dictionary::Dictionary &cache,
                       documents::WordConverter &converter, FILE *direct);

// Outputs are put in place in groups: the staged files of a group are synced one after the
// other (far cheaper than a sync per file and a folder sync between them), then their
// report lines are appended, then they are renamed into place and their folders synced. A
// report line therefore never names an output that a crash could leave half-written, and
// an output in place always has its line: a run killed at any moment and resumed reports
// every document.
class OutputBatch {
public:
    explicit OutputBatch(ReportFile *report) : report_(report) {}
    // True when the caller should flush before adding more.
    bool add(size_t index, FileResult r);
    // Puts the group in place; returns the results, failures of this step included.
    std::vector<std::pair<size_t, FileResult>> flush();

private:
    void fail(FileResult &r, const std::exception &e);
    ReportFile *report_;
    std::vector<std::pair<size_t, FileResult>> group_;
    std::chrono::steady_clock::time_point first_;
};

// rivavez-cli -: one document from stdin, the corrected text to stdout in its own encoding.
// Returns the exit status.
int runFilter(const Options &o);

} // namespace rivavez::cli
