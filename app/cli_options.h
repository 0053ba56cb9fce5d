// rivavez-cli's command line: what the user asked for, parsed once.
#pragma once

#include "engine/correction_run.h"

#include <string>
#include <vector>

namespace rivavez::cli {

struct Options {
    std::string dic; // ends with '/'
    RunSettings settings;
    std::string outDir;
    bool json = false;
    int jobs = 1;
    std::vector<std::string> files;
};

// Parses the arguments; prints the usage and exits with status 2 on a mistake, prints the
// help and exits with 0 for --help.
Options parseArgs(int argc, char **argv);

} // namespace rivavez::cli
