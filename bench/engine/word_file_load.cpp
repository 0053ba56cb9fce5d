// Times loading word files the way the kept cache loads them, with hostile line structure.
//
//   word_file_load WORDFILE
//
// WORDFILE is a real word file (for example build-rel/bin/dic/по.txt). Loaded as it is, with
// every line end doubled to CR CR LF, with 100,000 blank lines, with 60 MB of line breaks,
// and as 200 copies of itself; prints the seconds of each load and a check look-up.
#include "dictionary/dictionary.h"
#include "engine/file_io.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace rivavez;
using Clock = std::chrono::steady_clock;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: word_file_load WORDFILE\n");
        return 2;
    }
    const std::string file = readWholeFile(argv[1]);
    const std::string first = file.substr(0, file.find('\r'));
    std::string doubled;
    for (char c : file) {
        if (c == '\r')
            doubled += '\r';
        doubled += c;
    }
    std::string copies;
    for (int i = 0; i < 200 && copies.size() + file.size() < (60u << 20); ++i)
        copies += file;
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"as it is", file},
        {"CR CR LF line ends", doubled},
        {"100,000 blank lines", file + std::string(100000, '\n')},
        {"60 MB of line breaks", std::string(60u << 20, '\n')},
        {"copies of itself", copies},
    };
    for (const auto &c : cases) {
        const auto t0 = Clock::now();
        const auto set = dictionary::FoldedWordSet::fromBytes(c.bytes);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%-22s %6.1f MB  %8.3f s  %9zu lines  first word found: %s\n", c.name,
                    static_cast<double>(c.bytes.size()) / (1 << 20), s, set.size(),
                    set.contains(first) ? "yes" : "no");
        std::fflush(stdout);
    }
    return 0;
}
