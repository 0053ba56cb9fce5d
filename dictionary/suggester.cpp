#include "suggester.h"

#include "russian_errors.h"
#include "suggest_index.h"

#include "engine/cp1251.h"
#include "engine/errors.h"
#include "engine/file_io.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace rivavez::dictionary {

namespace {

// A word longer than this is no word: no search (a 4 KB "word" costs nothing).
constexpr size_t kMaxWordLength = 40;
// Ranking: distance (one plain edit = russian::kEdit) plus a penalty that grows by
// kFrequencyWeight per frequency class below the most common word; forms missing from
// the frequency list count as kUnlistedClass.
constexpr int kTopClass = 172;     // 1 + 8 ln(2e9), the commonest Russian word
constexpr int kUnlistedClass = 40; // about 150 occurrences, well below the list's last word
constexpr int kFrequencyWeight = 1;
constexpr int kLayoutPenalty = 20; // a word read through the other keyboard layout
constexpr int kAddedClass = 90;    // words the user added: fairly common for this user

int frequencyPenalty(uint8_t frequencyClass)
{
    const int c = frequencyClass ? frequencyClass : kUnlistedClass;
    return std::max(0, kTopClass - c) * kFrequencyWeight;
}

// How far a search may stray: short words allow fewer edits.
int budgetFor(size_t length)
{
    if (length <= 3)
        return 100;
    if (length <= 5)
        return 150;
    if (length <= 8)
        return 210;
    return 250;
}

// Capitalisation of the input that suggestions follow.
enum class InputCase { AsDictionary, Capitalised, Upper };

InputCase inputCase(std::string_view word)
{
    int letters = 0, upper = 0;
    for (const char ch : word) {
        const auto c = static_cast<unsigned char>(ch);
        if (cp1251::toLower(c) == cp1251::toUpper(c))
            continue;
        ++letters;
        upper += cp1251::toLower(c) != c;
    }
    if (letters >= 2 && upper == letters)
        return InputCase::Upper;
    const auto first = word.empty() ? 0 : static_cast<unsigned char>(word[0]);
    return cp1251::toLower(first) != first ? InputCase::Capitalised : InputCase::AsDictionary;
}

struct Found {
    int score;
    std::string folded;
    Spelling spelling;
    const Suggester::Index *index; // the tree it came from, which knows its Mixed spellings
};

// The best `keep` candidates, lowest score first; a form offered twice keeps its best score.
class Best {
public:
    explicit Best(size_t keep) : keep_(keep) {}
    // Scores at or above this cannot enter any more.
    int bound() const { return list_.size() < keep_ ? INT32_MAX : list_.back().score; }
    void offer(int score, std::string_view folded, Spelling spelling, const Suggester::Index *index)
    {
        for (size_t i = 0; i < list_.size(); ++i) {
            if (list_[i].folded != folded)
                continue;
            if (score >= list_[i].score)
                return;
            list_.erase(list_.begin() + static_cast<long>(i));
            break;
        }
        if (score >= bound())
            return;
        const auto at = std::upper_bound(list_.begin(), list_.end(), score,
                                         [](int s, const Found &f) { return s < f.score; });
        list_.insert(at, Found{score, std::string(folded), spelling, index});
        if (list_.size() > keep_)
            list_.pop_back();
    }
    const std::vector<Found> &list() const { return list_; }

private:
    size_t keep_;
    std::vector<Found> list_;
};

// One weighted Damerau-Levenshtein row per tree level: row j holds the cost of turning
// the first i typed letters into the path's first j letters.
class TreeSearch {
public:
    TreeSearch(const Suggester::Index &index, std::string_view typed, int penalty, Best &best,
               const std::atomic<bool> *cancel)
        : index_(index), nodes_(index.nodes), x_(reinterpret_cast<const unsigned char *>(typed.data())), n_(typed.size()),
          penalty_(penalty), best_(best), cancel_(cancel), costs_(russian::costTables())
    {
        budget_ = budgetFor(n_);
        maxDepth_ = n_ + static_cast<size_t>(budget_ / 35) + 1;
        rows_.assign((maxDepth_ + 1) * (n_ + 1), 0);
        path_.assign(maxDepth_ + 1, '\0');
        extra_.resize(n_);
        for (size_t i = 0; i < n_; ++i)
            extra_[i] = russian::extraLetterCost(x_[i], i ? x_[i - 1] : 0, i + 1 < n_ ? x_[i + 1] : 0);
        // Two typed letters that stand for one letter of the word (щ typed as сч).
        splitInto_.assign(n_ + 1, russian::CostTables::Merge{});
        for (size_t i = 2; i <= n_; ++i)
            splitInto_[i] = costs_.merge[x_[i - 2]][x_[i - 1]];
        int *r0 = row(0);
        r0[0] = 0;
        for (size_t i = 1; i <= n_; ++i)
            r0[i] = r0[i - 1] + extra_[i - 1];
    }

