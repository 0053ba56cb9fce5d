/*
 * Makes two temporary folders on first use, each created by mkdtemp under TMPDIR (or /tmp) and
 * recorded so that one exit handler removes them all. The dictionary folder is filled once with
 * small word files whose contents are converted from UTF-8 to cp1251 while their names stay UTF-8.
 * Each later call returns the same path.
 */
#include "fuzz_dictionary.h"

#include "engine/cp1251.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace rivavez::fuzz {

namespace {

std::vector<std::string> &foldersToRemove()
{
    // A function-local static, so the list is built on first use.
    static std::vector<std::string> folders;
    return folders;
}

void removeFolders()
{
    for (const auto &f : foldersToRemove()) {
        std::error_code ec;
        // The error_code overload does not throw, so a failed removal at exit is ignored.
        std::filesystem::remove_all(f, ec);
    }
}

std::string makeFolder(const char *tag)
{
    // mkdtemp fills in the trailing XXXXXX in place, which is why the template is a mutable
    // string.
    std::string tmpl = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/rivavez-fuzz-" + tag + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    // Registered only with the first folder, so removeFolders runs once and clears every folder.
    if (foldersToRemove().empty())
        std::atexit(removeFolders);
    foldersToRemove().push_back(tmpl);
    return tmpl + "/";
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

} // namespace

const std::string &dictionaryFolder()
{
    // A lambda that initialises a static runs once, so the files are written once per process.
    static const std::string folder = [] {
        const std::string dir = makeFolder("dic");
        auto cp = [](const char *utf8) { return cp1251::fromUtf8(utf8); };
        auto name = [](const char *utf8) { return std::string(utf8); }; // file names are UTF-8
        writeFile(dir + name("пр.txt"), cp("привет\r\nпример\r\nправка\r\nПрочее\r\n"));
        writeFile(dir + name("мы.txt"), cp("мыла\r\nмы\r\n"));
        writeFile(dir + name("ма.txt"), cp("мама\nмаша\n"));
        writeFile(dir + name("ра.txt"), cp("раму\r\nраз\r\nрадио-\r\n"));
        writeFile(dir + name("те.txt"), cp("текст\r\nтест\r\nтеле\r\n"));
        writeFile(dir + name("ЭТ.txt"), cp("это\r\nэтот\r\n")); // upper-case name
        // Latin files are written raw, and the last file has no final line break.
        writeFile(dir + name("he.txt"), "hello\r\nHELP\r\n");
        writeFile(dir + name("wo.txt"), "world\r\nword");
        writeFile(dir + name("12.txt"), "123\r\n12\r\n");
        return dir;
    }();
    return folder;
}

const std::string &scratchFolder()
{
    static const std::string folder = makeFolder("scratch");
    return folder;
}

} // namespace rivavez::fuzz
