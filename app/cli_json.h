// Small helpers for the command line's JSON lines.
#pragma once

#include <string>
#include <string_view>

namespace rivavez::cli {

// A JSON string literal of UTF-8 text; invalid bytes become U+FFFD.
std::string jsonString(std::string_view utf8);

} // namespace rivavez::cli
