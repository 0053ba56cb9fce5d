/*
 * Helpers for the format tests: fixture reads a named file from the RIVAVEZ_FIXTURES folder as raw
 * bytes, throwing runtime_error when it cannot be opened, split cuts text at every separator, and
 * cp turns UTF-8 literals into CP1251 bytes for comparing with engine text.
 */
#include "support.h"

#include "engine/cp1251.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rivavez::test {

std::string fixture(const std::string &name)
{
    return readBinaryFile(std::string(RIVAVEZ_FIXTURES) + "/" + name);
}

std::string readBinaryFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty pieces are kept, so n separators give n+1 parts: "a\r\n" splits into {"a", ""} and an
// empty input gives {""}.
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
        from = at + sep.size();
    }
}

std::string cp(std::string_view utf8)
{
    return cp1251::fromUtf8(utf8);
}

} // namespace rivavez::test
