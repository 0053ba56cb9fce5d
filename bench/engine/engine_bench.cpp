// Times each phase of one correction run over a text file, with a dictionary folder.
//
//   engine_bench TEXT DICFOLDER
//
// Prints the seconds of loading, the copy, every cleanup pass, the spell check (with the
// dictionary loading it causes) and the peak memory of the process.
#include "dictionary/dictionary.h"
#include "engine/passes.h"
#include "engine/spell_check.h"
#include "engine/text_pane.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

using namespace rivavez;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

long peakKb()
{
    // On Linux ru_maxrss is the peak resident size in kilobytes, matching the KB label.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    // Any other argument count prints the usage and exits with 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: engine_bench TEXT DICFOLDER\n");
        return 2;
    }
    std::string folder = argv[2];
    // The folder always ends in a slash before it reaches WordFileCache.
    if (folder.back() != '/')
        folder += '/';

    auto t = Clock::now();
    TextPane source, result;
    source.loadFromFile(argv[1]);
    std::printf("load          %8.3f s  (%zu bytes)\n", since(t), source.text().size());

    t = Clock::now();
    // The passes and the spell check work on this copy; source stays as loaded.
    result.linesAdd(source.text());
    std::printf("copy          %8.3f s\n", since(t));

    // One EngineState carries the correction count through every pass and the spell check.
    EngineState st;
    struct Phase {
        const char *name;
        void (*run)(EngineState &, TextPane &);
    } phases[] = {
        {"unwanted", [](EngineState &s, TextPane &p) { UnwantedCharactersPass(s, p, kDefaultUnwanted); }},
        {"spacing", SpacingPass},
        {"small fixes", SmallFixesPass},
        {"extra spaces", ExtraSpacesPass},
        {"soft hyphens", SoftHyphenPass},
    };
    double cleanup = 0;
    // The passes run in array order on the same pane, so each one times its work on the text the
    // earlier passes left.
    for (const auto &ph : phases) {
        t = Clock::now();
        ph.run(st, result);
        const double s = since(t);
        cleanup += s;
        std::printf("%-13s %8.3f s\n", ph.name, s);
    }
    std::printf("cleanup total %8.3f s  (%d corrections)\n", cleanup, st.correctionCount);

    dictionary::WordFileCache cache(folder);
    double lookups = 0;
    size_t errors = 0;
    SpellCheckIo io;
    // Only the time inside these callbacks counts as look-ups, and that time includes the
    // dictionary files the cache reads on demand.
    io.lookup = [&](std::string_view w) {
        const auto t0 = Clock::now();
        const auto v = cache.lookup(w);
        lookups += since(t0);
        return SpellVerdict{v.accepted, v.readFile};
    };
    io.lookupMany = [&](const std::vector<std::string> &w, std::vector<char> &a) {
        const auto t0 = Clock::now();
        cache.judgeMany(w, a, nullptr);
        lookups += since(t0);
    };
    // Only the number of unknown words is kept.
    io.listErrors = [&](const std::vector<std::string> &l) { errors = l.size(); };
    t = Clock::now();
    SpellCheckPass(st, result, io);
    const double spell = since(t);
    std::printf("spell check   %8.3f s  (of which dictionary loading and look-ups %.3f s; %zu error words)\n", spell,
                lookups, errors);
    std::printf("peak memory   %8ld KB\n", peakKb());
    return 0;
}
