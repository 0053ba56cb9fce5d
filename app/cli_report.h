// What a run tells about its documents: the --report file and the progress line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace rivavez::cli {

struct Record {
    enum Status { Ok, Failed, Skipped };
    Status status = Ok;
    std::string file;
    std::string output;
    int64_t corrections = 0;
    int64_t characters = 0;
    int64_t errorCount = 0;     // unknown words as they occur
    int64_t distinctErrors = 0; // different unknown words
    double seconds = 0;
    std::string error; // the failure's message
};

// One JSON line: file, output (null without --out), status ok|failed|skipped, then for a
// document that was corrected correction_count, char_count, error_count, distinct_errors,
// seconds, and error for one that failed.
std::string recordJson(const Record &r);

struct Totals {
    size_t total = 0, ok = 0, failed = 0, skipped = 0;
    void add(Record::Status s) { ++(s == Record::Ok ? ok : s == Record::Failed ? failed : skipped); }
    size_t done() const { return ok + failed + skipped; }
};
std::string summaryJson(const Totals &t, double seconds);

// The --report file, opened for appending: each line goes out in one write, so lines of
// several workers (or several processes sharing the file) never mix.
class ReportFile {
public:
    explicit ReportFile(const std::string &path); // throws FileError::cannotCreate
    ~ReportFile();
    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;
    void append(const std::string &line); // throws StreamError when the write fails

private:
    int fd_ = -1;
};

// "done/total, failed, documents per second, time left" on one line of stderr, redrawn in
// place; only when stderr is a terminal and there is more than one document.
class Progress {
public:
    Progress(FILE *stream, size_t total);
    bool enabled() const { return enabled_; }
    // Redraws at most a few times a second, or now when `force`.
    void show(const Totals &t, bool force = false);
    // Clears the line so other output can be written, and lets the next show redraw it.
    void clear();
    // Leaves the last state on its own line.
    void finish(const Totals &t);

private:
    FILE *stream_;
    size_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

} // namespace rivavez::cli
