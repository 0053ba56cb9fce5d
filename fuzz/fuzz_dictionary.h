// A small dictionary folder made once per fuzzing process and removed at exit.
#pragma once

#include <string>

namespace rivavez::fuzz {

// The folder, ending with '/'. Its word files hold a few cp1251 words each, CR LF and LF
// line ends, one file named in upper case (found only through the case-blind look-up).
const std::string &dictionaryFolder();

// A scratch folder of its own (ending with '/') for targets that write word files.
const std::string &scratchFolder();

} // namespace rivavez::fuzz
