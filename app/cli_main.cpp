// rivavez-cli: the correction run without a window.
//
//   rivavez-cli [--dic DIR] [--off N,...] [--unwanted TEXT] [--out DIR] [--json] [--jobs N] FILE...
//
// Each file is loaded as the source pane loads it and corrected by the same run the window
// uses. --out writes FILE.rtf (red marks kept) into DIR; --json prints one object per file.
// Exit status: 0 when every file went through, 1 when any failed, 2 for bad usage.
#include "cli_json.h"
#include "documents/open_document.h"

#include "dictionary/dictionary.h"
#include "engine/correction_run.h"
#include "engine/cp1251.h"
#include "engine/errors.h"
#include "engine/file_io.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace rivavez;

namespace {

struct Options {
    std::string dic;
    RunSettings settings;
    std::string outDir;
    bool json = false;
    int jobs = 1;
    std::vector<std::string> files;
};

const char *kUsage =
    "usage: rivavez-cli [--dic DIR] [--off N,...] [--unwanted TEXT] [--out DIR] [--json] [--jobs N] FILE...\n"
    "  --dic DIR       dictionary folder (default: dic beside the program)\n"
    "  --off N,...     switch off passes by their number in the settings dialog (1-6)\n"
    "  --unwanted TEXT characters the first pass removes (default: the dialog's list)\n"
    "  --out DIR       write each result as DIR/<file name>.rtf\n"
    "  --json          print one JSON object per file\n"
    "  --jobs N        correct N files at a time (output keeps the order of the files)\n";

[[noreturn]] void usageError(const std::string &msg)
{
    std::cerr << "rivavez-cli: " << msg << "\n" << kUsage;
    std::exit(2);
}

bool parseOff(const std::string &list, RunSettings &s)
{
    size_t i = 0;
    while (i <= list.size()) {
        size_t j = list.find(',', i);
        if (j == std::string::npos)
            j = list.size();
        const std::string item = list.substr(i, j - i);
        if (item.size() != 1 || item[0] < '1' || item[0] > '6')
            return false;
        switch (item[0]) {
        case '1': s.unwanted = false; break;
        case '2': s.extraSpaces = false; break;
        case '3': s.spacing = false; break;
        case '4': s.smallFixes = false; break;
        case '5': s.softHyphens = false; break;
        case '6': s.spellCheck = false; break;
        }
        i = j + 1;
    }
    return true;
}

Options parseArgs(int argc, char **argv)
{
    Options o;
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc)
                usageError(std::string(name) + " needs a value");
            return argv[++i];
        };
        if (filesOnly || a.empty() || a[0] != '-' || a == "-") {
            o.files.push_back(a);
        } else if (a == "--") {
            filesOnly = true;
        } else if (a == "--dic") {
            o.dic = value("--dic");
        } else if (a == "--off") {
            if (!parseOff(value("--off"), o.settings))
                usageError("--off takes numbers from 1 to 6, separated by commas");
        } else if (a == "--unwanted") {
            const std::string v = value("--unwanted");
            o.settings.unwantedChars = cp1251::isValidUtf8(v) ? cp1251::fromUtf8(v) : v;
        } else if (a == "--out") {
            o.outDir = value("--out");
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--jobs") {
            const std::string v = value("--jobs");
            char *end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 1 || n > 256)
                usageError("--jobs takes a number from 1 to 256");
            o.jobs = static_cast<int>(n);
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            usageError("unknown option " + a);
        }
    }
    if (o.files.empty())
        usageError("no files given");
    if (o.dic.empty())
        o.dic = dictionary::defaultFolder();
    else if (o.dic.back() != '/')
        o.dic += '/';
    return o;
}

class CliHost : public RunHost {
public:
    CliHost(const RunSettings &s, dictionary::WordFileCache &cache) : settings_(s), cache_(cache) {}
    RunSettings settings() override { return settings_; }
    SpellVerdict lookupWord(std::string_view w) override
    {
        const dictionary::Verdict v = cache_.lookup(w);
        return SpellVerdict{v.accepted, v.readFile};
    }
    void lookupWords(const std::vector<std::string> &words, std::vector<char> &accepted) override
    {
        cache_.judgeMany(words, accepted, nullptr);
    }
    void listErrors(const std::vector<std::string> &words) override { errors = words; }

