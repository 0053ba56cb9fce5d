// rivavez-make-dic as the build runs it, on a tiny hunspell dictionary (data/tiny.aff,
// data/tiny.dic, UTF-8 like Debian's) and on ready word lists.
#include "dicgen.h"

#include "dictionary/dictionary.h"
#include "engine/cp1251.h"
#include "tests/common/test_common.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace rivavez;
using rivavez::test::CommandRun;
using rivavez::test::runCommand;

namespace {

const std::string kData = DICGEN_DATA;
const std::string kTool = MAKE_DIC;

std::string cp(const std::string &utf8) { return cp1251::fromUtf8(utf8); }

std::string readBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path &p, const std::string &bytes)
{
    // The stream is a temporary, so the bytes are flushed and the file closed before the statement
    // ends, ahead of any run that reads it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Word file content as the generator writes it: cp1251, CR LF after every word.
std::string wordFile(std::initializer_list<const char *> utf8Words)
{
    std::string out;
    for (const char *w : utf8Words)
        out += cp(w) + "\r\n";
    return out;
}

// command -v exits 0 only when the shell finds unmunch on PATH; used to skip the test that needs
// the real program.
bool unmunchInstalled() { return std::system("command -v unmunch >/dev/null 2>&1") == 0; }

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = fs::temp_directory_path().string() + "/dicgen-test-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, hence the writable string; the name is
        // kept only after it succeeds.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }
    // The word-file folder with a trailing slash, the form given both to --out and to the
    // dictionary's LookupWord and AddWord.
    std::string dic() const { return (path_ / "dic").string() + "/"; }

private:
    fs::path path_;
};

struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the tool as the build does; the arguments are quoted for the shell.
ToolRun runTool(const std::vector<std::string> &args)
{
    std::string command = "'" + kTool + "'";
    for (const std::string &a : args)
        command += " '" + a + "'";
    // Standard error is folded into the output so tests can look for warnings and for the messages
    // of a failing unmunch.
    command += " 2>&1";
    const CommandRun r = runCommand(command);
    ToolRun run;
    run.status = r.status;
    run.output = r.out;
    return run;
}

// A full hunspell run on the tiny dictionary; --if-missing warn lets a missing source end in a
// warning instead of status 1.
ToolRun generateFromTiny(const TempFolder &t, const std::string &unmunch = "unmunch")
{
    return runTool({"--out", t.dic(), "--aff", kData + "/tiny.aff", "--dic", kData + "/tiny.dic",
                    "--unmunch", unmunch, "--copyright", kData + "/copyright", "--if-missing", "warn"});
}

std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Writes a word list (cp1251, one per line) and returns its path.
std::string formsFile(const TempFolder &t, std::initializer_list<const char *> utf8Words)
{
    std::string bytes;
    for (const char *w : utf8Words)
        bytes += cp(w) + "\n";
    // Always the same forms.txt in the temporary folder, so a later call rewrites the file that a
    // path returned earlier already names; the tests rely on this when they change the sources.
    const std::string path = (t.path() / "forms.txt").string();
    writeBytes(path, bytes);
    return path;
}

} // namespace

