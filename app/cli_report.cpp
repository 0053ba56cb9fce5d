/*
 * Formats a run's results as JSON lines for the report file, writes them with append-mode writes,
 * and draws the progress line on a terminal stream. recordJson writes one line per document and
 * summaryJson the closing line built from the Totals counters. Progress reads those same Totals
 * each time it is shown and throttles its redraws.
 */
#include "cli_report.h"

#include "cli_json.h"

#include "engine/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace rivavez::cli {

namespace {

// Four decimal places, so a value such as 0.12345 is written as 0.1235.
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// Rounds to the nearest second, then writes m:ss below an hour and h:mm:ss from an hour up.
// Example: 3725.4 becomes 3725, which is "1:02:05"; 59.6 becomes 60, which is "1:00".
std::string duration(double seconds)
{
    const long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

} // namespace

std::string recordJson(const Record &r)
{
    // Indexed by the Status value, so this array must keep the enum's order: Ok, Failed, Skipped.
    static const char *const kStatus[] = {"ok", "failed", "skipped"};
    std::string line = "{\"file\":" + jsonString(r.file) +
                       ",\"output\":" + (r.output.empty() ? std::string("null") : jsonString(r.output)) +
                       ",\"status\":\"" + kStatus[r.status] + "\"";
    // Counts appear only for corrected documents, seconds for all but skipped ones, and error only
    // for failures.
    if (r.status == Record::Ok) {
        line += ",\"correction_count\":" + std::to_string(r.corrections);
        line += ",\"char_count\":" + std::to_string(r.characters);
        line += ",\"error_count\":" + std::to_string(r.errorCount);
        line += ",\"distinct_errors\":" + std::to_string(r.distinctErrors);
    }
    if (r.status != Record::Skipped)
        line += ",\"seconds\":" + number(r.seconds);
    if (r.status == Record::Failed)
        line += ",\"error\":" + jsonString(r.error);
    return line + "}\n";
}

std::string summaryJson(const Totals &t, double seconds)
{
    return "{\"summary\":true,\"total\":" + std::to_string(t.total) + ",\"ok\":" + std::to_string(t.ok) +
           ",\"failed\":" + std::to_string(t.failed) + ",\"skipped\":" + std::to_string(t.skipped) +
           ",\"seconds\":" + number(seconds) + "}\n";
}

ReportFile::ReportFile(const std::string &path)
{
    // O_APPEND puts each write at the file's current end, so lines are added after existing
    // content, never over it.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw FileError::cannotCreate(path, errno);
}

ReportFile::~ReportFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Repeats the write until every byte is out, retrying after EINTR. A zero-byte write counts as a
// failure, which keeps the loop from spinning.
void ReportFile::append(const std::string &line)
{
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t w = ::write(fd_, line.data() + done, line.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            throw StreamError(kFailedToSaveStream);
        done += static_cast<size_t>(w);
    }
}

Progress::Progress(FILE *stream, size_t total)
    : stream_(stream), total_(total), enabled_(total > 1 && ::isatty(::fileno(stream)) == 1),
      start_(std::chrono::steady_clock::now()), last_(start_)
{
}

void Progress::show(const Totals &t, bool force)
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most every 200 ms, unless forced or nothing is on screen yet.
    if (!force && drawn_ && now - last_ < std::chrono::milliseconds(200))
        return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const size_t done = t.done();
    // Time left is the remaining count divided by the rate so far. Example: 10 of 100 done after 5
    // s gives 2 docs/s and 90/2 = 45 s, shown as "0:45". Before anything is done it stays "--:--".
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    std::string left = "--:--";
    if (rate > 0)
        left = duration(static_cast<double>(total_ - done) / rate);
    // \r returns to the line's start and \033[K erases it, so each redraw replaces the previous
    // one.
    std::fprintf(stream_, "\r\033[K%zu/%zu done, %zu failed, %.0f docs/s, %s left", done, total_, t.failed, rate,
                 left.c_str());
    std::fflush(stream_);
    drawn_ = true;
}

void Progress::clear()
{
    if (!enabled_ || !drawn_)
        return;
    // Resetting drawn_ makes the next show redraw at once instead of waiting out the 200 ms.
    std::fputs("\r\033[K", stream_);
    drawn_ = false;
}

void Progress::finish(const Totals &t)
{
    if (!enabled_)
        return;
    // Forced, so the final counts appear even if the last redraw was under 200 ms ago.
    show(t, true);
    std::fputs("\n", stream_);
    std::fflush(stream_);
}

} // namespace rivavez::cli
