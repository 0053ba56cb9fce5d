// Which documents a call corrects and where each result goes.
#pragma once

#include <string>
#include <vector>

namespace rivavez::cli {

// Output names of files given one by one: the file's name with ".rtf" appended; a later
// file of the same name gets " (2)", " (3)", ... so results of one call never overwrite
// each other.
std::vector<std::string> outputNames(const std::vector<std::string> &files);

} // namespace rivavez::cli
