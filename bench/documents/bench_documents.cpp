// The documents layer at work: a batch through the controller with the real correction run,
// and Word imports through the converter.
//
//   bench_documents [--dic DIR] [--docs N] [--kb K] [--imports M] [--shared-cache 1]
//
// Writes N plain-text documents of K KB (default 200 of 100 KB; real Russian prose in
// cp1251, CR LF, from tests/fixtures/handbook-ru.cp1251.txt) into a temporary folder, runs
// them as one batch through BatchController with a window-less host (the continuation is
// posted to a queue the benchmark drains, as the event loop would), and prints the time of
// the whole batch and of its parts: loading, the correction runs, saving the results. Then
// imports tests/fixtures/handbook-ru.docx M times (default 3) with a converter each, and M
// times through one converter that stays running (the window's way: the first import
// starts it), and prints the times. The dictionary is DIR, by default "dic" beside the executable
// (built by the "dictionary" target); each run reads it afresh, as each run in the window
// does, unless --shared-cache 1 keeps one cache for the whole batch (shows what the
// dictionary reading costs).
#include "documents/batch.h"
#include "documents/open_document.h"
#include "documents/word_import.h"

#include "dictionary/dictionary.h"
#include "engine/correction_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace rivavez;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class HeadlessWindow : public documents::BatchHost {
public:
    HeadlessWindow(documents::BatchOptions options, std::string dic, bool sharedCache)
        : batch(*this, RunPanes{editor, editor2, richEdit1}, std::move(options)), dic_(std::move(dic)),
          sharedCache_(sharedCache), runHost_(*this)
    {
    }

    TextPane editor, editor2, richEdit1;
    documents::BatchController batch;
    EngineState engine;
    double loadSeconds = 0, runSeconds = 0, saveSeconds = 0;
    int runs = 0;
    int errors = 0;

    void openSourceFile(const std::string &path) override
    {
        const auto t = Clock::now();
        documents::loadSourceFile(editor, path);
        loadSeconds += since(t);
    }
    void showRemainingFiles(int) override {}
    void showRemainingFilesLabel() override {}
    void showCharacterCount() override {}
    void post(std::function<void()> call) override { events_.push_back(std::move(call)); }
    void showSettingsDialog() override {}
    void closeSettingsDialog() override {}
    void startRun() override
    {
        ++runs;
        if (!cache_ || !sharedCache_)
            cache_ = std::make_unique<dictionary::WordFileCache>(dic_);
        const auto t = Clock::now();
        const double saved = saveSeconds;
        CorrectionRun(engine, RunPanes{editor, editor2, richEdit1}, runHost_);
        runSeconds += since(t) - (saveSeconds - saved);
    }
    void drain()
    {
        while (!events_.empty()) {
            auto call = std::move(events_.front());
            events_.pop_front();
            try {
                call();
            } catch (const std::exception &e) {
                ++errors;
                std::fprintf(stderr, "error: %s\n", e.what());
            }
        }
    }

private:
    class RunHostImpl : public documents::BatchRunHost {
    public:
        explicit RunHostImpl(HeadlessWindow &w) : BatchRunHost(&w.batch), w_(w) {}
        RunSettings settings() override { return RunSettings{}; }
        SpellVerdict lookupWord(std::string_view word) override
        {
            const dictionary::Verdict v = w_.cache_->lookup(word);
            return SpellVerdict{v.accepted, v.readFile};
        }
        void saveBatchResult(TextPane &result) override
        {
            const auto t = Clock::now();
            BatchRunHost::saveBatchResult(result);
            w_.saveSeconds += since(t);
        }

    private:
        HeadlessWindow &w_;
    };

    std::string dic_;
    bool sharedCache_;
    std::unique_ptr<dictionary::WordFileCache> cache_;
    std::deque<std::function<void()>> events_;
    RunHostImpl runHost_;
};

} // namespace

