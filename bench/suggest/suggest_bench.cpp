// suggest_bench: opens the suggester of a dictionary folder, then suggests for every
// misspelling of the given sets ("misspelling<TAB>correct" lines, UTF-8) and prints, per set,
// top-1 and top-5 (letter case and ё/е ignored), the median, 95th percentile and worst time
// per word, and at the end the time to open the index and the peak memory.
//
//   suggest_bench DIC_FOLDER FREQUENCY_FILE SET.tsv...
#include "dictionary/suggester.h"
#include "engine/cp1251.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

using namespace rivavez;
using Clock = std::chrono::steady_clock;

namespace {

std::string normal(std::string_view w)
{
    std::string s = cp1251::lower(w);
    std::replace(s.begin(), s.end(), '\xB8', '\xE5'); // ё -> е
    return s;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of this thread: on a machine shared with other work, wall time also counts the
// time the thread waited for a core.
double cpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: suggest_bench DIC_FOLDER FREQUENCY_FILE SET.tsv...\n");
        return 2;
    }
    std::string dic = argv[1];
    if (dic.back() != '/')
        dic += '/';
    const auto t0 = Clock::now();
    const auto suggester = dictionary::Suggester::open(dic, argv[2]);
    const double openMs = ms(Clock::now() - t0);
    for (int a = 3; a < argc; ++a) {
        std::ifstream in(argv[a]);
        std::string line;
        std::vector<double> times, cpu;
        size_t total = 0, top1 = 0, top5 = 0;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string typed = cp1251::fromUtf8(line.substr(0, tab));
            const std::string want = normal(cp1251::fromUtf8(line.substr(tab + 1)));
            const auto s0 = Clock::now();
            const double c0 = cpuMs();
            const auto got = suggester->suggest(typed, 5);
            cpu.push_back(cpuMs() - c0);
            times.push_back(ms(Clock::now() - s0));
            ++total;
            for (size_t k = 0; k < got.size(); ++k)
                if (normal(got[k]) == want) {
                    top1 += k == 0;
                    ++top5;
                    break;
                }
        }
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        const auto at = [](const std::vector<double> &v, double q) {
            return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
        };
        std::printf("%-24s %5zu words  top-1 %5.1f %%  top-5 %5.1f %%  wall: median %.2f ms, p95 %.2f ms, max %.2f ms"
                    "  cpu: median %.2f ms, p95 %.2f ms\n",
                    argv[a], total, total ? 100.0 * top1 / total : 0.0, total ? 100.0 * top5 / total : 0.0,
                    at(times, 0.5), at(times, 0.95), at(times, 1.0), at(cpu, 0.5), at(cpu, 0.95));
    }
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("open %.1f ms, peak memory %.0f MB\n", openMs, ru.ru_maxrss / 1024.0);
    return 0;
}
