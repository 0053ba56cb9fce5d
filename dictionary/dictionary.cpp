#include "dictionary.h"

#include "engine/cp1251.h"
#include "engine/errors.h"
#include "engine/file_io.h"
#include "engine/string_list.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Folded (cp1251, lower-case) form of a file name as it is spelled on disk. Names are UTF-8
// here; a name that is not (a dictionary copied from a system that spells names in cp1251)
// is taken as cp1251 bytes, so its words are still found.
std::string foldedDiskName(const char *name)
{
    const std::string_view n(name);
    return cp1251::lower(cp1251::isValidUtf8(n) ? cp1251::fromUtf8(n) : std::string(n));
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

Error wordFileTooLarge(const std::string &path)
{
    return Error("Файл словаря \"" + path + "\" слишком велик (больше 64 МБ): это не файл слов.");
}

// Folds the letters of `bytes` in place and calls f(start, length, hash) for every line,
// hashing as hashBytes does; lines end at CR, LF or CR LF.
template <typename F>
void forEachFoldedLine(std::string &bytes, F f)
{
    unsigned char *b = reinterpret_cast<unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const size_t start = i;
        uint64_t h = 0xcbf29ce484222325ull;
        while (i < n && b[i] != '\r' && b[i] != '\n') {
            const unsigned char c = cp1251::kLowerTable[b[i]];
            b[i] = c;
            h = (h ^ c) * 0x100000001b3ull;
            ++i;
        }
        f(start, i - start, h ^ (h >> 29));
        if (i < n && b[i] == '\r')
            ++i;
        if (i < n && b[i] == '\n')
            ++i;
    }
}

std::string readWordFileBytes(const std::string &path)
{
    // A regular file is judged by its size before a byte is read, so a huge one costs
    // neither time nor memory; the read itself still stops at the limit, for a file that
    // grows meanwhile or one that is not regular.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxWordFileBytes)
        throw wordFileTooLarge(path);
    bool truncated = false;
    std::string bytes = readFilePrefix(path, kMaxWordFileBytes, &truncated);
    if (truncated)
        throw wordFileTooLarge(path);
    return bytes;
}

} // namespace

std::string readWordFile(const std::string &path)
{
    std::string bytes = readWordFileBytes(path);
    if (const void *nul = std::memchr(bytes.data(), 0, bytes.size()))
        bytes.resize(static_cast<size_t>(static_cast<const char *>(nul) - bytes.data()));
    return bytes;
}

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
    set.data_ = std::move(bytes);
    std::string &d = set.data_;
    // One pass folds the letters, finds the line ends and enters each line in the table.
    // Each slot: the hash's upper half and the entry index + 1. A line already entered (a
    // duplicate, a blank line) is counted but not entered again: membership does not care,
    // and equal lines would otherwise pile up in one ever longer probe run.
    std::vector<uint64_t> hashes; // of the entered lines, for growing the table
    size_t cap = 1024; // sized for lines of about 16 bytes, grown when they are shorter
    while (cap < d.size() / 8)
        cap <<= 1;
    set.table_.assign(cap, 0);
    auto place = [&](uint64_t h, uint64_t value) {
        size_t slot = h & (cap - 1);
        while (set.table_[slot] != 0)
            slot = (slot + 1) & (cap - 1);
        set.table_[slot] = value;
    };
    forEachFoldedLine(d, [&](size_t start, size_t len, uint64_t h) {
        ++set.count_;
        const uint64_t tag = h & 0xFFFFFFFF00000000ull;
        const std::string_view line(d.data() + start, len);
        for (size_t slot = h & (cap - 1); set.table_[slot] != 0; slot = (slot + 1) & (cap - 1)) {
            const uint64_t v = set.table_[slot];
            const uint32_t e = static_cast<uint32_t>(v) - 1;
            if ((v & 0xFFFFFFFF00000000ull) == tag &&
                std::string_view(d.data() + set.entries_[2 * e], set.entries_[2 * e + 1]) == line)
                return;
        }
        set.entries_.push_back(static_cast<uint32_t>(start));
        set.entries_.push_back(static_cast<uint32_t>(len));
        hashes.push_back(h);
        if (hashes.size() * 2 > cap) {
            cap <<= 1;
            set.table_.assign(cap, 0);
            for (size_t e = 0; e < hashes.size(); ++e)
                place(hashes[e], (hashes[e] & 0xFFFFFFFF00000000ull) | static_cast<uint64_t>(e + 1));
        } else {
            place(h, tag | static_cast<uint64_t>(hashes.size()));
        }
    });
    return set;
}

