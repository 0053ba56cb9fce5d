// rivavez-cli: the correction run without a window.
//
//   rivavez-cli [--dic DIR] [--off N,...] [--unwanted TEXT] [--out DIR] [--json] [--jobs N] FILE...
//
// Each file is loaded as the source pane loads it and corrected by the same run the window
// uses. --out writes FILE.rtf (red marks kept) into DIR; --json prints one object per file.
// Exit status: 0 when every file went through, 1 when any failed, 2 for bad usage.
//
// The parts: cli_options (the command line), cli_walk (which documents, which outputs),
// cli_work (one document), and here the pool of workers that keeps the output in order.
#include "cli_options.h"
#include "cli_walk.h"
#include "cli_work.h"

#include "engine/file_io.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace rivavez;
using namespace rivavez::cli;

int main(int argc, char **argv)
{
    // Text buffers of a book are large and short-lived: give them back to the system as soon
    // as they are freed instead of letting the heap keep the high-water mark.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const Options o = parseArgs(argc, argv);
    if (!o.outDir.empty() && !isDirectory(o.outDir)) {
        if (::mkdir(o.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::cerr << "rivavez-cli: cannot create the output folder \"" << o.outDir << "\": " << std::strerror(errno) << "\n";
            return 2;
        }
    }
    const std::vector<std::string> names = outputNames(o.files);
    const size_t count = o.files.size();
    std::vector<FileResult> results(count);
    std::vector<bool> ready(count, false);
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<size_t> nextIndex{0};

    const int threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(o.jobs), count));
    auto worker = [&] {
        // One file streams the word files once; several keep them for the next file.
        dictionary::WordFileCache cache(o.dic, count > 1 ? dictionary::WordFileCache::KeepFiles
                                                         : dictionary::WordFileCache::Streaming);
        for (;;) {
            const size_t i = nextIndex.fetch_add(1);
            if (i >= count)
                break;
            const std::string output = o.outDir.empty() ? std::string() : o.outDir + "/" + names[i];
            // One file at a time writes straight to stdout; several keep their output in order.
            FileResult r = processFile(o, o.files[i], output, cache, threads == 1 ? stdout : nullptr);
            std::lock_guard<std::mutex> lock(mu);
            results[i] = std::move(r);
            ready[i] = true;
            cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);

    bool allOk = true;
    if (threads == 1) {
        worker();
    }
    // Print in the order the files were given, as soon as each is ready.
    for (size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> lock(mu);
        if (threads > 1)
            cv.wait(lock, [&] { return ready[i]; });
        FileResult r = std::move(results[i]);
        lock.unlock();
        std::fwrite(r.out.data(), 1, r.out.size(), stdout);
        std::fflush(stdout);
        if (!r.ok) {
            allOk = false;
            std::fwrite(r.err.data(), 1, r.err.size(), stderr);
        }
    }
    for (auto &t : pool)
        t.join();
    return allOk ? 0 : 1;
}