TEST(DicgenTool, BuildsWordFilesFromTheHunspellDictionary)
{
    // Skipped rather than failed where unmunch is absent, since this test needs its real expansion
    // of the affix rules.
    if (!unmunchInstalled())
        GTEST_SKIP() << "unmunch (package hunspell-tools) is not installed";
    TempFolder t;
    const ToolRun run = generateFromTiny(t);
    ASSERT_EQ(run.status, 0) << run.output;

    // Sorted case-blind, CR LF; a name keeps its capital, its file name does not.
    const struct {
        const char *file;
        std::string bytes;
    } files[] = {
        {"до.txt", wordFile({"дом", "дома", "домами", "дому"})},
        {"мо.txt", wordFile({"Москва", "Москву"})},
        {"по.txt", wordFile({"по", "по-за", "по-новому", "по-русски", "по-русскому", "под"})},
        {"чт.txt", wordFile({"что", "что-либо", "что-нибудь", "что-то"})},
    };
    for (const auto &f : files)
        EXPECT_EQ(readBytes(t.path() / "dic" / f.file), f.bytes) << f.file;

    // Every name in the folder is a word file or one of the generator's own files.
    for (const std::string &name : namesIn(t.path() / "dic")) {
        const bool own = name == dicgen::kStampName || name == dicgen::kLicenceName;
        // Dropping the four characters of ".txt" gives the prefix back in cp1251; for the
        // generator's own files the result is meaningless, but own is checked first.
        const std::string word = cp1251::fromUtf8(name.substr(0, name.size() - 4)); // the prefix
        // A word file must be named by wordFileName of its own prefix of at most two bytes, so
        // stray or wrongly cased names fail here.
        EXPECT_TRUE(own || (name.size() > 4 && name.ends_with(".txt") && word.size() <= 2 &&
                            dictionary::wordFileName(word) == name))
            << "unexpected file " << name;
    }

    // The program's own look-up reads what was written.
    const char *accepted[] = {
        "читался", "читалось",               // long affix conditions: only right in cp1251
        "москва", "ёлка", "книгой", "читаю",  // forms, a name found in lower case
        "что-нибудь", "кое-что", "по-русски", // hyphenated words
        "по-новому", "читайте-ка", "из-за", "из-под",
    };
    const char *rejected[] = {
        "по-дому",       // дому is a noun's dative, not an adjective's
        "по-петровски",  // Петровский is a name: hunspell takes it capitalised only
        "ли-ка",         // ли is a particle, though лите exists
        "дом-книга",     // hunspell accepts any two words joined; the files hold rules only
        "домой",
    };
    // Mismatches are collected so one failure lists every wrong word instead of stopping at the
    // first.
    std::vector<std::string> wrong;
    for (const char *w : accepted)
        if (!dictionary::LookupWord(t.dic(), cp(w)).accepted)
            wrong.push_back(std::string(w) + " (should be accepted)");
    for (const char *w : rejected)
        if (dictionary::LookupWord(t.dic(), cp(w)).accepted)
            wrong.push_back(std::string(w) + " (should be an error)");
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);

    const std::string licence = readBytes(t.path() / "dic" / dicgen::kLicenceName);
    EXPECT_NE(licence.find("MODIFIED VERSION"), std::string::npos);
    EXPECT_NE(licence.find("Copyright: 1997-2008 Test Author"), std::string::npos);
    EXPECT_NE(licence.find("Modified versions must be clearly marked"), std::string::npos);
    EXPECT_EQ(licence.find("Someone Else"), std::string::npos) << "another language's stanza";
    EXPECT_EQ(licence.find("Thesaurus Author"), std::string::npos) << "the thesaurus' stanza";
}

TEST(DicgenTool, NeverTouchesAWordFileThatExists)
{
    TempFolder t;
    const std::string forms = formsFile(t, {"дом", "дома", "книга", "что", "чтение"});
    fs::create_directories(t.path() / "dic");
    // A user's file from a case-insensitive system: its name differs from ours in case only.
    const std::string usersChFile = wordFile({"чтиво"});
    // Чт.txt differs from the generated name чт.txt only in the case of its first letter.
    writeBytes(t.path() / "dic" / "Чт.txt", usersChFile);

    ToolRun run = runTool({"--out", t.dic(), "--forms", forms});
    ASSERT_EQ(run.status, 0) << run.output;
    // The tool must take the differently cased file as the existing one and write no second file
    // for the same prefix.
    EXPECT_FALSE(fs::exists(t.path() / "dic" / "чт.txt"));
    EXPECT_EQ(readBytes(t.path() / "dic" / "Чт.txt"), usersChFile);

    // The user adds a word with the program, then the sources change and the build
    // generates again: the user's file stays byte for byte, a deleted one comes back.
    dictionary::AddWord(t.dic(), cp("домище"));
    const std::string usersDoFile = readBytes(t.path() / "dic" / "до.txt");
    ASSERT_EQ(usersDoFile, wordFile({"дом", "дома", "домище"}));
    fs::remove(t.path() / "dic" / "кн.txt");
    // Rewrites forms.txt, the path forms already holds, adding домик and книги so that the sources
    // differ from the stamped ones.
    formsFile(t, {"дом", "дома", "домик", "книга", "книги", "что", "чтение"});

    run = runTool({"--out", t.dic(), "--forms", forms});
    ASSERT_EQ(run.status, 0) << run.output;
    // до.txt keeps домище and gets no домик: an existing file is not rewritten, and only the
    // deleted кн.txt is made again, now with книги.
    EXPECT_EQ(readBytes(t.path() / "dic" / "до.txt"), usersDoFile);
    EXPECT_EQ(readBytes(t.path() / "dic" / "Чт.txt"), usersChFile);
    EXPECT_EQ(readBytes(t.path() / "dic" / "кн.txt"), wordFile({"книга", "книги"}));
}

TEST(DicgenTool, StampSkipsGenerationUntilTheSourcesChange)
{
    TempFolder t;
    const std::string forms = formsFile(t, {"дом", "книга"});
    ASSERT_EQ(runTool({"--out", t.dic(), "--forms", forms}).status, 0);
    // Deleting a word file leaves the stamp as it was, so the next run shows whether the tool
    // generates at all.
    fs::remove(t.path() / "dic" / "кн.txt");

    ToolRun run = runTool({"--out", t.dic(), "--forms", forms});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("up to date"), std::string::npos) << run.output;
    // An unchanged source list leaves the deleted file missing: the tool stops at the stamp check
    // and reports up to date.
    EXPECT_FALSE(fs::exists(t.path() / "dic" / "кн.txt")) << "the stamp matched, yet it generated";

    // Adding кнут changes the sources, so the next run generates again and кн.txt comes back with
    // both words.
    formsFile(t, {"дом", "книга", "кнут"});
    run = runTool({"--out", t.dic(), "--forms", forms});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readBytes(t.path() / "dic" / "кн.txt"), wordFile({"книга", "кнут"}));
}

