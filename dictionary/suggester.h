// Spelling suggestions for words the dictionary does not know.
//
// The words of a dictionary folder are held in a letter tree (a trie of the case-folded
// forms), each form marked with how common it is (from a frequency list) and how its
// dictionary spelling is capitalised. A suggestion search walks the tree once, carrying one
// row of a weighted edit distance per level (Damerau-Levenshtein where confusable Russian
// letters, neighbouring keys, doubled letters and soft signs cost less than other edits),
// and cuts every branch whose row already costs more than the budget or than the worst
// of the best candidates found so far. Candidates are ranked by distance plus a penalty for
// rare words. Latin text typed with the wrong keyboard layout is searched as Cyrillic too.
//
// The tree is kept in an index file in the dictionary folder, written the first time the
// folder is opened (and at build time beside the generated dictionary); it records the size
// and time of every word file and of the frequency list, and is rebuilt when any differ. A
// folder that may not be written (the installed, shared one) gets its rebuilt index in the
// user's cache folder instead; the user's own word folder is small and read as added words.
//
// Thread safety: suggest() and contains() may run on any number of threads at once;
// addWord() may run meanwhile. See SuggestionWorker for running searches off the GUI thread.
#pragma once

#include "word_folders.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rivavez::dictionary {

class Suggester {
public:
    // Opens the dictionary folder (ending with '/'), from its index file when that is up to
    // date, else from the word files (then it writes the index, when the folder allows).
    // `frequencyFile` is a list of "word count" lines in UTF-8, most frequent first; an empty
    // name or a missing file leaves every word equally common. Throws Error when the folder
    // cannot be read.
    static std::unique_ptr<Suggester> open(const std::string &folder, const std::string &frequencyFile);
    // Opens the word folders of a layout: the tree of `folders.shipped` from its own index,
    // else from the one kept for it in `cacheFolder`, else from its word files; a rebuilt
    // index is written into the folder in the portable layout (when the folder takes it) and
    // otherwise into `cacheFolder` (made when missing; empty: nowhere). The shipped folder of
    // the installed layout is never written. The words of `folders.user` (when it exists)
    // are candidates as added words are. Throws Error when a word folder cannot be read.
    static std::unique_ptr<Suggester> open(const WordFolders &folders, const std::string &frequencyFile,
                                           const std::string &cacheFolder);
    // Builds from word-file contents in memory (one word per line, cp1251): for tests.
    static std::unique_ptr<Suggester> fromWords(const std::string &words, const std::string &frequencyUtf8 = {});

    // Up to `n` suggestions (cp1251), best first, spelled in the input's case (Карова ->
    // Корова, КАРОВА -> КОРОВА). Empty when nothing is close or the word is longer than a
    // word can be. When `cancel` becomes true the search stops and returns nothing.
    std::vector<std::string> suggest(std::string_view word, size_t n,
                                     const std::atomic<bool> *cancel = nullptr) const;

    // True when the folded form of `word` is a word of the folder (or was added).
    bool contains(std::string_view word) const;

    // A word the user added meanwhile (already written to the word files): it is a
    // candidate from now on. The index notices the changed word file at the next open.
    void addWord(std::string_view word);

    // The index file of a dictionary folder.
    static std::string indexPath(const std::string &folder);
    // The index of a dictionary folder kept in a cache folder (one file per folder).
    static std::string cachedIndexPath(const std::string &cacheFolder, const std::string &folder);
    // Writes the folder's index when it is missing or stale; returns true when it wrote one.
    static bool updateIndex(const std::string &folder, const std::string &frequencyFile);

    struct Node {
        uint32_t firstChild; // children are stored side by side, in byte order
        uint8_t letter;
        uint8_t childCount;
        uint8_t flags;       // bit 0: a word ends here; bits 1-2: its capitalisation
        uint8_t frequency;   // 0: not in the frequency list, else 1 + 8 ln(count)
    };
    struct Index;

    Suggester();
    ~Suggester();
    Suggester(const Suggester &) = delete;
    Suggester &operator=(const Suggester &) = delete;

private:
    // Adds the words of word-file contents (one a line) that are not candidates yet.
    void addWords(std::string_view lines);

    std::unique_ptr<Index> index_;
    mutable std::shared_mutex addedMutex_;
    std::string addedWords_;       // words added through addWord, one a line
    std::unique_ptr<Index> added_; // their tree

};

// The suggester of this program's layout: its word folders (defaultWordFolders()), the
// frequency list of its data folder and the user's cache folder. The window and rivavez-cli
// without --dic open this one.
std::unique_ptr<Suggester> openDefaultSuggester();

// The frequency list in a data folder (ending with '/'): the program's folder in the
// portable layout, share/rivavez/ installed (dataFolder()).
std::string frequencyFileIn(const std::string &dataFolder);
// The frequency list beside a dictionary folder: "ru-freq-100k.txt" in its parent.
std::string defaultFrequencyFile(const std::string &folder);

} // namespace rivavez::dictionary
