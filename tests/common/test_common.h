// Helpers every test area uses: fixture files, splitting, readable cp1251, running a
// command and reading what it prints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivavez::test {

// The whole file as bytes; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string &path);
// A file of tests/fixtures.
std::string fixture(const std::string &name);

// Splits at `sep`; "a|b|" gives {"a", "b", ""}.
std::vector<std::string> split(std::string_view s, std::string_view sep);

// cp1251 from a UTF-8 literal, so tests can be written in readable Russian.
std::string cp(std::string_view utf8);

struct CommandRun {
    int status = -1; // exit status, -1 when the command did not exit normally
    std::string out; // what it wrote to standard output
};
// Runs `command` through /bin/sh and collects its standard output.
CommandRun runCommand(const std::string &command);

} // namespace rivavez::test
