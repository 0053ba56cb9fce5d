/*
 * Turns bytes into a quoted JSON string literal: quotes, backslashes and control bytes are
 * escaped, and text that is valid UTF-8 passes through unchanged.
 */
#include "cli_json.h"

#include "engine/cp1251.h"

#include <cstdio>

namespace rivavez::cli {

std::string jsonString(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    const bool valid = cp1251::isValidUtf8(s);
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c >= 0x80 && !valid) {
                out += "\\ufffd";
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

} // namespace rivavez::cli
