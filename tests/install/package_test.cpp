// The installed program: the Debian package built from this build tree, inspected as dpkg
// sees it, and an install under DESTDIR whose rivavez-cli corrects a document with the
// shipped dictionary and the user's own words.
#include "../hardening/support.h"

#include "dictionary/dictionary.h"
#include "engine/cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace rivavez;
using rivavez::hardening::ProcessResult;
using rivavez::hardening::readFile;
using rivavez::hardening::ScratchDir;
using rivavez::hardening::writeFile;

namespace {

// The names in a folder, sorted.
std::vector<std::string> listFolder(const std::string &folder)
{
    std::vector<std::string> names = hardening::listFolder(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a program found on PATH (or named by its path), with `env` settings before it.
ProcessResult run(std::vector<std::string> argv, const std::string &workDir = {})
{
    argv.insert(argv.begin(), "/usr/bin/env");
    return hardening::runProgram(argv, workDir);
}

const std::string kBuild = RIVAVEZ_BUILD_DIR;
const std::string kBin = RIVAVEZ_BIN_DIR;
const std::string kDocument = std::string(RIVAVEZ_FIXTURES) + "/handbook-ru.cp1251.txt";

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The word file names of the generated dictionary beside the build's programs.
std::set<std::string> builtWordFiles()
{
    std::set<std::string> out;
    for (const std::string &name : listFolder(kBin + "/dic/"))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
            out.insert(name);
    return out;
}

// `rivavez-cli --json` on the test document, with a home of its own.
ProcessResult correct(const std::string &cli, const std::string &home, std::vector<std::string> extra = {})
{
    std::vector<std::string> argv = {"-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "HOME=" + home, cli, "--json"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(kDocument);
    return run(argv);
}

// `rivavez-cli --words` on the given words, with a home of its own.
ProcessResult judgeWords(const std::string &cli, const std::string &home, const std::string &words,
                         std::vector<std::string> extra = {})
{
    writeFile(home + "/words.txt", words);
    std::vector<std::string> argv = {"-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "HOME=" + home, cli};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"--suggest", "3", "--words", home + "/words.txt"});
    const ProcessResult r = run(argv);
    ::unlink((home + "/words.txt").c_str());
    return r;
}

// Misspellings of common words (the frequency list ranks their suggestions) and a known word.
const char *kWords = "карова\nмалако\nсабака\nghbdtn\nсобака\n";

// The "errors" array of a --json line, as its JSON strings.
std::vector<std::string> errorsOf(const std::string &json)
{
    const size_t start = json.find("\"errors\":[");
    const size_t end = json.find("],\"red_spans\"");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    const std::string list = json.substr(start + 10, end - start - 10);
    std::vector<std::string> out;
    size_t i = 0;
    while (i < list.size()) {
        const size_t close = list.find("\",\"", i + 1);
        const size_t stop = close == std::string::npos ? list.size() - 1 : close;
        out.push_back(list.substr(i + 1, stop - i - 1));
        i = stop + 2;
    }
    return out;
}

std::string fieldOf(const std::string &deb, const char *field)
{
    const ProcessResult r = run({"dpkg-deb", "-f", deb, field});
    std::string v = r.out;
    while (!v.empty() && v.back() == '\n')
        v.pop_back();
    return v;
}

std::map<std::string, std::string> desktopEntry(const std::string &path)
{
    std::map<std::string, std::string> keys;
    for (const std::string &line : lines(readFile(path))) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

} // namespace

TEST(Package, HoldsTheProgramsTheDictionaryTheMenuEntryAndTheManPage)
{
    ScratchDir out("package");
    const ProcessResult built = run({RIVAVEZ_CPACK, "-G", "DEB", "--config", kBuild + "/CPackConfig.cmake",
                                            "-B", out.path() + "out"}, kBuild);
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    std::string deb;
    for (const std::string &name : listFolder(out.path() + "out/"))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0)
            deb = out.path() + "out/" + name;
    ASSERT_FALSE(deb.empty()) << built.out;

    // Fields: dependencies from the linked libraries; LibreOffice only recommended.
    EXPECT_EQ(fieldOf(deb, "Package"), "rivavez");
    EXPECT_EQ(fieldOf(deb, "Version"), "1.54");
    const std::string depends = fieldOf(deb, "Depends"), recommends = fieldOf(deb, "Recommends");
    for (const char *p : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6", "libqt6printsupport6",
                          "qt6-qpa-plugins", "libjpeg62-turbo", "libstdc++6", "libc6"})
        EXPECT_NE(depends.find(p), std::string::npos) << p << " missing from Depends: " << depends;
    EXPECT_EQ(depends.find("libreoffice"), std::string::npos) << depends;
    EXPECT_NE(recommends.find("libreoffice-writer-nogui"), std::string::npos) << recommends;
    EXPECT_NE(run({"dpkg-deb", "-I", deb}).out.find(" Description: "), std::string::npos);

    // Contents: exactly the programs, the word files with their licence and suggestion index,
    // the frequency list with its licence, the menu entry, the icon, the man page and the
    // copyright file; owned by root, executables alone executable.
    const std::set<std::string> expectedFiles = {
        "usr/bin/rivavez", "usr/bin/rivavez-cli", "usr/share/applications/rivavez.desktop",
        "usr/share/icons/hicolor/scalable/apps/rivavez.svg", "usr/share/man/man1/rivavez-cli.1.gz",
        "usr/share/doc/rivavez/copyright", "usr/share/rivavez/dic/LICENSE.hunspell-ru",
        "usr/share/rivavez/dic/suggest.index", "usr/share/rivavez/ru-freq-100k.txt",
        "usr/share/rivavez/ru-freq-100k.LICENSE"};
    std::set<std::string> files, words;
    std::vector<std::string> problems;
    const ProcessResult listing = run({"dpkg-deb", "-c", deb});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    for (const std::string &line : lines(listing.out)) {
        const size_t at = line.find(" ./");
        ASSERT_NE(at, std::string::npos) << line;
        const std::string path = line.substr(at + 3);
        if (line[0] == 'd')
            continue;
        if (line.find(" root/root ") == std::string::npos)
            problems.push_back("not root's: " + line);
        const bool program = path.rfind("usr/bin/", 0) == 0;
        if (line.compare(0, 10, program ? "-rwxr-xr-x" : "-rw-r--r--") != 0)
            problems.push_back("mode: " + line);
        if (path.rfind("usr/share/rivavez/dic/", 0) == 0 && path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0)
            words.insert(path.substr(22));
        else
            files.insert(path);
    }
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_EQ(files, expectedFiles);
    EXPECT_EQ(words, builtWordFiles()) << "every generated word file is shipped";
    EXPECT_GT(words.size(), 500u);

    // The files as installed: the menu entry is valid and opens the four document kinds.
    const std::string root = out.path() + "root";
    ASSERT_EQ(run({"dpkg-deb", "-x", deb, root}).exitCode, 0);
    const ProcessResult valid = run({"desktop-file-validate", root + "/usr/share/applications/rivavez.desktop"});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "") << "no warnings either";
    std::map<std::string, std::string> entry = desktopEntry(root + "/usr/share/applications/rivavez.desktop");
    EXPECT_EQ(entry["Exec"], "rivavez %f");
    EXPECT_EQ(entry["Icon"], "rivavez");
    EXPECT_EQ(entry["Name"], "Rivavez");
    EXPECT_FALSE(entry["Name[ru]"].empty());
    EXPECT_FALSE(entry["GenericName[ru]"].empty());
    EXPECT_EQ(entry["Categories"].rfind("Office;", 0), 0u) << entry["Categories"];
    std::set<std::string> mime;
    std::istringstream types(entry["MimeType"]);
    for (std::string t; std::getline(types, t, ';');)
        mime.insert(t);
    EXPECT_EQ(mime, (std::set<std::string>{"application/rtf", "text/rtf", "text/plain", "application/msword",
                                           "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}));
    const ProcessResult man = run({"gzip", "-dc", root + "/usr/share/man/man1/rivavez-cli.1.gz"});
    EXPECT_EQ(man.out.rfind(".TH RIVAVEZ-CLI 1", 0), 0u) << man.out.substr(0, 80);
    // Every option the program's help lists heads an entry of the man page (the line after a
    // .TP request, in roff: \-\-words).
    std::set<std::string> headings;
    const std::vector<std::string> page = lines(man.out);
    for (size_t i = 0; i + 1 < page.size(); ++i) {
        if (page[i] != ".TP")
            continue;
        std::istringstream words(page[i + 1]);
        for (std::string w; words >> w;)
            headings.insert(w);
    }
    std::vector<std::string> options;
    for (const std::string &line : lines(run({kBin + "/rivavez-cli", "--help"}).out)) {
        std::istringstream words(line);
        for (std::string w; line.rfind("  -", 0) == 0 && words >> w && w[0] == '-';)
            options.push_back(w.back() == ',' ? w.substr(0, w.size() - 1) : w);
    }
    EXPECT_GE(options.size(), 17u);
    for (const std::string &option : options) {
        std::string roff;
        for (const char c : option)
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(headings.count(roff)) << option << " has no entry in the man page";
    }

    // The packed rivavez-cli, unpacked anywhere, finds the packed dictionary and judges the
    // document as the build's own program does with the generated folder.
    ScratchDir home("package-home");
    const ProcessResult installed = correct(root + "/usr/bin/rivavez-cli", home.path());
    const ProcessResult reference = correct(kBin + "/rivavez-cli", home.path(), {"--dic", kBin + "/dic"});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_EQ(installed.out, reference.out);
    EXPECT_EQ(readFile(root + "/usr/share/rivavez/ru-freq-100k.txt"), readFile(kBin + "/ru-freq-100k.txt"));

    // Its suggestions are the build's, from the shipped index as it is: nothing is rebuilt
    // into the cache on the first use.
    const ProcessResult suggested = judgeWords(root + "/usr/bin/rivavez-cli", home.path(), kWords);
    const ProcessResult fromBuild = judgeWords(kBin + "/rivavez-cli", home.path(), kWords, {"--dic", kBin + "/dic"});
    EXPECT_EQ(suggested.exitCode, 0) << suggested.err;
    EXPECT_EQ(suggested.out, fromBuild.out);
    EXPECT_NE(fromBuild.out.find("{\"word\":\"карова\",\"known\":false,\"suggestions\":[\"корова\","), std::string::npos)
        << fromBuild.out;
    EXPECT_TRUE(listFolder(home.path()).empty()) << "a run writes nothing into the home folder";
}

TEST(Install, DestdirInstallCorrectsWithTheShippedAndTheUserWords)
{
    ScratchDir dir("install");
    const std::string stage = dir.path() + "stage", prefix = "/opt/rivavez-test";
    const ProcessResult installed = run({"DESTDIR=" + stage, RIVAVEZ_CMAKE, "--install", kBuild,
                                                "--prefix", prefix});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    const std::string root = stage + prefix;
    for (const char *f : {"/bin/rivavez", "/bin/rivavez-cli", "/share/rivavez/dic/LICENSE.hunspell-ru",
                          "/share/applications/rivavez.desktop", "/share/icons/hicolor/scalable/apps/rivavez.svg",
                          "/share/man/man1/rivavez-cli.1.gz", "/share/doc/rivavez/copyright"}) {
        struct stat st{};
        EXPECT_EQ(::stat((root + f).c_str(), &st), 0) << f;
    }
    EXPECT_EQ(listFolder(root + "/bin/"), (std::vector<std::string>{"rivavez", "rivavez-cli"}));
    const std::set<std::string> shipped = [&] {
        std::set<std::string> s;
        for (const std::string &n : listFolder(root + "/share/rivavez/dic/"))
            if (n != "LICENSE.hunspell-ru")
                s.insert(n);
        return s;
    }();
    std::set<std::string> expectedShipped = builtWordFiles();
    expectedShipped.insert("suggest.index");
    EXPECT_EQ(shipped, expectedShipped) << "the build's stamp stays behind";
    EXPECT_EQ(listFolder(root + "/share/rivavez/"),
              (std::vector<std::string>{"dic", "ru-freq-100k.LICENSE", "ru-freq-100k.txt"}));

    // The installed program, with no "dic" beside it, reads share/rivavez/dic of its own prefix.
    const std::string cli = root + "/bin/rivavez-cli";
    const std::string home = dir.path() + "home";
    ::mkdir(home.c_str(), 0700);
    const ProcessResult first = correct(cli, home);
    const ProcessResult reference = correct(kBin + "/rivavez-cli", home, {"--dic", kBin + "/dic"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, reference.out);
    const std::vector<std::string> errors = errorsOf(first.out);
    ASSERT_GE(errors.size(), 2u) << first.out.substr(0, 300);

    // A word of the user's own (~/.local/share/rivavez/dic) is known from then on.
    const std::string word = cp1251::fromUtf8(errors.front());
    const std::string userDic = home + "/.local/share/rivavez/dic/";
    ASSERT_EQ(run({"mkdir", "-p", userDic}).exitCode, 0);
    writeFile(userDic + dictionary::wordFileName(word), word + "\r\n");
    const ProcessResult second = correct(cli, home);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    std::vector<std::string> expected = errors;
    expected.erase(std::remove(expected.begin(), expected.end(), errors.front()), expected.end());
    EXPECT_EQ(errorsOf(second.out), expected);
    EXPECT_EQ(listFolder(root + "/bin/"), (std::vector<std::string>{"rivavez", "rivavez-cli"}));

    // --words knows the user's words and offers them for a near miss; the shipped index
    // serves as installed (nothing in the cache), and the shipped words are judged as the
    // build's program judges them.
    writeFile(userDic + dictionary::wordFileName(cp1251::fromUtf8("ривавезить")), cp1251::fromUtf8("ривавезить\r\n"));
    const ProcessResult words = judgeWords(cli, home, std::string(kWords) + "ривавезить\nривовезить\n");
    ASSERT_EQ(words.exitCode, 0) << words.err;
    const std::vector<std::string> judged = lines(words.out);
    ASSERT_EQ(judged.size(), 7u) << words.out;
    EXPECT_EQ(judged[5], "{\"word\":\"ривавезить\",\"known\":true}");
    EXPECT_EQ(judged[6].rfind("{\"word\":\"ривовезить\",\"known\":false,\"suggestions\":[\"ривавезить\"", 0), 0u)
        << judged[6];
    const ProcessResult built = judgeWords(kBin + "/rivavez-cli", home, kWords, {"--dic", kBin + "/dic"});
    EXPECT_EQ(std::vector<std::string>(judged.begin(), judged.begin() + 5), lines(built.out));
    EXPECT_NE(::access((home + "/.cache").c_str(), F_OK), 0) << "the shipped index was valid";

    // The shipped words changed (an index gone stale) in a folder the user may not write: the
    // rebuilt index goes to ~/.cache/rivavez/ and serves the next run; the shipped folder is
    // left as installed, and the suggestions are the same.
    const std::string shippedDic = root + "/share/rivavez/dic/";
    const std::string index = readFile(shippedDic + "suggest.index");
    const std::string firstWordFile = *builtWordFiles().begin();
    ASSERT_EQ(run({"touch", "-d", "2001-01-01", shippedDic + firstWordFile}).exitCode, 0);
    ASSERT_EQ(::chmod(shippedDic.c_str(), 0555), 0);
    const ProcessResult rebuilt = judgeWords(cli, home, kWords);
    EXPECT_EQ(rebuilt.out, built.out) << rebuilt.err;
    const std::vector<std::string> cached = listFolder(home + "/.cache/rivavez/");
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].rfind("suggest-", 0), 0u) << cached[0];
    struct stat before{}, after{};
    ::stat((home + "/.cache/rivavez/" + cached[0]).c_str(), &before);
    EXPECT_EQ(judgeWords(cli, home, kWords).out, built.out);
    ::stat((home + "/.cache/rivavez/" + cached[0]).c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the second run reads the cached index";
    ::chmod(shippedDic.c_str(), 0755);
    EXPECT_TRUE(readFile(shippedDic + "suggest.index") == index) << "the shipped index is never rewritten";
}
