// rivavez-cli: the correction run without a window.
//
//   rivavez-cli [OPTIONS] FILE...            (rivavez-cli --help tells them all)
//   rivavez-cli [OPTIONS] --recursive --out OUT DIR... [--resume] [--report FILE]
//   rivavez-cli [OPTIONS] -
//
// Each file is loaded as the source pane loads it and corrected by the same run the window
// uses. Exit status: 0 when every file went through, 1 when any failed, 2 for bad usage.
//
// The parts: cli_options (the command line), cli_walk (which documents, which outputs),
// cli_work (one document, and putting outputs in place), cli_report (the report file and the
// progress line), and here the pool of workers that keeps the output in order.
#include "cli_options.h"
#include "cli_report.h"
#include "cli_suggest.h"
#include "cli_walk.h"
#include "cli_work.h"

#include "dictionary/word_folders.h"

#include "engine/file_io.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace rivavez;
using namespace rivavez::cli;

namespace {

// Creates `path` and its missing parents.
bool makeFolders(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return isDirectory(path);
}

// Output folders exist before the first document and hold no temporary file a killed run
// left behind.
bool prepareOutputFolders(const Plan &plan)
{
    for (const std::string &folder : plan.outputFolders) {
        if (!makeFolders(folder)) {
            std::cerr << "rivavez-cli: cannot create the output folder \"" << folder << "\": " << std::strerror(errno) << "\n";
            return false;
        }
        removeAbandonedTemporaries(folder);
    }
    return true;
}

// --find0: the walk as a NUL-ended list, what --files0-from takes back.
int printWalk(const Options &o)
{
    std::vector<std::string> problems;
    for (const std::string &rel : walkTree(o.files[0], o.outDir, problems))
        std::cout << rel << '\0';
    for (const std::string &p : problems)
        std::cerr << "rivavez-cli: " << p << "\n";
    return problems.empty() ? 0 : 1;
}

// Runs the jobs on `o.jobs` workers. The main thread prints each file's lines in the order
// of the jobs as soon as they are ready, and keeps the progress line.
Totals runJobs(const Options &o, const Plan &plan, ReportFile *report)
{
    const auto &jobs = plan.jobs;
    const size_t count = jobs.size();
    std::vector<FileResult> results(count);
    std::vector<bool> ready(count, false);
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<size_t> nextIndex{0};
    Totals totals;
    totals.total = count;

    const int threads = static_cast<int>(std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(o.jobs), count)));
    // One worker writes JSON straight to stdout (a book's JSON is never held whole);
    // several keep theirs so the files come out in order.
    FILE *direct = threads == 1 && o.json ? stdout : nullptr;
    auto deliver = [&](std::vector<std::pair<size_t, FileResult>> done) {
        std::lock_guard<std::mutex> lock(mu);
        for (auto &[i, r] : done) {
            totals.add(r.record.status);
            results[i] = std::move(r);
            ready[i] = true;
        }
        cv.notify_all();
    };
    auto worker = [&] {
        // One file streams the word files once; several keep them for the next file.
        dictionary::Dictionary cache(o.wordFolders(),
                                     count > 1 ? dictionary::WordFileCache::KeepFiles
                                               : dictionary::WordFileCache::Streaming);
        cache.setChangeCheckInterval(1.0);
        // Started by the worker's first Word document and kept for the next ones.
        documents::WordConverter converter;
        OutputBatch batch(report);
        for (;;) {
            const size_t i = nextIndex.fetch_add(1);
            if (i >= count)
                break;
            if (batch.add(i, processFile(o, jobs[i], cache, converter, direct)))
                deliver(batch.flush());
        }
        deliver(batch.flush());
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(worker);

    Progress progress(stderr, count);
    for (size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> lock(mu);
        while (!cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return ready[i]; }))
            progress.show(totals);
        FileResult r = std::move(results[i]);
        const Totals now = totals;
        lock.unlock();
        if (!r.out.empty() || !r.ok())
            progress.clear();
        std::fwrite(r.out.data(), 1, r.out.size(), stdout);
        std::fflush(stdout);
        if (!r.ok())
            std::fwrite(r.err.data(), 1, r.err.size(), stderr);
        progress.show(now);
    }
    for (auto &t : pool)
        t.join();
    progress.finish(totals);
    return totals;
}

// Output that did not reach its place (a full disk, a closed pipe) is a failure.
int finishOutput(int status)
{
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
        const int err = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "rivavez-cli: cannot write the output: %s\n", std::strerror(err));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Text buffers of a book are large and short-lived: give them back to the system as soon
    // as they are freed instead of letting the heap keep the high-water mark.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    Options o = parseArgs(argc, argv);
    if (!o.wordsFile.empty())
        return runWords(o, stdout);
    // Opened only when asked for: a run without --suggest or --triage reads no index.
    if ((o.suggest || o.triage) && o.json) {
        try {
            o.suggester = openSuggester(o);
        } catch (const std::exception &e) {
            std::cerr << "rivavez-cli: " << e.what() << "\n";
            return 1;
        }
    }
    if (o.filter())
        return finishOutput(runFilter(o));
    if (o.find0)
        return finishOutput(printWalk(o));
    const auto start = std::chrono::steady_clock::now();
    Plan plan;
    std::unique_ptr<ReportFile> report;
    try {
        plan = makePlan(o);
        if (!o.report.empty())
            report = std::make_unique<ReportFile>(o.report);
    } catch (const std::exception &e) {
        std::cerr << "rivavez-cli: " << e.what() << "\n";
        return 2;
    }
    for (const std::string &p : plan.problems)
        std::cerr << "rivavez-cli: " << p << "\n";
    if (!prepareOutputFolders(plan))
        return 2;
    const Totals totals = runJobs(o, plan, report.get());
    if (report) {
        try {
            report->append(summaryJson(totals, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
        } catch (const std::exception &e) {
            std::cerr << "rivavez-cli: " << o.report << ": " << e.what() << "\n";
            return 1;
        }
    }
    return finishOutput(totals.failed == 0 && plan.problems.empty() ? 0 : 1);
}
