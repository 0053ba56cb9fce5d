#include "cli_walk.h"

#include <set>

namespace rivavez::cli {

namespace {

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<std::string> outputNames(const std::vector<std::string> &files)
{
    std::set<std::string> used;
    std::vector<std::string> names;
    for (const auto &f : files) {
        const std::string base = baseName(f);
        std::string name = base + ".rtf";
        for (int k = 2; used.count(name); ++k)
            name = base + " (" + std::to_string(k) + ").rtf";
        used.insert(name);
        names.push_back(name);
    }
    return names;
}

} // namespace rivavez::cli
