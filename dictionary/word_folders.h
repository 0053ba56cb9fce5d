// Where the word files live, and the dictionary made of them.
//
// Two layouts. Portable: a "dic" folder stands beside the executable (the build folder, a
// copied program folder); it is the only word folder, read and written. Installed: the shipped
// words lie in the data folder (<prefix>/share/rivavez/dic beside <prefix>/bin), read only and
// shared by everyone; each user's own words lie in $XDG_DATA_HOME/rivavez/dic (by default
// ~/.local/share/rivavez/dic). A word is known when the two folders together know it, and
// "Добавить в словарь" writes only to the user's folder.
#pragma once

#include "dictionary.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rivavez::dictionary {

struct WordFolders {
    std::string shipped; // ends with '/'; always read
    std::string user;    // ends with '/'; empty in the portable layout, where words go to `shipped`
};

// The folder of the running executable, ending with '/'.
std::string programFolder();
// True when a "dic" folder stands in `programFolder` (which ends with '/').
bool isPortableLayout(const std::string &programFolder);
// The folder of the program's data files, ending with '/': the program's own folder in the
// portable layout, <prefix>/share/rivavez/ beside <prefix>/bin otherwise. Data files other
// than the dictionary (installed into the same share/rivavez folder) are found here.
std::string dataFolder(const std::string &programFolder);
std::string dataFolder();

// The word folders of a program in `programFolder`; `env` reads XDG_DATA_HOME and HOME.
WordFolders locateWordFolders(const std::string &programFolder,
                              const std::function<const char *(const char *)> &env);
// The word folders of this program, from its own folder and the environment.
WordFolders defaultWordFolders();

// The user's cache folder for this program, ending with '/': $XDG_CACHE_HOME/rivavez/, by
// default ~/.cache/rivavez/; empty when there is no home folder. Files there can be made
// again at any time (the suggestion index of a folder the program may not write).
std::string locateCacheFolder(const std::function<const char *(const char *)> &env);
std::string defaultCacheFolder();

// Makes `folder` and the folders above it that are missing, for this user only (0700).
// Returns 0 or the errno of the step that failed.
int makeFolders(const std::string &folder);

// The dictionary over one or two word folders: the look-ups of the spell check (each file
// read once while it lives, as WordFileCache does) and the adding of words.
class Dictionary {
public:
    explicit Dictionary(WordFolders folders, WordFileCache::Mode mode = WordFileCache::Streaming);

    // The two folders judge a word as one folder holding both files' entries would: a word is
    // accepted when a word file of either folder holds it; with no file in either, by length.
    Verdict lookup(std::string_view word);
    void judgeMany(const std::vector<std::string> &words, std::vector<char> &accepted,
                   const std::function<void()> &afterFileRead);
    // AddWord into the folder words are added to: "есть в базе" when either folder holds the
    // word already, otherwise the word is appended in the user's folder, which is made (0700)
    // on the first addition. Throws FileError("Cannot create file ...") with the word file's
    // path when the folder cannot be made or written; nothing is written then.
    std::string addWord(std::string_view word);

    const WordFolders &folders() const { return folders_; }
    // How often the word files are checked for changes on disk (see WordFileCache).
    void setChangeCheckInterval(double seconds);

private:
    WordFolders folders_;
    WordFileCache shipped_;
    std::unique_ptr<WordFileCache> user_; // none in the portable layout
};

} // namespace rivavez::dictionary