int main(int argc, char **argv)
{
    std::string dic = dictionary::defaultFolder();
    int docs = 200, kb = 100, imports = 3;
    bool sharedCache = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--dic")
            dic = std::string(argv[i + 1]) + "/";
        else if (a == "--docs")
            docs = std::atoi(argv[i + 1]);
        else if (a == "--kb")
            kb = std::atoi(argv[i + 1]);
        else if (a == "--imports")
            imports = std::atoi(argv[i + 1]);
        else if (a == "--shared-cache")
            sharedCache = std::atoi(argv[i + 1]) != 0;
    }
    size_t words = 0;
    if (std::filesystem::is_directory(dic))
        words = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dic), {}));
    std::printf("dictionary: %s (%zu files)%s\n", dic.c_str(), words, words < 10 ? "  WARNING: nearly empty" : "");

    char tmpl[] = "/tmp/bench-documents-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    const std::string prose = readFile(std::string(RIVAVEZ_FIXTURES) + "/handbook-ru.cp1251.txt");
    std::vector<std::string> chosen;
    for (int d = 0; d < docs; ++d) {
        std::string text;
        while (text.size() < static_cast<size_t>(kb) * 1024)
            text += prose;
        text.resize(static_cast<size_t>(kb) * 1024);
        const std::string path = root + "/in/" + std::to_string(d) + ".txt";
        std::filesystem::create_directories(root + "/in");
        std::ofstream(path, std::ios::binary) << text;
        chosen.push_back(path);
    }

    documents::BatchOptions options;
    options.outputFolder = root + "/out";
    HeadlessWindow w(options, dic, sharedCache);
    const auto start = Clock::now();
    w.batch.startBatch(chosen);
    w.post([&w] { w.startRun(); });
    w.drain();
    const double total = since(start);
    const size_t outputs = std::filesystem::exists(root + "/out")
                               ? static_cast<size_t>(std::distance(std::filesystem::directory_iterator(root + "/out"), {}))
                               : 0;
    std::printf("batch: %d documents of %d KB%s: %.2f s total, %.1f ms per document\n", docs, kb,
                sharedCache ? " (one dictionary cache)" : "", total, total * 1000 / docs);
    std::printf("  load %.2f s, correction runs %.2f s, saving %.2f s; %d runs, %zu outputs, %d errors\n", w.loadSeconds,
                w.runSeconds, w.saveSeconds, w.runs, outputs, w.errors);

    if (imports > 0) {
        const std::string docx = std::string(RIVAVEZ_FIXTURES) + "/handbook-ru.docx";
        if (!documents::WordInstalled()) {
            std::printf("import: no converter found, skipped\n");
        } else {
            std::vector<double> times;
            int lines = 0;
            for (int i = 0; i < imports; ++i) {
                TextPane source, buffer;
                const auto t = Clock::now();
                documents::ImportWordDocument(docx, buffer, source);
                times.push_back(since(t));
                lines = source.lineCount();
            }
            std::sort(times.begin(), times.end());
            std::printf("import: handbook-ru.docx (%d lines) through %s: min %.2f s, median %.2f s, max %.2f s over %d\n", lines,
                        documents::findConverter().c_str(), times.front(), times[times.size() / 2], times.back(), imports);
            // The window's way: one converter started by the first document and kept running.
            documents::WordConverter converter;
            times.clear();
            for (int i = 0; i < imports; ++i) {
                TextPane source, buffer;
                const auto t = Clock::now();
                documents::ImportWordDocument(docx, buffer, source, converter);
                times.push_back(since(t));
            }
            const double first = times.front();
            std::sort(times.begin() + 1, times.end());
            if (imports > 1)
                std::printf("import through one converter (%d start): first %.2f s, then min %.3f s, median %.3f s, max %.3f s\n",
                            converter.starts(), first, times[1], times[1 + (times.size() - 1) / 2], times.back());
        }
    }
    std::filesystem::remove_all(root);
    return w.errors == 0 ? 0 : 1;
}