bool FoldedWordSet::contains(std::string_view w) const
{
    if (table_.empty())
        return false;
    const uint64_t h = hashBytes(w);
    const uint64_t tag = h & 0xFFFFFFFF00000000ull;
    const size_t mask = table_.size() - 1;
    size_t slot = h & mask;
    while (table_[slot] != 0) {
        const uint64_t v = table_[slot];
        if ((v & 0xFFFFFFFF00000000ull) == tag) {
            const uint32_t e = static_cast<uint32_t>(v) - 1;
            if (std::string_view(data_.data() + entries_[2 * e], entries_[2 * e + 1]) == w)
                return true;
        }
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

namespace {

// Holds an exclusive lock over the updates of a dictionary folder's word files, so that
// two programs adding words at once each read the file the other wrote. The folder itself
// is locked: that needs no write access and leaves no file behind.
class UpdateLock {
public:
    explicit UpdateLock(const std::string &folder)
    {
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return; // nothing to lock: the write itself reports why it fails
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~UpdateLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UpdateLock(const UpdateLock &) = delete;
    UpdateLock &operator=(const UpdateLock &) = delete;

private:
    int fd_ = -1;
};

} // namespace

std::string AddWord(const std::string &folder, std::string_view word)
{
    if (wordFileName(word).empty())
        throw FileError::cannotCreate(folder + cp1251::toUtf8(prefixOf(word)) + ".txt", EINVAL);
    // Find, read, append and replace under the lock, so the file found is the one written.
    const UpdateLock lock(folder);
    const std::string path = DictionaryFilePath(folder, word);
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

namespace {

bool fileStamp(const std::string &path, uint64_t out[4])
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out[0] = static_cast<uint64_t>(st.st_dev);
    out[1] = static_cast<uint64_t>(st.st_ino);
    out[2] = static_cast<uint64_t>(st.st_size);
    out[3] = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec);
    return true;
}

} // namespace

void WordFileCache::dropChangedFiles()
{
    listing_.clear();
    listed_ = false;
    for (auto it = files_.begin(); it != files_.end();) {
        uint64_t now[4];
        const bool keep = it->second.exists && fileStamp(it->second.path, now) &&
                          std::equal(std::begin(now), std::end(now), std::begin(it->second.stamp));
        it = keep ? std::next(it) : files_.erase(it);
    }
}

bool WordFileCache::changeCheckDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (checkInterval_ > 0 && lastCheck_.time_since_epoch().count() != 0 &&
        now - lastCheck_ < std::chrono::duration<double>(checkInterval_))
        return false;
    lastCheck_ = now;
    return true;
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
            fileStamp(path, entry.stamp);
            entry.words = FoldedWordSet::readFile(path);
            entry.exists = true;
            entry.path = path;
        }
        it = files_.emplace(key, std::move(entry)).first;
    }
    const Entry &e = it->second;
    if (!e.exists)
        return Verdict{word.size() <= 1, false};
    return Verdict{e.words.contains(cp1251::lower(word)), true};
}

void WordFileCache::judgeMany(const std::vector<std::string> &words, std::vector<char> &accepted,
                              const std::function<void()> &afterFileRead)
{
    accepted.assign(words.size(), 0);
    if (mode_ == KeepFiles && changeCheckDue())
        dropChangedFiles();
    // Group the words by word file, keeping the order in which the files first come up.
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::vector<uint32_t>> groups;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string key = wordFileName(words[i]);
        if (key.empty()) {
            accepted[i] = words[i].size() <= 1;
            continue;
        }
        auto [it, fresh] = groups.try_emplace(key);
        if (fresh)
            keys.push_back(key);
        it->second.push_back(static_cast<uint32_t>(i));
    }
    for (const std::string &key : keys) {
        const std::vector<uint32_t> &group = groups[key];
        auto cached = files_.find(key);
        if (cached != files_.end()) {
            for (uint32_t i : group)
                accepted[i] = cached->second.exists ? cached->second.words.contains(cp1251::lower(words[i]))
                                                    : words[i].size() <= 1;
            continue;
        }
        const std::string path = resolve(key);
        if (path.empty()) {
            for (uint32_t i : group)
                accepted[i] = words[i].size() <= 1;
            // Between change checks a missing file stays missing, as a held one stays unchanged.
            if (mode_ == KeepFiles && checkInterval_ > 0)
                files_.emplace(key, Entry{});
            continue;
        }
        if (mode_ == KeepFiles) {
            Entry entry;
            fileStamp(path, entry.stamp);
            entry.words = FoldedWordSet::readFile(path);
            entry.exists = true;
            entry.path = path;
            const Entry &e = files_.emplace(key, std::move(entry)).first->second;
            for (uint32_t i : group)
                accepted[i] = e.words.contains(cp1251::lower(words[i]));
            if (afterFileRead)
                afterFileRead();
            continue;
        }
        // A small table of the group's words, then one pass over the file's lines.
        std::string bytes = readWordFile(path);
        std::vector<std::string> folded;
        folded.reserve(group.size());
        size_t cap = 16;
        while (cap < group.size() * 4)
            cap <<= 1;
        std::vector<uint32_t> table(cap, 0);
        std::vector<uint64_t> hashes;
        for (uint32_t i : group) {
            folded.push_back(cp1251::lower(words[i]));
            const uint64_t h = hashBytes(folded.back());
            hashes.push_back(h);
            size_t slot = h & (cap - 1);
            while (table[slot] != 0)
                slot = (slot + 1) & (cap - 1);
            table[slot] = static_cast<uint32_t>(folded.size());
        }
        forEachFoldedLine(bytes, [&](size_t start, size_t len, uint64_t h) {
            const std::string_view line(bytes.data() + start, len);
            for (size_t slot = h & (cap - 1); table[slot] != 0; slot = (slot + 1) & (cap - 1)) {
                const uint32_t k = table[slot] - 1;
                if (hashes[k] == h && folded[k] == line)
                    accepted[group[k]] = 1;
            }
        });
        if (afterFileRead)
            afterFileRead();
    }
}

void WordFileCache::invalidate(std::string_view word)
{
    files_.erase(wordFileName(word));
    listing_.clear();
    listed_ = false;
}

std::string addWordStatus(std::string_view word, bool added)
{
    return statusText(word, added);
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
