// The source of the built-in bridge between WordConverter and LibreOffice (a Python
// program, run with `python3 -I -c`).
#pragma once

namespace rivavez::documents {

extern const char *const kBridgeScript;

} // namespace rivavez::documents
