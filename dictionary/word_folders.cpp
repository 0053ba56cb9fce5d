#include "word_folders.h"

#include "engine/cp1251.h"
#include "engine/errors.h"
#include "engine/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The data folder relative to the folder of the executables, set by the build from the
// install directories (normally "../share/rivavez").
#ifndef RIVAVEZ_DATA_FROM_BIN
#define RIVAVEZ_DATA_FROM_BIN "../share/rivavez"
#endif

namespace rivavez::dictionary {

namespace {

std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// A base folder named by an environment variable counts only when it is an absolute path.
std::string absoluteOrEmpty(const char *value)
{
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// The user's home folder: $HOME when it is absolute, else the password database's.
std::string homeFolder(const std::function<const char *(const char *)> &env)
{
    std::string home = absoluteOrEmpty(env("HOME"));
    if (home.empty())
        if (const passwd *pw = ::getpwuid(::getuid()))
            home = absoluteOrEmpty(pw->pw_dir);
    return home;
}

// $<variable> when it is absolute, else ~/<fallback>; empty with no home folder.
std::string xdgBase(const std::function<const char *(const char *)> &env, const char *variable, const char *fallback)
{
    const std::string base = absoluteOrEmpty(env(variable));
    if (!base.empty())
        return base;
    const std::string home = homeFolder(env);
    return home.empty() ? std::string() : withSlash(home) + fallback;
}

} // namespace

int makeFolders(const std::string &folder)
{
    std::string path;
    size_t pos = 0;
    while (pos < folder.size()) {
        const size_t slash = folder.find('/', pos + 1);
        pos = slash == std::string::npos ? folder.size() : slash;
        path = folder.substr(0, pos);
        if (path.empty() || path == "/" || isDirectory(path))
            continue;
        if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && isDirectory(path)))
            return errno == EEXIST ? ENOTDIR : errno; // a file stands where the folder should be
    }
    return 0;
}

std::string programFolder()
{
    const std::string dic = defaultFolder(); // the executable's folder + "dic/"
    return dic.substr(0, dic.size() - 4);
}

bool isPortableLayout(const std::string &programFolder)
{
    return isDirectory(programFolder + "dic");
}

std::string dataFolder(const std::string &programFolder)
{
    if (isPortableLayout(programFolder))
        return programFolder;
    return withSlash(std::filesystem::path(programFolder + RIVAVEZ_DATA_FROM_BIN).lexically_normal().string());
}

std::string dataFolder()
{
    return dataFolder(programFolder());
}

WordFolders locateWordFolders(const std::string &programFolder,
                              const std::function<const char *(const char *)> &env)
{
    if (isPortableLayout(programFolder))
        return WordFolders{programFolder + "dic/", {}};
    const std::string dataHome = xdgBase(env, "XDG_DATA_HOME", ".local/share");
    // With no home folder at all, words are added where they are read; that fails with the
    // file-create message unless the user may write the shipped folder.
    return WordFolders{dataFolder(programFolder) + "dic/",
                       dataHome.empty() ? std::string() : withSlash(dataHome) + "rivavez/dic/"};
}

WordFolders defaultWordFolders()
{
    return locateWordFolders(programFolder(), [](const char *name) { return std::getenv(name); });
}

std::string locateCacheFolder(const std::function<const char *(const char *)> &env)
{
    const std::string cache = xdgBase(env, "XDG_CACHE_HOME", ".cache");
    return cache.empty() ? std::string() : withSlash(cache) + "rivavez/";
}

std::string defaultCacheFolder()
{
    return locateCacheFolder([](const char *name) { return std::getenv(name); });
}

Dictionary::Dictionary(WordFolders folders, WordFileCache::Mode mode)
    : folders_(std::move(folders)), shipped_(folders_.shipped, mode)
{
    if (!folders_.user.empty())
        user_ = std::make_unique<WordFileCache>(folders_.user, mode);
}

Verdict Dictionary::lookup(std::string_view word)
{
    const Verdict shipped = shipped_.lookup(word);
    if (!user_ || (shipped.readFile && shipped.accepted))
        return shipped;
    const Verdict user = user_->lookup(word);
    // A user's word file decides when the shipped folder did not accept the word from a file
    // of its own; with no file in either folder the shipped verdict (by length) stands.
    return user.readFile ? Verdict{user.accepted, true} : shipped;
}

void Dictionary::judgeMany(const std::vector<std::string> &words, std::vector<char> &accepted,
                           const std::function<void()> &afterFileRead)
{
    shipped_.judgeMany(words, accepted, afterFileRead);
    if (!user_)
        return;
    // Longer words: the user's folder is asked only about those the shipped one rejected.
    // Words of one character (or none) may be accepted for want of a file, so the two
    // folders' files are consulted one by one.
    std::vector<std::string> rest;
    std::vector<size_t> restIndex, shortIndex;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].size() <= 1)
            shortIndex.push_back(i);
        else if (!accepted[i]) {
            rest.push_back(words[i]);
            restIndex.push_back(i);
        }
    }
    std::vector<char> userAccepted;
    user_->judgeMany(rest, userAccepted, afterFileRead); // also drops the user's files changed on disk
    for (size_t k = 0; k < rest.size(); ++k)
        accepted[restIndex[k]] = userAccepted[k];
    for (size_t i : shortIndex)
        accepted[i] = lookup(words[i]).accepted;
}

std::string Dictionary::addWord(std::string_view word)
{
    if (!user_) {
        std::string status = AddWord(folders_.shipped, word);
        shipped_.invalidate(word);
        return status;
    }
    // The shipped folder is read, never written: a word it holds is present already.
    const Verdict shipped = LookupWord(folders_.shipped, word);
    if (shipped.readFile && shipped.accepted)
        return addWordStatus(word, false);
    if (const int err = makeFolders(folders_.user)) {
        const std::string name = wordFileName(word);
        throw FileError::cannotCreate(folders_.user + (name.empty() ? cp1251::toUtf8(prefixOf(word)) + ".txt" : name), err);
    }
    std::string status = AddWord(folders_.user, word);
    user_->invalidate(word);
    return status;
}

void Dictionary::setChangeCheckInterval(double seconds)
{
    shipped_.setChangeCheckInterval(seconds);
    if (user_)
        user_->setChangeCheckInterval(seconds);
}

} // namespace rivavez::dictionary
