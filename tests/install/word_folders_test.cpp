// Where the installed program keeps its words and batch results: the shipped word files and
// the user's own judged together, additions written only to the user's folder, and the
// portable layout ("dic" beside the program) exactly as before.
#include "../hardening/support.h"

#include "dictionary/word_folders.h"
#include "documents/batch.h"
#include "engine/errors.h"
#include "engine/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace rivavez;
using rivavez::hardening::cp;
using rivavez::hardening::ScratchDir;
using rivavez::hardening::readFile;
using rivavez::hardening::writeFile;
namespace dic = rivavez::dictionary;

namespace {

// The names in a folder, sorted.
std::vector<std::string> listFolder(const std::string &folder)
{
    std::vector<std::string> names = hardening::listFolder(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Word files by name (UTF-8), contents in UTF-8 with CR LF.
using Files = std::map<std::string, std::string>;

void writeFolder(const std::string &folder, const Files &files)
{
    ::mkdir(folder.c_str(), 0755);
    for (const auto &[name, text] : files)
        writeFile(folder + name, cp(text));
}

// Every file of `folder` with its bytes: what must not change.
Files snapshot(const std::string &folder)
{
    Files out;
    for (const std::string &name : listFolder(folder))
        out[name] = readFile(folder + name);
    return out;
}

const Files kShipped = {
    {"ко.txt", "кот\r\nкошка\r\n"},
    {"я.txt", "я\r\n"},
    {"мо.txt", "москва\r\n"},
};
const Files kUser = {
    {"ко.txt", "коза\r\n"},  // a prefix both folders have
    {"ми.txt", "мир\r\n"},   // a prefix only the user has
    {"ё.txt", "ёлка\r\n"},   // a one-letter file without its own letter
};

// A shipped folder and a user folder under one scratch folder; the user folder may be left
// out, as for a user who never added a word.
struct TwoFolders {
    ScratchDir dir{"word-folders"};
    dic::WordFolders folders{dir.path() + "share/dic/", dir.path() + "home/.local/share/rivavez/dic/"};
    explicit TwoFolders(bool withUserFolder = true)
    {
        ::mkdir((dir.path() + "share").c_str(), 0755);
        writeFolder(folders.shipped, kShipped);
        if (withUserFolder) {
            for (const char *sub : {"home", "home/.local", "home/.local/share", "home/.local/share/rivavez"})
                ::mkdir((dir.path() + sub).c_str(), 0700);
            writeFolder(folders.user, kUser);
        }
    }
};

struct AddFailure {
    std::string message; // empty when nothing was thrown
};

AddFailure tryAdd(dic::Dictionary &d, const std::string &word)
{
    try {
        d.addWord(word);
    } catch (const FileError &e) {
        return {e.what()};
    }
    return {};
}

} // namespace

// The reference for two folders is one folder whose word files hold both folders' entries:
// a word is known if either folder has it, and a file in either folder takes the one-letter
// rule's place. Every way of asking (single look-ups, a whole pass streamed or kept) agrees.
TEST(WordFolders, TwoFoldersJudgeAsTheirMergedFiles)
{
    for (const bool withUser : {true, false}) {
        TwoFolders t(withUser);
        ScratchDir mergedDir("word-folders-merged");
        const std::string merged = mergedDir.path();
        writeFolder(merged, kShipped);
        if (withUser)
            for (const auto &[name, text] : kUser)
                writeFile(merged + name, (kShipped.count(name) ? cp(kShipped.at(name)) : std::string()) + cp(text));

        const std::vector<std::string> words = {cp("кот"), cp("коза"), cp("мир"), cp("москва"), cp("конь"),
                                                cp("дом"), cp("я"), cp("ю"), cp("ё"), cp("ёлка"), cp("Коза")};
        std::vector<std::string> problems;
        for (const auto mode : {dic::WordFileCache::Streaming, dic::WordFileCache::KeepFiles}) {
            dic::Dictionary single(t.folders, mode), many(t.folders, mode);
            std::vector<char> accepted;
            many.judgeMany(words, accepted, nullptr);
            for (size_t i = 0; i < words.size(); ++i) {
                const bool expected = dic::LookupWord(merged, words[i]).accepted;
                if (single.lookup(words[i]).accepted != expected || static_cast<bool>(accepted[i]) != expected)
                    problems.push_back(words[i]);
            }
        }
        EXPECT_TRUE(problems.empty()) << (withUser ? "with" : "without") << " the user folder, wrong for: "
                                      << ::testing::PrintToString(problems);
        if (withUser) {
            dic::Dictionary d(t.folders);
            EXPECT_TRUE(d.lookup(cp("мир")).accepted) << "a word only the user's folder holds is known";
            EXPECT_FALSE(d.lookup(cp("ё")).accepted) << "the user's one-letter file decides for its letter";
        }
    }
}

TEST(WordFolders, AddingWritesOnlyTheUserFolder)
{
    TwoFolders t(false);
    const Files shippedBefore = snapshot(t.folders.shipped);
    dic::Dictionary d(t.folders, dic::WordFileCache::KeepFiles);

    // Present in the shipped files: reported as the single folder reports it, nothing made.
    EXPECT_EQ(d.addWord(cp("Кот")), cp("слов Кот есть в базе"));
    EXPECT_FALSE(isDirectory(t.folders.user)) << "nothing to write, so no folder is made";

    // A new word makes the user's folder (for this user only) and its word file.
    EXPECT_FALSE(d.lookup(cp("конь")).accepted);
    EXPECT_EQ(d.addWord(cp("Конь")), cp("слов Конь добавлено"));
    struct stat st{};
    ASSERT_EQ(::stat(t.folders.user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(readFile(t.folders.user + "ко.txt"), cp("Конь\r\n"));
    EXPECT_TRUE(d.lookup(cp("конь")).accepted) << "the kept files see the addition";

    // Added once more, then another word of the same prefix appended after it.
    EXPECT_EQ(d.addWord(cp("конь")), cp("слов конь есть в базе"));
    EXPECT_EQ(d.addWord(cp("Кобра")), cp("слов Кобра добавлено"));
    EXPECT_EQ(readFile(t.folders.user + "ко.txt"), cp("Конь\r\nКобра\r\n"));
    // The empty word goes to the user's ".txt", as the one folder's did.
    EXPECT_EQ(d.addWord(""), cp("слов  добавлено"));
    EXPECT_EQ(readFile(t.folders.user + ".txt"), "\r\n");

    EXPECT_EQ(snapshot(t.folders.shipped), shippedBefore) << "the shipped folder is never written";
    EXPECT_EQ(listFolder(t.folders.user), (std::vector<std::string>{".txt", "ко.txt"}));
}

// Where the user's folder cannot be made or written, the file-create message names the word
// file that would have been written, with the system's reason; nothing is written anywhere.
TEST(WordFolders, UnwritableUserFolderGivesTheFileCreateMessage)
{
    {
        TwoFolders t(false);
        const Files shippedBefore = snapshot(t.folders.shipped);
        writeFile(t.dir.path() + "home", "a file where the home folder should be");
        dic::Dictionary d(t.folders);
        const AddFailure f = tryAdd(d, cp("Конь"));
        EXPECT_EQ(f.message, "Cannot create file \"" + t.folders.user + "ко.txt\". " + std::strerror(ENOTDIR));
        const AddFailure bad = tryAdd(d, "a|b");
        EXPECT_EQ(bad.message.rfind("Cannot create file \"" + t.folders.user + "a|.txt\".", 0), 0u) << bad.message;
        EXPECT_EQ(snapshot(t.folders.shipped), shippedBefore);
    }
    {
        TwoFolders t(true);
        const Files userBefore = snapshot(t.folders.user);
        const hardening::ChildResult r = hardening::runUnprivileged(t.dir.path(), [&](std::string &report) {
            ::chmod(t.folders.user.c_str(), 0555);
            dic::Dictionary d(t.folders);
            const AddFailure f = tryAdd(d, cp("Конь"));
            const std::string expected = "Cannot create file \"" + t.folders.user + "ко.txt\". " + std::strerror(EACCES);
            if (f.message != expected)
                report = "message \"" + f.message + "\", expected \"" + expected + "\"";
            else if (d.addWord(cp("коза")) != cp("слов коза есть в базе"))
                report = "a word the user's folder holds was not reported present";
            return report.empty() ? 0 : 1;
        });
        EXPECT_EQ(r.exitCode, 0) << r.output;
        ::chmod(t.folders.user.c_str(), 0755);
        EXPECT_EQ(snapshot(t.folders.user), userBefore);
    }
}

// A "dic" folder beside the program: it alone is read and written, as before.
TEST(WordFolders, PortableLayoutIsOneFolderAsBefore)
{
    ScratchDir dir("word-folders-portable");
    const std::string program = dir.path() + "prog/";
    ::mkdir(program.c_str(), 0755);
    writeFolder(program + "dic/", kShipped);
    const dic::WordFolders f = dic::locateWordFolders(program, [](const char *) { return "/elsewhere"; });
    EXPECT_EQ(f.shipped, program + "dic/");
    EXPECT_EQ(f.user, "");
    EXPECT_EQ(dic::dataFolder(program), program);

    dic::Dictionary d(f);
    for (const char *w : {"кот", "ю", "дом", "я"})
        EXPECT_EQ(d.lookup(cp(w)).accepted, dic::LookupWord(f.shipped, cp(w)).accepted) << w;
    EXPECT_EQ(d.addWord(cp("Конь")), cp("слов Конь добавлено"));
    EXPECT_EQ(readFile(f.shipped + "ко.txt"), cp("кот\r\nкошка\r\nКонь\r\n"));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"prog"}) << "nothing written outside the program folder";
}

TEST(WordFolders, InstalledLayoutFindsTheDataAndTheUserFolders)
{
    ScratchDir dir("word-folders-installed");
    const std::string bin = dir.path() + "usr/bin/";
    struct Case {
        const char *name;
        std::map<std::string, const char *> env;
        std::string user;
    };
    const std::vector<Case> cases = {
        {"XDG_DATA_HOME", {{"XDG_DATA_HOME", "/data/me"}, {"HOME", "/home/me"}}, "/data/me/rivavez/dic/"},
        {"trailing slash", {{"XDG_DATA_HOME", "/data/me/"}, {"HOME", "/home/me"}}, "/data/me/rivavez/dic/"},
        {"default under HOME", {{"HOME", "/home/me"}}, "/home/me/.local/share/rivavez/dic/"},
        {"relative XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/me"}},
         "/home/me/.local/share/rivavez/dic/"},
    };
    for (const Case &c : cases) {
        const dic::WordFolders f = dic::locateWordFolders(bin, [&](const char *name) -> const char * {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second;
        });
        EXPECT_EQ(f.shipped, dir.path() + "usr/share/rivavez/dic/") << c.name;
        EXPECT_EQ(f.user, c.user) << c.name;
    }
    EXPECT_EQ(dic::dataFolder(bin), dir.path() + "usr/share/rivavez/");
}

