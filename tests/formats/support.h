// Helpers shared by the format tests: fixture files, line splitting, readable cp1251.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivavez::test {

std::string fixture(const std::string &name);
std::string readBinaryFile(const std::string &path);

// Splits at `sep`; "a|b|" gives {"a", "b", ""}.
std::vector<std::string> split(std::string_view s, std::string_view sep);

// cp1251 from a UTF-8 literal, so tests can be written in readable Russian.
std::string cp(std::string_view utf8);

} // namespace rivavez::test