    std::vector<std::string> errors;

private:
    const RunSettings &settings_;
    dictionary::WordFileCache &cache_;
};

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Output names: the file's name with ".rtf" appended; a later file of the same name gets
// " (2)", " (3)", ... so results of one call never overwrite each other.
std::vector<std::string> outputNames(const std::vector<std::string> &files)
{
    std::set<std::string> used;
    std::vector<std::string> names;
    for (const auto &f : files) {
        const std::string base = baseName(f);
        std::string name = base + ".rtf";
        for (int k = 2; used.count(name); ++k)
            name = base + " (" + std::to_string(k) + ").rtf";
        used.insert(name);
        names.push_back(name);
    }
    return names;
}

std::string redSpansJson(const TextPane &pane)
{
    const RichText &d = pane.document();
    std::string out = "[";
    bool first = true;
    if (!d.attrs.empty()) {
        const size_t n = d.text.size();
        size_t i = 0;
        while (i < n) {
            if (d.table[d.attrs[i]].colour != kRed) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && d.table[d.attrs[j]].colour == kRed)
                ++j;
            out += first ? "" : ",";
            out += "[" + std::to_string(i) + "," + std::to_string(j) + "]";
            first = false;
            i = j;
        }
    }
    return out + "]";
}

struct FileResult {
    std::string out; // stdout line(s), when they are kept for later
    std::string err; // stderr line
    bool ok = true;
};

// Where a file's JSON goes: straight to stdout, or kept until the files before it are out.
class Sink {
public:
    explicit Sink(FILE *direct, std::string &kept) : direct_(direct), kept_(kept) {}
    ~Sink() { flush(); }
    std::string &buffer() { return buf_; }
    void put(std::string_view s)
    {
        buf_.append(s);
        if (buf_.size() >= (1u << 16))
            flush();
    }
    void flush()
    {
        if (direct_)
            std::fwrite(buf_.data(), 1, buf_.size(), direct_);
        else
            kept_ += buf_;
        buf_.clear();
    }

private:
    FILE *direct_;
    std::string &kept_;
    std::string buf_;
};

// A JSON string of cp1251 text, converted and escaped piece by piece: a whole book never
// exists twice in memory.
void putJsonCp1251(Sink &sink, std::string_view text)
{
    sink.put("\"");
    constexpr size_t kChunk = 1 << 15;
    for (size_t i = 0; i < text.size(); i += kChunk) {
        const std::string piece = cli::jsonString(cp1251::toUtf8(text.substr(i, kChunk)));
        sink.put(std::string_view(piece).substr(1, piece.size() - 2));
    }
    sink.put("\"");
}

FileResult processFile(const Options &o, const std::string &file, const std::string &outName,
                       dictionary::WordFileCache &cache, FILE *direct)
{
    FileResult r;
    try {
        TextPane result;
        EngineState st;
        CliHost host(o.settings, cache);
        {
            TextPane source, buffer;
            documents::loadDocument(source, file);
            CorrectionRun(st, RunPanes{source, result, buffer}, host);
        }
        if (!o.outDir.empty())
            result.saveToFile(o.outDir + "/" + outName);
        if (o.json) {
            Sink sink(direct, r.out);
            sink.put("{\"file\":" + cli::jsonString(file) + ",\"result\":");
            putJsonCp1251(sink, result.text());
            sink.put(",\"correction_count\":" + std::to_string(st.correctionCount));
            sink.put(",\"char_count\":" + std::to_string(result.length()));
            sink.put(",\"errors\":[");
            for (size_t i = 0; i < host.errors.size(); ++i) {
                if (i)
                    sink.put(",");
                putJsonCp1251(sink, host.errors[i]);
            }
            sink.put("],\"red_spans\":" + redSpansJson(result));
            sink.put(",\"selection\":[" + std::to_string(result.selStart()) + "," + std::to_string(result.selLength()) + "]}\n");
        }
    } catch (const std::exception &e) {
        r.ok = false;
        r.err = std::string("rivavez-cli: ") + e.what() + "\n";
        if (o.json) {
            const std::string line = "{\"file\":" + cli::jsonString(file) + ",\"error\":" + cli::jsonString(e.what()) + "}\n";
            if (direct)
                std::fwrite(line.data(), 1, line.size(), direct);
            else
                r.out = line;
        }
    }
    return r;
}

} // namespace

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
            // One file at a time writes straight to stdout; several keep their output in order.
            FileResult r = processFile(o, o.files[i], names[i], cache, threads == 1 ? stdout : nullptr);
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
    // Output that did not reach its place (a full disk, a closed pipe) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int err = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "rivavez-cli: cannot write the output: %s\n", std::strerror(err));
        return 1;
    }
    return allOk ? 0 : 1;
}