    // False when cancelled.
    bool run()
    {
        descend(0, 0);
        return !cancelled_;
    }

private:
    static unsigned char u(char c) { return static_cast<unsigned char>(c); }
    int *row(size_t j) { return &rows_[j * (n_ + 1)]; }

    void descend(uint32_t node, size_t j)
    {
        const uint32_t end = nodes_[node + 1].firstChild;
        for (uint32_t c = nodes_[node].firstChild; c < end; ++c) {
            if ((++visited_ & 1023) == 0 && cancel_ && cancel_->load(std::memory_order_relaxed))
                cancelled_ = true;
            if (cancelled_)
                return;
            const Suggester::Node &child = nodes_[c];
            const unsigned char letter = child.letter;
            const unsigned char before = j ? u(path_[j - 1]) : 0;
            path_[j] = static_cast<char>(letter);
            const int *prev = row(j);
            const int *prev2 = j ? row(j - 1) : nullptr;
            int *cur = row(j + 1);
            const int omission = russian::omissionCost(letter, before);
            const uint8_t *substitution = costs_.substitution[letter];
            // The path's last two letters written as one typed letter (счастье as щастье).
            const russian::CostTables::Merge merged = j ? costs_.merge[before][letter] : russian::CostTables::Merge{};
            cur[0] = prev[0] + omission;
            int least = cur[0];
            for (size_t i = 1; i <= n_; ++i) {
                const unsigned char t = x_[i - 1];
                int v = prev[i - 1] + substitution[t];
                v = std::min(v, prev[i] + omission);
                v = std::min(v, cur[i - 1] + extra_[i - 1]);
                if (i > 1) {
                    if (letter == x_[i - 2] && before == t && letter != before && j)
                        v = std::min(v, prev2[i - 2] + russian::transpositionCost());
                    if (splitInto_[i].cost && splitInto_[i].typed == letter)
                        v = std::min(v, prev[i - 2] + splitInto_[i].cost);
                }
                if (merged.cost && merged.typed == t)
                    v = std::min(v, prev2[i - 1] + merged.cost);
                cur[i] = v;
                least = std::min(least, v);
            }
            if ((child.flags & 1) && cur[n_] <= budget_) {
                const int score = cur[n_] + penalty_ + frequencyPenalty(child.frequency);
                if (score < best_.bound())
                    best_.offer(score, std::string_view(path_.data(), j + 1), static_cast<Spelling>((child.flags >> 1) & 3),
                                &index_);
            }
            if (least <= budget_ && least + penalty_ < best_.bound() && j + 1 < maxDepth_)
                descend(c, j + 1);
        }
    }

