// rivavez-make-dic: builds the dictionary folder from hunspell's Russian dictionary.
//
//   rivavez-make-dic --out DIR --aff ru_RU.aff --dic ru_RU.dic [--unmunch PROGRAM]
//                    [--copyright FILE] [--if-missing warn] [--list-hyphenated FILE]
//   rivavez-make-dic --out DIR --forms FILE [--copyright FILE] [--list-hyphenated FILE]
//
// With --aff/--dic the forms come from unmunch run on cp1251 copies of the two files; with
// --forms from a ready list (cp1251, one word per line). Missing word files are written,
// existing ones are never touched, and a stamp makes a second run with the same inputs do
// nothing. --if-missing warn turns absent sources or an absent unmunch into a warning and
// an empty folder, so a build on a machine without hunspell-ru still succeeds.
#include "dicgen.h"
#include "hyphenated.h"

#include "engine/cp1251.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;
using namespace rivavez;

namespace {

// Filled by parse; an empty string means the option was not given. unmunch defaults to the bare
// name, which onPath looks up in PATH.
struct Options {
    std::string out, aff, dic, forms, unmunch = "unmunch", copyright, listHyphenated;
    bool warnIfMissing = false;
};

// Exits with status 2 straight away, so argument errors never reach main's catch, which returns 1.
[[noreturn]] void usage(const char *why)
{
    std::fprintf(stderr,
                 "rivavez-make-dic: %s\n"
                 "usage: rivavez-make-dic --out DIR (--aff FILE --dic FILE [--unmunch PROGRAM] | --forms FILE)\n"
                 "                        [--copyright FILE] [--if-missing warn] [--list-hyphenated FILE]\n",
                 why);
    std::exit(2);
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so the loop does not read it as an option;
        // with none left, usage exits.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("missing value after " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--out") o.out = value();
        else if (arg == "--aff") o.aff = value();
        else if (arg == "--dic") o.dic = value();
        else if (arg == "--forms") o.forms = value();
        else if (arg == "--unmunch") o.unmunch = value();
        else if (arg == "--copyright") o.copyright = value();
        else if (arg == "--list-hyphenated") o.listHyphenated = value();
        else if (arg == "--if-missing") {
            // "warn" is the only accepted value; any other value stops with the usage text.
            if (value() != "warn")
                usage("--if-missing takes only \"warn\"");
            o.warnIfMissing = true;
        } else usage(("unknown argument " + arg).c_str());
    }
    if (o.out.empty())
        usage("--out is required");
    // Stops when neither source is complete (true == true) or when --forms comes with both --aff
    // and --dic (false == false). --forms with only one of the pair passes, and then the forms
    // list is used.
    if (o.forms.empty() == (o.aff.empty() || o.dic.empty()))
        usage("give either --aff and --dic, or --forms");
    return o;
}

