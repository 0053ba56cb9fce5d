// Building the dictionary folder from hunspell's Russian dictionary.
//
// The folder's word files belong to the user once they exist: the generator only ever adds
// word files that are missing and never replaces or edits one, so words added with the
// program survive every rebuild. A stamp in the folder records what the files were made
// from; while it matches, generation does nothing at all.
#pragma once

#include "hyphenated.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rivavez::dicgen {

// Names the generator keeps in the dictionary folder. A word file's name is at most two
// characters followed by ".txt", so neither can ever be read as a word file.
inline constexpr const char *kStampName = "generated.stamp";
inline constexpr const char *kLicenceName = "LICENSE.hunspell-ru";

// Raised with a text that names the file or the step that failed.
class GenerationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A hunspell .aff or .dic in UTF-8 as cp1251 bytes, its "SET" line switched to CP1251.
// Throws when the bytes are not UTF-8 or hold a character that cp1251 lacks (the word
// would otherwise turn into '?' and be lost).
std::string hunspellToCp1251(std::string_view utf8, const std::string &fileName);

// Runs unmunch on the cp1251 affix and word files and returns what it printed: every form,
// one per line. `workDir` receives the copies and the output.
std::string runUnmunch(const std::string &unmunch, const std::string &affCp1251,
                       const std::string &dicCp1251, const std::string &workDir);

// Lines of `bytes` split at LF, CR LF or CR; empty lines dropped.
std::vector<std::string> splitLines(std::string_view bytes);

struct WordFiles {
    // File name (UTF-8) -> its words, sorted case-blind, each once.
    std::map<std::string, std::vector<std::string>> files;
    size_t words = 0;      // words placed in a file
    size_t unportable = 0; // words whose prefix can name no file
};

// Groups words by their word file. Of words equal but for letter case one is kept, the
// lower-case one when there is one.
WordFiles groupByWordFile(const std::vector<std::string> &words);

// A word file's content: every word followed by CR LF.
std::string wordFileBytes(const std::vector<std::string> &words);

struct WriteResult {
    size_t written = 0;
    std::vector<std::string> kept; // names of word files that already existed
};

// Writes the word files that `folder` lacks. A word file that exists, under any letter case
// of its name, is left exactly as it is. Each file appears whole or not at all.
WriteResult writeNewWordFiles(const std::string &folder, const WordFiles &files);

// Stamp of the inputs: a checksum of their bytes plus the generator's own version, so a
// change of either regenerates.
std::string stampFor(const std::vector<std::string_view> &inputs);
std::string readStamp(const std::string &folder);
void writeStamp(const std::string &folder, const std::string &stamp);

// Replaces one of the generator's own files in `folder` (never a word file) through a
// temporary file.
void writeOwnFile(const std::string &folder, const char *name, std::string_view bytes);

// The licence file: a note marking the word files as a modified version, then the Russian
// dictionary's stanza of the Debian copyright file (the whole file when it has none).
std::string licenceText(std::string_view copyright, const std::string &copyrightPath);

} // namespace rivavez::dicgen