    const Suggester::Index &index_;
    const std::vector<Suggester::Node> &nodes_;
    const unsigned char *x_;
    size_t n_;
    int penalty_;
    Best &best_;
    const std::atomic<bool> *cancel_;
    const russian::CostTables &costs_;
    std::vector<russian::CostTables::Merge> splitInto_;
    int budget_ = 0;
    size_t maxDepth_ = 0;
    std::vector<int> rows_;
    std::string path_;
    std::vector<int> extra_;
    unsigned visited_ = 0;
    bool cancelled_ = false;
};

std::string spelledLike(const Found &f, InputCase input)
{
    std::string word;
    if (f.spelling == Spelling::Mixed) {
        const auto it = f.index->mixed.find(f.folded);
        word = it != f.index->mixed.end() ? it->second : f.folded;
    } else {
        word = applySpelling(f.folded, f.spelling);
    }
    if (input == InputCase::Upper)
        return applySpelling(f.folded, Spelling::Upper);
    if (input == InputCase::Capitalised && !word.empty())
        word[0] = static_cast<char>(cp1251::toUpper(static_cast<unsigned char>(word[0])));
    return word;
}

std::vector<std::string> readWordFiles(const std::string &folder)
{
    std::vector<std::string> files;
    for (const auto &p : wordFilePaths(folder))
        files.push_back(readWordFile(p));
    return files;
}

std::string readFrequencyFile(const std::string &path)
{
    if (path.empty() || !isRegularFile(path))
        return {};
    return readWholeFile(path);
}

// The tree of an index file when the file is whole and was built from what `stamp` describes.
bool readIndex(const std::string &path, const std::string &stamp, Suggester::Index &index)
{
    try {
        if (!isRegularFile(path))
            return false;
        Suggester::Index read;
        if (!parseIndex(readWholeFile(path), read) || read.stamp != stamp)
            return false;
        index = std::move(read);
        return true;
    } catch (const Error &) {
        return false; // unreadable: built again
    }
}

bool writeIndex(const std::string &path, const Suggester::Index &index)
{
    try {
        replaceFileAtomically(path, serializeIndex(index));
        return true;
    } catch (const Error &) {
        return false;
    }
}

Suggester::Index buildTree(const std::string &folder, const std::string &frequencyFile, const std::string &stamp)
{
    Suggester::Index index = buildIndex(readWordFiles(folder), readFrequencyFile(frequencyFile));
    index.stamp = stamp;
    return index;
}

// The tree of a word folder: from its index, else from the cached one, else built (and
// written where it may go; a place that takes no index only costs a rebuild next time).
Suggester::Index loadTree(const std::string &folder, const std::string &frequencyFile, bool writeFolder,
                          const std::string &cacheFolder)
{
    const std::string stamp = folderStamp(folder, frequencyFile);
    Suggester::Index index;
    if (readIndex(Suggester::indexPath(folder), stamp, index))
        return index;
    const std::string cached = cacheFolder.empty() ? std::string() : Suggester::cachedIndexPath(cacheFolder, folder);
    if (!cached.empty() && readIndex(cached, stamp, index))
        return index;
    index = buildTree(folder, frequencyFile, stamp);
    if (!(writeFolder && writeIndex(Suggester::indexPath(folder), index)) && !cached.empty() &&
        makeFolders(cacheFolder) == 0)
        writeIndex(cached, index);
    return index;
}

} // namespace

Suggester::Suggester() = default;
Suggester::~Suggester() = default;

std::string Suggester::indexPath(const std::string &folder) { return folder + "suggest.index"; }

std::string Suggester::cachedIndexPath(const std::string &cacheFolder, const std::string &folder)
{
    // Named by the folder's absolute path, so folders never take each other's index.
    char *real = ::realpath(folder.c_str(), nullptr);
    const std::string name = real ? real : folder;
    std::free(real);
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return cacheFolder + "suggest-" + hex + ".index";
}

bool Suggester::updateIndex(const std::string &folder, const std::string &frequencyFile)
{
    const std::string stamp = folderStamp(folder, frequencyFile);
    Index index;
    if (readIndex(indexPath(folder), stamp, index))
        return false;
    replaceFileAtomically(indexPath(folder), serializeIndex(buildTree(folder, frequencyFile, stamp)));
    return true;
}

std::unique_ptr<Suggester> Suggester::open(const std::string &folder, const std::string &frequencyFile)
{
    auto s = std::make_unique<Suggester>();
    s->index_ = std::make_unique<Index>(loadTree(folder, frequencyFile, true, {}));
    return s;
}

std::unique_ptr<Suggester> Suggester::open(const WordFolders &folders, const std::string &frequencyFile,
                                           const std::string &cacheFolder)
{
    auto s = std::make_unique<Suggester>();
    s->index_ = std::make_unique<Index>(loadTree(folders.shipped, frequencyFile, folders.user.empty(), cacheFolder));
    // The user's words in one go: each addWords builds the added words' tree again.
    if (!folders.user.empty() && isDirectory(folders.user)) {
        std::string words;
        for (const std::string &file : readWordFiles(folders.user))
            words.append(file).append("\n");
        s->addWords(words);
    }
    return s;
}

