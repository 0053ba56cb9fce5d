#include "dictionary.h"

#include "engine/cp1251.h"
#include "engine/errors.h"
#include "engine/file_io.h"
#include "engine/string_list.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace rivavez::dictionary {

namespace {

// Word files are small; anything this large is not one and is never read into memory.
constexpr size_t kMaxWordFileBytes = 64u << 20;

const std::string &utf8ToCp(const char *utf8, std::string &slot)
{
    if (slot.empty())
        slot = cp1251::fromUtf8(utf8);
    return slot;
}

std::string statusText(std::string_view word, bool added)
{
    static std::string head, addedTail, presentTail;
    std::string out = utf8ToCp("слов ", head);
    out.append(word);
    out += added ? utf8ToCp(" добавлено", addedTail) : utf8ToCp(" есть в базе", presentTail);
    return out;
}

// Folded (cp1251, lower-case) form of a file name as it is spelled on disk.
std::string foldedDiskName(const char *name)
{
    return cp1251::lower(cp1251::fromUtf8(name));
}

// Finds a file in `folder` whose name equals `name` ignoring letter case.
std::string findCaseVariant(const std::string &folder, const std::string &name)
{
    DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    const std::string wanted = foldedDiskName(name.c_str());
    std::string found;
    while (dirent *e = ::readdir(dir)) {
        if (std::strlen(e->d_name) > name.size() + 8)
            continue;
        if (foldedDiskName(e->d_name) == wanted && isRegularFile(folder + e->d_name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}


} // namespace

std::string_view prefixOf(std::string_view word)
{
    return word.substr(0, 2);
}

bool prefixIsPortable(std::string_view prefix)
{
    for (unsigned char c : prefix) {
        if (c < 0x20 || c == 0x7F)
            return false;
        if (std::strchr("<>:\"/\\|?*", c))
            return false;
    }
    return true;
}

std::string wordFileName(std::string_view word)
{
    const std::string_view prefix = prefixOf(word);
    if (!prefixIsPortable(prefix))
        return {};
    return cp1251::toUtf8(cp1251::lower(prefix)) + ".txt";
}

std::string DictionaryFilePath(const std::string &folder, std::string_view word)
{
    const std::string name = wordFileName(word);
    if (name.empty())
        return {};
    const std::string path = folder + name;
    if (isRegularFile(path))
        return path;
    const std::string variant = findCaseVariant(folder, name);
    return variant.empty() ? path : folder + variant;
}

namespace {

inline uint64_t hashBytes(std::string_view s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h ^ (h >> 29);
}

std::string readWordFileBytes(const std::string &path)
{
    bool truncated = false;
    std::string bytes = readFilePrefix(path, kMaxWordFileBytes, &truncated);
    if (truncated)
        throw Error("Файл словаря \"" + path + "\" слишком велик (больше 64 МБ): это не файл слов.");
    return bytes;
}

} // namespace

FoldedWordSet FoldedWordSet::readFile(const std::string &path)
{
    return fromBytes(readWordFileBytes(path));
}

FoldedWordSet FoldedWordSet::fromBytes(std::string bytes)
{
    FoldedWordSet set;
    const void *nul = std::memchr(bytes.data(), 0, bytes.size());
    if (nul)
        bytes.resize(static_cast<size_t>(static_cast<const char *>(nul) - bytes.data()));
    cp1251::lowerInPlace(bytes);
    set.data_ = std::move(bytes);
    const std::string &d = set.data_;
    const size_t n = d.size();
    size_t i = 0;
    while (i < n) {
        const char *p = d.data() + i;
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', n - i));
        size_t j = lf ? static_cast<size_t>(lf - d.data()) : n;
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', j - i));
        if (cr)
            j = static_cast<size_t>(cr - d.data());
        set.entries_.push_back(static_cast<uint32_t>(i));
        set.entries_.push_back(static_cast<uint32_t>(j - i));
        if (j < n && d[j] == '\r')
            ++j;
        if (j < n && d[j] == '\n')
            ++j;
        i = j;
    }
    set.count_ = set.entries_.size() / 2;
    size_t cap = 16;
    while (cap < set.count_ * 2)
        cap <<= 1;
    set.table_.assign(cap, 0);
    for (size_t e = 0; e < set.count_; ++e) {
        const std::string_view w(d.data() + set.entries_[2 * e], set.entries_[2 * e + 1]);
        size_t slot = hashBytes(w) & (cap - 1);
        while (set.table_[slot] != 0) {
            const uint32_t o = set.table_[slot] - 1;
            if (std::string_view(d.data() + set.entries_[2 * o], set.entries_[2 * o + 1]) == w)
                break;
            slot = (slot + 1) & (cap - 1);
        }
        if (set.table_[slot] == 0)
            set.table_[slot] = static_cast<uint32_t>(e + 1);
    }
    return set;
}

bool FoldedWordSet::contains(std::string_view w) const
{
    if (table_.empty())
        return false;
    const size_t mask = table_.size() - 1;
    size_t slot = hashBytes(w) & mask;
    while (table_[slot] != 0) {
        const uint32_t e = table_[slot] - 1;
        if (std::string_view(data_.data() + entries_[2 * e], entries_[2 * e + 1]) == w)
            return true;
        slot = (slot + 1) & mask;
    }
    return false;
}

Verdict LookupWord(const std::string &folder, std::string_view word)
{
    const std::string path = DictionaryFilePath(folder, word);
    if (path.empty() || !isRegularFile(path))
        return Verdict{word.size() <= 1, false};
    const FoldedWordSet words = FoldedWordSet::readFile(path);
    return Verdict{words.contains(cp1251::lower(word)), true};
}

std::string AddWord(const std::string &folder, std::string_view word)
{
    std::string path = DictionaryFilePath(folder, word);
    if (path.empty())
        throw FileError::cannotCreate(folder + cp1251::toUtf8(prefixOf(word)) + ".txt", EINVAL);
    StringList list;
    if (isRegularFile(path)) {
        list.setText(readWordFileBytes(path));
        if (list.indexOf(word) >= 0)
            return statusText(word, false);
    }
    list.add(std::string(word));
    replaceFileAtomically(path, list.text(), WriteFailure::CreateError);
    return statusText(word, true);
}

std::string WordFileCache::resolve(const std::string &name)
{
    if (isRegularFile(folder_ + name))
        return folder_ + name;
    if (!listed_) {
        listed_ = true;
        if (DIR *dir = ::opendir(folder_.empty() ? "." : folder_.c_str())) {
            while (dirent *e = ::readdir(dir))
                listing_.emplace(foldedDiskName(e->d_name), e->d_name);
            ::closedir(dir);
        }
    }
    auto it = listing_.find(foldedDiskName(name.c_str()));
    if (it != listing_.end() && isRegularFile(folder_ + it->second))
        return folder_ + it->second;
    return {};
}

Verdict WordFileCache::lookup(std::string_view word)
{
    const std::string key = wordFileName(word);
    if (key.empty())
        return Verdict{word.size() <= 1, false};
    auto it = files_.find(key);
    if (it == files_.end()) {
        Entry entry;
        const std::string path = resolve(key);
        if (!path.empty()) {
            entry.words = FoldedWordSet::readFile(path);
            entry.exists = true;
        }
        it = files_.emplace(key, std::move(entry)).first;
    }
    const Entry &e = it->second;
    if (!e.exists)
        return Verdict{word.size() <= 1, false};
    return Verdict{e.words.contains(cp1251::lower(word)), true};
}

void WordFileCache::invalidate(std::string_view word)
{
    files_.erase(wordFileName(word));
    listing_.clear();
    listed_ = false;
}

std::string defaultFolder()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "dic/";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1) + "dic/";
}

} // namespace rivavez::dictionary