// Batch results stay beside a portable program its user may write; an installed program
// (no "dic" beside it) or a read-only copy sends them to the documents folder.
TEST(BatchFolder, BesideAPortableProgramElseInTheDocumentsFolder)
{
    ScratchDir dir("batch-folder");
    const std::string portable = dir.path() + "portable/", installed = dir.path() + "usr/bin/";
    ::mkdir(portable.c_str(), 0755);
    ::mkdir((portable + "dic").c_str(), 0755);
    ::mkdir((dir.path() + "usr").c_str(), 0755);
    ::mkdir(installed.c_str(), 0755);
    const std::string docs = "/home/me/Документы";
    EXPECT_EQ(documents::batchFolderFor(portable, docs), portable + "пакетная обработка");
    EXPECT_EQ(documents::batchFolderFor(installed, docs), docs + "/пакетная обработка")
        << "even for a user who may write the program's folder";

    const hardening::ChildResult r = hardening::runUnprivileged(dir.path(), [&](std::string &report) {
        ::chmod(portable.c_str(), 0555);
        report = documents::batchFolderFor(portable, docs);
        return report == docs + "/пакетная обработка" ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0) << "a read-only portable copy wrote to " << r.output;
    ::chmod(portable.c_str(), 0755);

}

// The documents folder: the variable, else the desktop's user-dirs.dirs (a Russian desktop
// names ~/Документы there), else ~/Documents.
TEST(BatchFolder, DocumentsFolderOfTheDesktop)
{
    ScratchDir dir("documents-folder");
    const std::string home = dir.path() + "home", config = dir.path() + "config";
    ::mkdir(config.c_str(), 0755);
    const char *keep[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
    std::map<std::string, std::string> saved;
    for (const char *name : keep)
        if (const char *v = std::getenv(name))
            saved[name] = v;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");

    EXPECT_EQ(documents::documentsFolder(), home + "/Documents");
    writeFile(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
    EXPECT_EQ(documents::documentsFolder(), home + "/Документы");
    ::setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    EXPECT_EQ(documents::documentsFolder(), "/srv/docs");

    for (const char *name : keep) {
        if (saved.count(name))
            ::setenv(name, saved[name].c_str(), 1);
        else
            ::unsetenv(name);
    }
}