std::unique_ptr<Suggester> Suggester::fromWords(const std::string &words, const std::string &frequencyUtf8)
{
    auto s = std::make_unique<Suggester>();
    s->index_ = std::make_unique<Index>(buildIndex({words}, frequencyUtf8));
    return s;
}

std::vector<std::string> Suggester::suggest(std::string_view word, size_t n, const std::atomic<bool> *cancel) const
{
    if (word.empty() || word.size() > kMaxWordLength || n == 0)
        return {};
    Best best(n);
    const std::string typed = cp1251::lower(word);
    InputCase input = inputCase(word);
    // Latin text read through the Russian layout first: its candidates tighten the bound
    // for the search of the text as typed.
    if (const auto cyrillic = russian::fromLatinLayout(word)) {
        input = inputCase(*cyrillic);
        if (!TreeSearch(*index_, cp1251::lower(*cyrillic), kLayoutPenalty, best, cancel).run())
            return {};
    }
    if (!TreeSearch(*index_, typed, 0, best, cancel).run())
        return {};
    std::shared_lock lock(addedMutex_);
    // Added words have no count of their own: they rank as fairly common ones.
    if (added_ && !TreeSearch(*added_, typed, frequencyPenalty(kAddedClass) - frequencyPenalty(0), best, cancel).run())
        return {};
    std::vector<std::string> out;
    for (const Found &f : best.list())
        out.push_back(spelledLike(f, input));
    return out;
}

namespace {

bool treeHolds(const Suggester::Index &index, std::string_view folded)
{
    const auto &nodes = index.nodes;
    uint32_t node = 0;
    for (const char c : folded) {
        uint32_t next = 0;
        for (uint32_t k = nodes[node].firstChild; k < nodes[node + 1].firstChild; ++k)
            if (nodes[k].letter == static_cast<unsigned char>(c)) {
                next = k;
                break;
            }
        if (!next) {
            node = 0;
            break;
        }
        node = next;
    }
    return node && (nodes[node].flags & 1);
}

} // namespace

bool Suggester::contains(std::string_view word) const
{
    const std::string folded = cp1251::lower(word);
    if (treeHolds(*index_, folded))
        return true;
    std::shared_lock lock(addedMutex_);
    return added_ && treeHolds(*added_, folded);
}

void Suggester::addWord(std::string_view word)
{
    addWords(word);
}

void Suggester::addWords(std::string_view lines)
{
    // A small tree of its own, built again at each addition: the user adds words one by one,
    // and a user's word folder is read in one go.
    std::unique_lock lock(addedMutex_);
    const size_t before = addedWords_.size();
    while (!lines.empty()) {
        const size_t eol = std::min(lines.find('\n'), lines.size());
        std::string_view word = lines.substr(0, eol);
        lines.remove_prefix(std::min(eol + 1, lines.size()));
        if (!word.empty() && word.back() == '\r')
            word.remove_suffix(1);
        const std::string folded = cp1251::lower(word);
        if (word.empty() || word.size() > kMaxWordLength || treeHolds(*index_, folded) ||
            (added_ && treeHolds(*added_, folded)))
            continue;
        addedWords_.append(word).append("\n");
    }
    if (addedWords_.size() != before)
        added_ = std::make_unique<Index>(buildIndex({addedWords_}, {}));
}

std::unique_ptr<Suggester> openDefaultSuggester()
{
    return Suggester::open(defaultWordFolders(), frequencyFileIn(dataFolder()), defaultCacheFolder());
}

std::string frequencyFileIn(const std::string &dataFolder)
{
    return dataFolder + "ru-freq-100k.txt";
}

std::string defaultFrequencyFile(const std::string &folder)
{
    std::string f = folder;
    while (!f.empty() && f.back() == '/')
        f.pop_back();
    const size_t slash = f.rfind('/');
    return frequencyFileIn(slash == std::string::npos ? std::string() : f.substr(0, slash + 1));
}

} // namespace rivavez::dictionary
