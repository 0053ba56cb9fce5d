/*
 * Shared test helpers: whole files read as bytes, fixtures found under RIVAVEZ_FIXTURES,
 * splitting, cp1251 from UTF-8, and shell commands run through popen, with their output read to
 * the end before the exit status is taken.
 */
#include "test_common.h"

#include "engine/cp1251.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace rivavez::test {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fixture(const std::string &name)
{
    return readFile(std::string(RIVAVEZ_FIXTURES) + "/" + name);
}

std::vector<std::string> split(std::string_view s, std::string_view sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        if (at == std::string_view::npos) {
            parts.emplace_back(s.substr(from));
            return parts;
        }
        parts.emplace_back(s.substr(from, at - from));
        // Stepping past the whole separator keeps a trailing one as an empty last part: "a|b|"
        // splits at 1 and 3, then from is 4 and gives "".
        from = at + sep.size();
    }
}

std::string cp(std::string_view utf8)
{
    return cp1251::fromUtf8(utf8);
}

CommandRun runCommand(const std::string &command)
{
    CommandRun run;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return run;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        run.out.append(buf.data(), n);
    const int st = ::pclose(p);
    // pclose gives a wait status; a death by signal, like a failed popen, leaves status -1.
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

} // namespace rivavez::test
