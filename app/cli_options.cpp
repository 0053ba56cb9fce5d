/*
 * Reads the command line into an Options value in one pass over argv, then checks that the options
 * asked for fit together. Any mistake prints a message with the usage text and exits with status
 * 2, so no caller ever sees a half-parsed or contradictory Options. Later options override earlier
 * ones of the same name, and the order of options and files does not matter. The --dic folder is
 * normalised to end with '/' only after all checks have run.
 */
#include "cli_options.h"

#include "dictionary/dictionary.h"
#include "engine/cp1251.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace rivavez::cli {

namespace {

// Printed alone by --help, and after the message of every usage error.
const char *kUsage =
    "usage: rivavez-cli [OPTIONS] FILE...\n"
    "       rivavez-cli [OPTIONS] --recursive --out OUT DIR... [--resume] [--report FILE]\n"
    "       rivavez-cli [OPTIONS] -          (stdin to stdout)\n"
    "       rivavez-cli [--dic DIR] [--suggest N] --words [FILE|-]\n"
    "Corrects each document (RTF, plain text in cp1251 or UTF-8, DOC/DOCX through LibreOffice).\n"
    "Without --json, --list or --out, one line per file tells the corrections and unknown words.\n"
    "  --dic DIR         dictionary folder (default: dic beside the program, else the installed\n"
    "                    dictionary and the user's words in ~/.local/share/rivavez/dic)\n"
    "  --off N,...       switch off passes by their number in the settings dialog (1-6)\n"
    "  --unwanted TEXT   characters the first pass removes (default: the dialog's list)\n"
    "  --out DIR         write each result as DIR/<file name>.rtf; with --recursive as\n"
    "                    DIR/<path under the folder given>.rtf, the tree mirrored\n"
    "  --json            print one JSON object per file\n"
    "  --list            print the unknown words, one per line (as they occur)\n"
    "  --jobs N          correct N files at a time (output keeps the order of the files)\n"
    "  --suggest N       with --json: up to N spelling suggestions for each error word\n"
    "  --triage          with --json: \"unknown_words\", one entry per distinct unknown word with\n"
    "                    its count, class and up to --suggest N (default 5) candidates\n"
    "  --words [FILE]    judge one word per line of FILE (default -, stdin) and print one JSON\n"
    "                    line per word with suggestions for the unknown ones (--suggest N, 5)\n"
    "  -r, --recursive   correct every .rtf .txt .doc .docx under each folder given\n"
    "  --resume          skip a document whose output exists and is not older than it\n"
    "  --report FILE     append one JSON line per document and a summary line to FILE\n"
    "  --files0-from F   with --recursive and one folder: only the documents F names,\n"
    "                    paths under the folder, each ended by a NUL byte\n"
    "  --find0           with --recursive: print the documents the walk finds (paths under\n"
    "                    the folder, NUL-ended) and stop\n"
    "  -                 read one document from stdin, write the corrected text to stdout in\n"
    "                    the encoding it came in (cp1251, UTF-8; RTF stays RTF)\n"
    "  -h, --help        this text\n"
    "A progress line goes to stderr when stderr is a terminal.\n"
    "Exit status: 0 every document went through, 1 some failed, 2 bad usage.\n";

// Never returns, so the checks that call it need no else branch or return after it.
[[noreturn]] void usageError(const std::string &msg)
{
    std::cerr << "rivavez-cli: " << msg << "\n" << kUsage;
    std::exit(2);
}

// Splits the list at commas and switches off one pass per item; a repeated number is harmless.
// Example: "2,6" clears extraSpaces and spellCheck. Settings changed before a bad item stay
// changed, but the caller exits on false.
bool parseOff(const std::string &list, RunSettings &s)
{
    size_t i = 0;
    // The <= makes an empty list, a trailing comma ("1,") or a double comma ("1,,2") produce an
    // empty item, which the check below rejects.
    while (i <= list.size()) {
        size_t j = list.find(',', i);
        if (j == std::string::npos)
            j = list.size();
        const std::string item = list.substr(i, j - i);
        // Rejects empty items, multi-digit items such as "12", and anything outside 1 to 6.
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
        // After the last item j is the list's size, so i becomes size + 1 and the loop ends.
        i = j + 1;
    }
    return true;
}

// The order of the checks decides which message the user sees when several combinations are wrong
// at once.
void checkCombinations(const Options &o)
{
    // A --words run returns here, so none of the document checks below apply to it.
    if (!o.wordsFile.empty()) {
        if (!o.files.empty())
            usageError("--words takes no document files");
        return;
    }
    if ((o.suggest || o.triage) && !o.json)
        usageError("--suggest and --triage need --json (or --words)");
    if (o.files.empty())
        usageError("no files given");
    // "-" among other files fails because filter() is true only when "-" is the single file.
    const bool stdinGiven = std::find(o.files.begin(), o.files.end(), "-") != o.files.end();
    if (stdinGiven && !o.filter())
        usageError("- reads stdin and goes alone");
    if (o.filter() && (!o.outDir.empty() || o.recursive || o.resume))
        usageError("- writes to stdout: no --out, --recursive or --resume");
    if (o.resume && o.outDir.empty())
        usageError("--resume needs --out");
    // Both options need exactly one folder, since the relative paths they print or read are taken
    // under that one folder.
    if ((o.find0 || !o.files0From.empty()) && (!o.recursive || o.files.size() != 1))
        usageError("--find0 and --files0-from need --recursive and one folder");
    if (o.json && o.list)
        usageError("--json and --list do not go together");
}

} // namespace

