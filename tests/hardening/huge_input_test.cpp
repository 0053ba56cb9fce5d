// A 100 MB text goes through the whole program path (load, every cleanup pass, the spell
// check against a small dictionary on disk, save) within 1 GB of memory. The work runs in
// a child process, so its peak resident set is its own.
#include "support.h"

#include "dictionary/dictionary.h"
#include "engine/correction_run.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

using namespace rivavez;
using namespace rivavez::hardening;

namespace {

// Builds a 100 MB faulty text and a four-file dictionary folder, then the child loads, corrects
// and saves it and reports each figure as a "name value" line; the parent parses those lines,
// checks the counts and the child's peak resident set, and records the peak. kMemoryLimitKb is 1
// GB in kilobytes, 1,048,576.
constexpr size_t kTextBytes = size_t{100} << 20;
constexpr long kMemoryLimitKb = 1024 * 1024;

// Real Russian prose, repeated with the faults the passes fix worked in, and numbered
// words so that the spell check meets many distinct unknown words too.
void writeHugeText(const std::string &path)
{
    const std::string prose = readFile(std::string(RIVAVEZ_FIXTURES) + "/handbook-ru.cp1251.txt");
    const std::string faults[] = {cp("Слово ,слово"), "  ", "1, 5", "\xAD", "\xAC", cp("сайт www . site . ru"), cp("конец.Начало"), "(  )"};
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    size_t written = 0;
    // The size is checked only between lines, so the file can pass kTextBytes by at most one line.
    for (int round = 0; written < kTextBytes; ++round) {
        size_t line = 0;
        for (size_t pos = 0; pos < prose.size() && written < kTextBytes; ++line) {
            size_t end = prose.find("\r\n", pos);
            // A line keeps its "\r\n"; a last line without one runs to the end of the prose.
            end = end == std::string::npos ? prose.size() : end + 2;
            std::string chunk = prose.substr(pos, end - pos);
            pos = end;
            chunk.insert(0, faults[(round + line) % 8] + " ");
            // Every tenth line gets a numbered word, round * 1000 + line; these stay distinct
            // while a round has fewer than 1000 lines, so the spell check keeps meeting new
            // unknown words.
            if (line % 10 == 0)
                chunk.insert(0, cp("слово") + std::to_string(round * 1000 + static_cast<int>(line)) + " ");
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            written += chunk.size();
        }
    }
    std::fclose(f);
}

// Answers the run's lookups from the on-disk cache and keeps only the size of the last error list
// it is given.
struct Host : RunHost {
    dictionary::WordFileCache cache;
    size_t errors = 0;
    explicit Host(const std::string &folder) : cache(folder) {}
    RunSettings settings() override { return {}; }
    SpellVerdict lookupWord(std::string_view w) override
    {
        const auto v = cache.lookup(w);
        return {v.accepted, v.readFile};
    }
    void lookupWords(const std::vector<std::string> &w, std::vector<char> &a) override { cache.judgeMany(w, a, nullptr); }
    void listErrors(const std::vector<std::string> &w) override { errors = w.size(); }
};

} // namespace

TEST(HugeInput, HundredMegabytesLoadCorrectAndSaveWithinOneGigabyte)
{
    ScratchDir dir("huge-text");
    const std::string input = dir.path() + "huge.txt";
    const std::string output = dir.path() + "huge.rtf";
    const std::string dic = dir.path() + "dic/";
    ::mkdir(dic.c_str(), 0755);
    // A small dictionary: some of the commonest words, the rest is unknown.
    writeFile(dic + "сл.txt", cp("слово\r\nслова\r\n"));
    writeFile(dic + "не.txt", cp("не\r\n"));
    writeFile(dic + "пр.txt", cp("при\r\nпрограмма\r\nпрограммы\r\n"));
    writeFile(dic + "эт.txt", cp("это\r\nэтот\r\n"));
    writeHugeText(input);

    const ChildResult r = runInChild([&](std::string &report) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        TextPane source, result, buffer;
        source.loadFromFile(input);
        // peakRssKb is a high-water mark, so each figure taken here covers everything done up to
        // that point.
        const long loadPeak = peakRssKb();
        const auto t1 = Clock::now();
        Host host(dic);
        EngineState st;
        CorrectionRun(st, RunPanes{source, result, buffer}, host);
        const long runPeak = peakRssKb();
        const auto t2 = Clock::now();
        result.saveToFile(output);
        const auto t3 = Clock::now();
        const long peak = peakRssKb();
        auto ms = [](auto d) { return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
        report = "peak_rss_kb " + std::to_string(peak) + "\nafter_load_kb " + std::to_string(loadPeak) +
                 "\nafter_run_kb " + std::to_string(runPeak) + "\nchars " + std::to_string(result.length()) + "\ncorrections " +
                 std::to_string(st.correctionCount) + "\nerrors " + std::to_string(host.errors) + "\nload_ms " + ms(t1 - t0) +
                 "\nrun_ms " + ms(t2 - t1) + "\nsave_ms " + ms(t3 - t2) + "\n";
        // After the measurement: the saved file holds the result.
        source.clear();
        // The buffer pane is reused to read the saved RTF back; a mismatch makes the child exit
        // with 1, which fails the assertion below.
        buffer.loadFromFile(output);
        if (buffer.text() != result.text()) {
            report += "the saved file does not read back as the result\n";
            return 1;
        }
        return 0;
    });
    std::printf("%s", r.output.c_str());
    ASSERT_EQ(r.exitCode, 0) << r.output << (r.signal ? " killed by signal " + std::to_string(r.signal) : "");
    // Reads the number after "name "; for "chars 104857600\n", stol stops at the newline.
    auto figure = [&](const char *name) { return std::stol(r.output.substr(r.output.find(name) + std::strlen(name) + 1)); };
    // More than 90% of 104,857,600, that is 94,371,840 characters, must survive the cleanup
    // passes.
    EXPECT_GT(figure("chars"), static_cast<long>(kTextBytes) * 9 / 10);
    EXPECT_GT(figure("corrections"), 1'000'000);
    EXPECT_GT(figure("errors"), 100'000);
    // Under AddressSanitizer the resident set includes the sanitizer's own memory, so the bound
    // would not measure the program.
    if (kUnderAddressSanitizer)
        std::printf("built with AddressSanitizer: the memory bound is not checked\n");
    else
        EXPECT_LT(r.peakRssKb, kMemoryLimitKb) << "peak resident set of the whole load, run and save";
    // The peak is in kilobytes, so values up to the 1 GB limit fit in an int.
    RecordProperty("peak_rss_kb", static_cast<int>(r.peakRssKb));
}
