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

std::unordered_set<std::string> readWordFileFolded(const std::string &path)
{
    bool truncated = false;
    std::string bytes = readFilePrefix(path, kMaxWordFileBytes, &truncated);
    if (truncated)
        throw Error("Файл словаря \"" + path + "\" слишком велик (больше 64 МБ): это не файл слов.");
    const void *nul = std::memchr(bytes.data(), 0, bytes.size());
    if (nul)
        bytes.resize(static_cast<size_t>(static_cast<const char *>(nul) - bytes.data()));
    cp1251::lowerInPlace(bytes);
    std::unordered_set<std::string> words;
    words.reserve(bytes.size() / 10 + 1);
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        size_t j = i;
        while (j < n && bytes[j] != '\r' && bytes[j] != '\n')
            ++j;
        words.emplace(bytes.data() + i, j - i);
        if (j < n && bytes[j] == '\r')
            ++j;
        if (j < n && bytes[j] == '\n')
            ++j;
        i = j;
    }
    return words;
}

Verdict LookupWord(const std::string &folder, std::string_view word)
{
    const std::string path = DictionaryFilePath(folder, word);
    if (path.empty() || !isRegularFile(path))
        return Verdict{word.size() <= 1, false};
    const auto words = readWordFileFolded(path);
    return Verdict{words.count(cp1251::lower(word)) > 0, true};
}

std::string AddWord(const std::string &folder, std::string_view word)
{
    std::string path = DictionaryFilePath(folder, word);
    if (path.empty())
        throw FileError::cannotCreate(folder + cp1251::toUtf8(prefixOf(word)) + ".txt", EINVAL);
    StringList list;
    if (isRegularFile(path)) {
        bool truncated = false;
        const std::string bytes = readFilePrefix(path, kMaxWordFileBytes, &truncated);
        if (truncated)
            throw Error("Файл словаря \"" + path + "\" слишком велик (больше 64 МБ): это не файл слов.");
        list.setText(bytes);
        if (list.indexOf(word) >= 0)
            return statusText(word, false);
    }
    list.add(std::string(word));
    replaceFileAtomically(path, list.text(), WriteFailure::CreateError);
    return statusText(word, true);
}

Verdict WordFileCache::lookup(std::string_view word)
{
    const std::string key = wordFileName(word);
    if (key.empty())
        return Verdict{word.size() <= 1, false};
    auto it = files_.find(key);
    if (it == files_.end()) {
        auto entry = std::make_shared<Entry>();
        const std::string path = DictionaryFilePath(folder_, word);
        if (isRegularFile(path)) {
            entry->words = readWordFileFolded(path);
            entry->exists = true;
        }
        it = files_.emplace(key, std::move(entry)).first;
    }
    const Entry &e = *it->second;
    if (!e.exists)
        return Verdict{word.size() <= 1, false};
    return Verdict{e.words.count(cp1251::lower(word)) > 0, true};
}

void WordFileCache::invalidate(std::string_view word)
{
    files_.erase(wordFileName(word));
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
