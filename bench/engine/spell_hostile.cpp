// Times whole correction runs over generated hostile texts and the longest stretch in which
// the run let no events through.
//
//   spell_hostile DICFOLDER [MEGABYTES] [NAME...]
//
// Each text is MEGABYTES (default 4) of cp1251: a numbered list (а-0 а-1 ...), one long
// line of random letters and marks, the same line with spaces, many distinct random words,
// one word repeated, and words that are growing prefixes of each other. Prints the seconds
// of the run, the longest gap between two event calls and a digest of everything the run
// computed (result text, error list, red spans, selection), so two builds can be compared.
#include "dictionary/dictionary.h"
#include "engine/correction_run.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace rivavez;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Cyrillic lower and upper case letters of cp1251.
char letter(std::mt19937 &rng)
{
    return static_cast<char>(0xC0 + rng() % 64);
}

std::string numberedList(size_t size)
{
    std::string s;
    for (int i = 0; s.size() < size; ++i)
        s += "\xE0-" + std::to_string(i) + ' ';
    return s;
}

std::string randomLine(size_t size, bool spaces)
{
    // The first kind: four letters, few spaces and only marks the spacing pass leaves alone, so
    // many different words share their first run of letters.
    static const char joined[] = "-\x97\xAB\xBB'\xB9%";
    static const char all[] = ".,:;!?-\x97\xAB\xBB()\"'\xB9%";
    const char *marks = spaces ? all : joined;
    const size_t count = std::strlen(marks);
    std::mt19937 rng(7);
    std::string s;
    s.reserve(size);
    while (s.size() < size) {
        const unsigned r = rng() % 100;
        if (r < 70)
            s += spaces ? letter(rng) : static_cast<char>(0xE0 + rng() % 4);
        else if (r < 85 && (spaces || r < 75))
            s += ' ';
        else
            s += marks[rng() % count];
    }
    return s;
}

std::string distinctWords(size_t size)
{
    std::mt19937 rng(11);
    std::string s;
    while (s.size() < size) {
        const int len = 3 + static_cast<int>(rng() % 10);
        for (int k = 0; k < len; ++k)
            s += letter(rng);
        s += (rng() % 12 == 0) ? "\r\n" : " ";
    }
    return s;
}

std::string oneWord(size_t size)
{
    std::string s;
    while (s.size() < size)
        s += "\xF4\xFB\xE2\xE0\xEF\xF0\xEE ";
    return s;
}

// а—а, а—а—а, ... then the longest again and again: every place holds many error words.
std::string prefixChain(size_t size)
{
    std::string s, w = "\xE0";
    while (s.size() < size / 2) {
        w += "\x97\xE0";
        s += w + ' ';
    }
    while (s.size() < size)
        s += w + ' ';
    return s;
}

class Host : public RunHost {
public:
    explicit Host(const std::string &folder) : cache_(folder) {}
    RunSettings settings() override { return {}; }
    SpellVerdict lookupWord(std::string_view w) override
    {
        const auto v = cache_.lookup(w);
        return {v.accepted, v.readFile};
    }
    void lookupWords(const std::vector<std::string> &w, std::vector<char> &a) override
    {
        cache_.judgeMany(w, a, [this] { processEvents(); });
    }
    void processEvents() override
    {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
    }
    void listErrors(const std::vector<std::string> &w) override { errors = w; }
    void start() { last = Clock::now(); }
    void finish() { processEvents(); }

    double longest = 0;
    std::vector<std::string> errors;

private:
    dictionary::WordFileCache cache_;
    Clock::time_point last;
};

uint64_t digest(uint64_t h, std::string_view s)
{
    for (unsigned char c : s)
        h = (h ^ c) * 0x100000001B3ull;
    return (h ^ 0xFF) * 0x100000001B3ull;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: spell_hostile DICFOLDER [MEGABYTES] [NAME...]\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    const double mb = argc > 2 ? std::atof(argv[2]) : 4.0;
    const size_t size = static_cast<size_t>(mb * 1024 * 1024);
    struct Text {
        const char *name;
        std::string (*make)(size_t);
    } texts[] = {
        {"numbered", numberedList},
        {"line", [](size_t n) { return randomLine(n, false); }},
        {"spaced-line", [](size_t n) { return randomLine(n, true); }},
        {"distinct", distinctWords},
        {"repeated", oneWord},
        {"prefixes", prefixChain},
    };
    for (const Text &tx : texts) {
        if (argc > 3) {
            bool wanted = false;
            for (int i = 3; i < argc; ++i)
                wanted = wanted || std::strcmp(argv[i], tx.name) == 0;
            if (!wanted)
                continue;
        }
        TextPane source, result, buffer;
        source.linesAdd(tx.make(size));
        Host host(folder);
        EngineState st;
        host.start();
        const auto t0 = Clock::now();
        CorrectionRun(st, RunPanes{source, result, buffer}, host);
        const double secs = since(t0);
        host.finish();
        uint64_t h = digest(0xCBF29CE484222325ull, result.text());
        for (const std::string &e : host.errors)
            h = digest(h, e);
        const auto &d = result.document();
        std::string marks;
        for (size_t i = 0; i < d.attrs.size(); ++i)
            marks += d.table[d.attrs[i]].colour == kRed ? 'r' : '.';
        h = digest(h, marks);
        h = digest(h, std::to_string(result.selStart()) + ',' + std::to_string(result.selLength()));
        std::printf("%-12s %5.1f MB  run %8.3f s  longest without events %7.3f s  errors %8zu  digest %016llx\n",
                    tx.name, static_cast<double>(source.text().size()) / (1024 * 1024), secs, host.longest,
                    host.errors.size(), static_cast<unsigned long long>(h));
        std::fflush(stdout);
    }
    return 0;
}
