#include "cli_options.h"

#include "dictionary/dictionary.h"
#include "engine/cp1251.h"

#include <cstdlib>
#include <iostream>

namespace rivavez::cli {

namespace {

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

} // namespace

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

} // namespace rivavez::cli