TEST(DicgenTool, MissingSourcesWarnAndLeaveAnEmptyFolder)
{
    const struct {
        const char *name;
        std::string aff, unmunch;
    } cases[] = {
        {"no hunspell-ru", kData + "/absent.aff", "unmunch"},
        {"no hunspell-tools", kData + "/tiny.aff", "/nonexistent/unmunch"},
    };
    for (const auto &c : cases) {
        TempFolder t;
        std::vector<std::string> args = {"--out", t.dic(), "--aff", c.aff, "--dic", kData + "/tiny.dic",
                                         "--unmunch", c.unmunch};
        const ToolRun strict = runTool(args);
        EXPECT_EQ(strict.status, 1) << c.name << ": " << strict.output;

        // With --if-missing warn the same run ends with status 0, prints a warning and leaves the
        // dic folder created but empty.
        args.insert(args.end(), {"--if-missing", "warn"});
        const ToolRun lenient = runTool(args);
        EXPECT_EQ(lenient.status, 0) << c.name << ": " << lenient.output;
        EXPECT_NE(lenient.output.find("warning:"), std::string::npos) << c.name;
        ASSERT_TRUE(fs::is_directory(t.path() / "dic")) << c.name;
        EXPECT_TRUE(fs::is_empty(t.path() / "dic")) << c.name;
    }
}

TEST(DicgenTool, FailedUnmunchIsAnError)
{
    TempFolder t;
    const std::string fake = (t.path() / "unmunch").string();
    // A shell script put where unmunch is expected, which prints an error to standard error and
    // exits 1; owner_all makes it executable.
    writeBytes(fake, "#!/bin/sh\necho 'Error - could not open word list file' >&2\nexit 1\n");
    fs::permissions(fake, fs::perms::owner_all);
    const ToolRun run = generateFromTiny(t, fake);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("could not open word list file"), std::string::npos) << run.output;
    // The status, the passed-on error text and the missing stamp together show that the run failed
    // without being marked up to date.
    EXPECT_FALSE(fs::exists(t.path() / "dic" / dicgen::kStampName)) << "a failed run must not be stamped";
}

TEST(DicgenConversion, SwitchesTheEncodingAndRefusesWhatCp1251Lacks)
{
    // The SET line is switched to CP1251 and the Cyrillic converted, while CR LF and LF line ends
    // stay as they were.
    EXPECT_EQ(dicgen::hunspellToCp1251("SET UTF-8\r\nTRY оеё\r\n", "x.aff"), "SET CP1251\r\nTRY " + cp("оеё") + "\r\n");
    EXPECT_EQ(dicgen::hunspellToCp1251("2\nдом/A\nёж\n", "x.dic"), "2\n" + cp("дом") + "/A\n" + cp("ёж") + "\n");

    const struct {
        const char *name;
        std::string bytes;
    } bad[] = {
        {"a letter cp1251 lacks", "1\nā\n"},
        {"bytes that are not UTF-8", "1\n\xE4\xEE\xEC\n"},
    };
    for (const auto &b : bad) {
        try {
            // Each bad file must throw GenerationError with a message that names the file, here
            // ru_RU.dic.
            dicgen::hunspellToCp1251(b.bytes, "ru_RU.dic");
            ADD_FAILURE() << b.name << ": accepted";
        } catch (const dicgen::GenerationError &e) {
            EXPECT_NE(std::string(e.what()).find("ru_RU.dic"), std::string::npos) << b.name << ": " << e.what();
        }
    }
}

TEST(DicgenGrouping, OneFilePerPrefixWithoutCaseDuplicates)
{
    const dicgen::WordFiles g =
        dicgen::groupByWordFile({cp("Дом"), cp("дома"), cp("дом"), "a|b", cp("я"), cp("Яблоко"), "ab", "AB"});
    const std::map<std::string, std::vector<std::string>> expected = {
        {"ab.txt", {"ab"}},
        {"до.txt", {cp("дом"), cp("дома")}},
        {"я.txt", {cp("я")}},
        {"яб.txt", {cp("Яблоко")}},
    };
    EXPECT_EQ(g.files, expected);
    EXPECT_EQ(g.unportable, 1u);
    // words counts the five kept: ab, дом, дома, я and Яблоко; я alone makes the one-letter file
    // я.txt, while Яблоко keeps its capital in яб.txt.
    EXPECT_EQ(g.words, 5u);
}