bool onPath(const std::string &program)
{
    // A name with a slash is tested as a path for execute permission, not searched for in PATH.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    const char *path = std::getenv("PATH");
    // An unset PATH falls back to "/usr/bin:/bin".
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Using <= lets a trailing colon yield a final empty entry: for "/usr/bin:" the second pass
    // has start 9 equal to size, takes end 9, and tests "." for the empty entry.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string readAll(const std::string &path)
{
    // Binary mode keeps the cp1251 bytes exactly as stored; a file that cannot be opened throws
    // with the system's reason.
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw dicgen::GenerationError("cannot read \"" + path + "\": " + std::strerror(errno));
    std::string out;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

void writeAll(const std::string &path, const std::string &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    // Fails on an open error, on a short write, or on a close error, because buffered bytes are
    // flushed at close.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        throw dicgen::GenerationError("cannot write \"" + path + "\"");
}

// A private folder for unmunch's input and output, removed when the run ends.
struct WorkDir {
    std::string path;
    WorkDir()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rivavez-make-dic-XXXXXX";
        // mkdtemp rewrites the six X's in place, which is why the string's own writable buffer is
        // passed; TMPDIR counts only when it is non-empty.
        if (!::mkdtemp(pattern.data()))
            throw dicgen::GenerationError("cannot create a temporary folder: " + std::string(std::strerror(errno)));
        path = pattern;
    }
    ~WorkDir()
    {
        // The error_code form keeps the destructor from throwing while an exception unwinds.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

int run(const Options &o)
{
    const auto started = std::chrono::steady_clock::now();
    std::error_code ec;
    // The error is ignored here; is_directory below decides, so a folder that already exists also
    // passes.
    fs::create_directories(o.out, ec);
    if (!fs::is_directory(o.out))
        throw dicgen::GenerationError("cannot create the folder \"" + o.out + "\"");

    const bool fromHunspell = o.forms.empty();
    if (fromHunspell) {
        std::string missing;
        if (!fs::is_regular_file(o.aff) || !fs::is_regular_file(o.dic))
            missing = o.aff + " or " + o.dic + " is missing (package hunspell-ru)";
        else if (!onPath(o.unmunch))
            missing = o.unmunch + " is not installed (package hunspell-tools)";
        if (!missing.empty()) {
            // Without --if-missing warn the missing source is an error; with it, run returns 0
            // without writing anything, not even the stamp.
            if (!o.warnIfMissing)
                throw dicgen::GenerationError(missing);
            std::fprintf(stderr,
                         "warning: %s.\n"
                         "warning: the dictionary folder %s stays as it is (empty on a fresh build): every\n"
                         "warning: word will be listed as an error. Install hunspell-ru and hunspell-tools\n"
                         "warning: (scripts/install-deps) and build again to generate it.\n",
                         missing.c_str(), o.out.c_str());
            return 0;
        }
    }

    std::string affBytes, dicBytes, formsBytes;
    std::string stamp;
    if (fromHunspell) {
        affBytes = readAll(o.aff);
        dicBytes = readAll(o.dic);
        // The stamp is computed from the input bytes only, so unchanged contents give the same
        // stamp even under other paths.
        stamp = dicgen::stampFor({affBytes, dicBytes});
    } else {
        formsBytes = readAll(o.forms);
        stamp = dicgen::stampFor({formsBytes});
    }
    // This check comes before unmunch runs, so an up-to-date folder skips unmunch and every write.
    if (dicgen::readStamp(o.out) == stamp) {
        std::printf("dictionary %s is up to date\n", o.out.c_str());
        return 0;
    }

    if (fromHunspell) {
        // Scoped to this block, so the temporary folder is removed as soon as unmunch's output is
        // in formsBytes.
        WorkDir work;
        formsBytes = dicgen::runUnmunch(o.unmunch, dicgen::hunspellToCp1251(affBytes, o.aff),
                                        dicgen::hunspellToCp1251(dicBytes, o.dic), work.path);
    }
    std::vector<std::string> words = dicgen::splitLines(formsBytes);
    formsBytes.clear();
    // folded holds every form lower-cased, for the count; lowerForms holds only forms already in
    // lower case. "дом" goes into both, while "Москва" adds "москва" to folded but nothing to
    // lowerForms.
    std::unordered_set<std::string> folded, lowerForms;
    folded.reserve(words.size());
    lowerForms.reserve(words.size());
    for (const std::string &w : words) {
        std::string f = cp1251::lower(w);
        if (f == w)
            lowerForms.insert(w);
        folded.insert(std::move(f));
    }
    // Case variants count once: "Дом" and "дом" are one form.
    const size_t formCount = folded.size();

    const dicgen::HyphenatedWords hyphenated = dicgen::deriveHyphenatedWords(lowerForms);
    if (!o.listHyphenated.empty()) {
        std::string utf8;
        for (const std::string &w : hyphenated.words)
            utf8 += cp1251::toUtf8(w) + "\n";
        // The list is written before any word file, in UTF-8 with one word per line.
        writeAll(o.listHyphenated, utf8);
    }
    // Hyphenated words are grouped into word files together with the unmunched forms.
    words.insert(words.end(), hyphenated.words.begin(), hyphenated.words.end());

    const dicgen::WordFiles files = dicgen::groupByWordFile(words);
    const dicgen::WriteResult written = dicgen::writeNewWordFiles(o.out, files);

    std::string copyright = o.copyright;
    if (copyright.empty() && fromHunspell)
        copyright = "/usr/share/doc/hunspell-ru/copyright";
    if (fs::is_regular_file(copyright))
        dicgen::writeOwnFile(o.out, dicgen::kLicenceName, dicgen::licenceText(readAll(copyright), copyright));
    else if (!copyright.empty())
        std::fprintf(stderr, "warning: %s is missing: no licence file beside the dictionary; the word\n"
                             "warning: files must not be passed on without the dictionary's copyright notice.\n",
                     copyright.c_str());
    // Last, so that an interrupted run is completed by the next one.
    dicgen::writeStamp(o.out, stamp);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("dictionary %s: %zu forms%s, %zu hyphenated words added; %zu word files written, "
                "%zu kept as they were; %.1f s\n",
                o.out.c_str(), formCount, fromHunspell ? " (unmunch)" : "", hyphenated.words.size(),
                written.written, written.kept.size(), seconds);
    // One line per rule, in rule order, with the number of words that rule added.
    for (const dicgen::HyphenRuleCount &r : hyphenated.perRule)
        std::printf("  %-36s %zu\n", r.name.c_str(), r.words);
    if (files.unportable)
        std::printf("  %zu words skipped: their first two characters cannot name a file\n", files.unportable);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Parsing stays outside the try because usage exits by itself with status 2.
    const Options options = parse(argc, argv);
    try {
        return run(options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rivavez-make-dic: %s\n", e.what());
        // Every failure inside run, whether reading, unmunch or writing, ends with status 1 and
        // its message.
        return 1;
    }
}
