// The word dictionary: a folder of word files, one per two-character prefix, one word
// per line, cp1251 with CR LF. No index and no state of its own; the spell check may
// cache what it read for the length of one pass (see WordFileCache).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <cstdint>

namespace rivavez::dictionary {

// The prefix of a word: its first two characters (fewer when the word is shorter).
std::string_view prefixOf(std::string_view word);

// True when the prefix can name a file on every platform: no control character and none
// of < > : " / \ | ? *. A prefix that cannot has no word file.
bool prefixIsPortable(std::string_view prefix);

// File name (UTF-8) of the word file for `word`: the prefix folded to lower case, then ".txt".
// Empty when the prefix is not portable.
std::string wordFileName(std::string_view word);

// `folder` + the word file's name, where `folder` ends with a path separator. Looks for an
// existing file whose name differs only in letter case and returns that one when found.
// Empty when the prefix is not portable.
std::string DictionaryFilePath(const std::string &folder, std::string_view word);

struct Verdict {
    bool accepted = false;
    bool readFile = false; // a word file was read for this look-up
};

// The content of a word file: its bytes up to the first NUL byte, where every reader of word
// files stops. Throws FileError("Cannot open file ...") and refuses (Error with a clear text)
// a file too large to be a word file.
std::string readWordFile(const std::string &path);

// The entries of one word file, case-folded, for fast membership tests: the file's bytes
// folded in one buffer and an open-addressing table of the entries in it.
class FoldedWordSet {
public:
    // Reads a word file; throws FileError("Cannot open file ...") and refuses (Error with a
    // clear text) a file too large to be a word file.
    static FoldedWordSet readFile(const std::string &path);
    static FoldedWordSet fromBytes(std::string bytes);
    // `folded` must already be lower-cased.
    bool contains(std::string_view folded) const;
    size_t size() const { return count_; }

private:
    std::string data_;
    std::vector<uint32_t> entries_; // pairs: offset, length
    std::vector<uint64_t> table_;   // hash tag | entry index + 1, 0 when free
    size_t count_ = 0;
};

// One look-up, reading the word file afresh.
Verdict LookupWord(const std::string &folder, std::string_view word);

// Adds the word as typed; returns "слов " + word + " добавлено" or "слов " + word + " есть в базе"
// (cp1251). Throws FileError on failure; the old file is left intact.
std::string AddWord(const std::string &folder, std::string_view word);

// The status text of an addition: "слов " + word + " добавлено" when `added`, otherwise
// "слов " + word + " есть в базе" (cp1251).
std::string addWordStatus(std::string_view word, bool added);

// Reads each word file at most once while it lives: the spell check's look-ups.
class WordFileCache {
public:
    // Streaming (the default) reads the word files afresh at every judgeMany and keeps nothing
    // from them; KeepFiles loads each word file once and keeps it across passes, checking at
    // the start of every judgeMany that the files it holds have not changed on disk (a batch
    // or a window then reads the dictionary once, not once per run).
    enum Mode { Streaming, KeepFiles };
    explicit WordFileCache(std::string folder, Mode mode = Streaming) : folder_(std::move(folder)), mode_(mode) {}
    Verdict lookup(std::string_view word);
    // Judges many words at once: each word file is streamed once against the words of its
    // prefix instead of being loaded whole. Files are read in the order their prefixes first
    // occur in `words`, so an unreadable file fails at the same word as single look-ups would.
    // `afterFileRead` (may be empty) runs after each word file read.
    void judgeMany(const std::vector<std::string> &words, std::vector<char> &accepted,
                   const std::function<void()> &afterFileRead);
    void invalidate(std::string_view word);
    void clear() { files_.clear(); }
    // KeepFiles looks for changed word files at most once per `seconds` (0, the default:
    // at every judgeMany). A command-line run over thousands of small documents sets a
    // second: checking hundreds of files per document would cost more than judging it.
    void setChangeCheckInterval(double seconds) { checkInterval_ = seconds; }
    const std::string &folder() const { return folder_; }

private:
    struct Entry {
        bool exists = false;
        FoldedWordSet words;
        std::string path;
        uint64_t stamp[4] = {}; // device, inode, size, modification time in ns
    };
    double checkInterval_ = 0;
    std::chrono::steady_clock::time_point lastCheck_{};
    void dropChangedFiles();
    bool changeCheckDue();
    std::string resolve(const std::string &name);
    std::string folder_;
    Mode mode_;
    std::unordered_map<std::string, Entry> files_; // keyed by the folded file name
    // The folder's files by folded name, read once: a prefix without an exact file may still
    // have one whose name differs in letter case.
    std::unordered_map<std::string, std::string> listing_;
    bool listed_ = false;
};

// The dictionary folder beside the running executable: its folder + "dic/".
std::string defaultFolder();

} // namespace rivavez::dictionary