Options parseArgs(int argc, char **argv)
{
    Options o;
    // After "--" every argument is a file, even one starting with '-'.
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument by advancing the loop's i, so the value is never parsed as an
        // option itself.
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc)
                usageError(std::string(name) + " needs a value");
            return argv[++i];
        };
        // Accepts only a whole decimal number from 1 to `most`: "4x" fails on the trailing
        // character, "" on being empty, "0" and "300" (for --jobs, at most 256) on the range.
        auto number = [&](const char *name, long most) {
            const std::string v = value(name);
            char *end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 1 || n > most)
                usageError(std::string(name) + " takes a number from 1 to " + std::to_string(most));
            return n;
        };
        // An empty argument, one not starting with '-', and "-" itself are all taken as files.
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
            // An argument that is valid UTF-8 is converted to cp1251; any other bytes are kept as
            // they are.
            o.settings.unwantedChars = cp1251::isValidUtf8(v) ? cp1251::fromUtf8(v) : v;
        } else if (a == "--out") {
            o.outDir = value("--out");
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--triage") {
            o.triage = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--recursive" || a == "-r") {
            o.recursive = true;
        } else if (a == "--resume") {
            o.resume = true;
        } else if (a == "--find0") {
            o.find0 = true;
        } else if (a == "--report") {
            o.report = value("--report");
        } else if (a == "--files0-from") {
            o.files0From = value("--files0-from");
        } else if (a == "--jobs") {
            o.jobs = static_cast<int>(number("--jobs", 256));
        } else if (a == "--suggest") {
            o.suggest = static_cast<size_t>(number("--suggest", 100));
        } else if (a == "--words") {
            // The file name is optional: the next argument is taken only when it does not start
            // with '-' or is exactly "-". Thus "--words list.txt" reads list.txt, while "--words
            // --dic d" reads stdin and leaves --dic to be parsed.
            o.wordsFile = i + 1 < argc && (argv[i + 1][0] != '-' || std::string(argv[i + 1]) == "-") ? argv[++i] : "-";
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            usageError("unknown option " + a);
        }
    }
    // Run before the slash is appended; an empty dic stays empty, which wordFolders treats as "use
    // the defaults".
    checkCombinations(o);
    // No --dic: the word folders of this program's layout (see dictionary/word_folders.h).
    if (!o.dic.empty() && o.dic.back() != '/')
        o.dic += '/';
    return o;
}

// An explicit --dic gives that folder alone, with an empty second member; otherwise the program's
// default folders are used.
dictionary::WordFolders Options::wordFolders() const
{
    return dic.empty() ? dictionary::defaultWordFolders() : dictionary::WordFolders{dic, {}};
}

} // namespace rivavez::cli
