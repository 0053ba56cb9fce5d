// rivavez-cli --words and --suggest as a user runs them.
#include "dictionary/dictionary.h"
#include "tests/common/test_common.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace rivavez;
using rivavez::test::cp;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder whose "dic" holds only these four words, so every
// suggestion checked below must be one of them.
class CliWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, which is why the template is a writable array
        // rather than a literal.
        char tmpl[] = "/tmp/rivavez-words-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        fs::create_directory(dir_ + "/dic");
        for (const char *w : {"собака", "корова", "молоко", "привет"})
            dictionary::AddWord(dir_ + "/dic/", cp(w));
    }
    // remove_all also takes away anything a run left in the folder, such as a suggestion index.
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string &name, const std::string &bytes)
    {
        // The temporary stream writes the bytes unchanged and is closed at the end of this
        // statement, so the file is complete before its path is returned.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
        return dir_ + "/" + name;
    }
    test::CommandRun cli(const std::string &args)
    {
        // Standard error is thrown away, so out holds only standard output; arguments are spliced
        // into a shell command unquoted, so paths with spaces would split.
        return test::runCommand(std::string(RIVAVEZ_BIN_DIR) + "/rivavez-cli --dic " + dir_ + "/dic " + args +
                                " 2>/dev/null");
    }
    std::string dir_;
};

} // namespace

TEST_F(CliWords, OneJsonLinePerWordInOrder)
{
    const std::string expected = "{\"word\":\"сабака\",\"known\":false,\"suggestions\":[\"собака\"]}\n"
                                 "{\"word\":\"Корова\",\"known\":true}\n"
                                 "{\"word\":\"ghbdtn\",\"known\":false,\"suggestions\":[\"привет\"]}\n"
                                 "{\"word\":\"ъъъъъъъъъъъъ\",\"known\":false,\"suggestions\":[]}\n";
    // The blank line yields no output line and the spaces around " Корова " are trimmed; a known
    // word has no suggestions key, and a word with nothing near gets an empty list.
    const std::string words = "сабака\n Корова \n\nghbdtn\nъъъъъъъъъъъъ\n";
    // UTF-8 and cp1251 files, and standard input, read alike.
    for (const std::string &path : {file("utf8.txt", words), file("cp1251.txt", cp(words))}) {
        const test::CommandRun r = cli("--suggest 1 --words " + path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected) << path;
    }
    const test::CommandRun piped = cli("--suggest 1 --words < " + file("in.txt", words));
    EXPECT_EQ(piped.out, expected);
    // Exit status 1 means the word file could not be read; 2 means the arguments themselves were
    // refused.
    EXPECT_EQ(cli("--words " + dir_ + "/missing.txt").status, 1);
    EXPECT_EQ(cli("--words " + file("x.txt", "a") + " doc.txt").status, 2) << "words and documents do not mix";
    EXPECT_EQ(cli("--suggest 0 --words -").status, 2);
}

TEST_F(CliWords, SuggestionsPerDistinctErrorWordOfADocument)
{
    dictionary::AddWord(dir_ + "/dic/", cp("собаки"));
    const std::string doc = file("doc.txt", cp("сабака сабака карова"));
    const test::CommandRun without = cli("--json " + doc);
    EXPECT_EQ(without.out.find("suggestions"), std::string::npos) << without.out;
    EXPECT_FALSE(fs::exists(dir_ + "/dic/suggest.index")) << "no suggestions, no index";
    const test::CommandRun with = cli("--json --suggest 1 " + doc);
    EXPECT_NE(with.out.find(",\"suggestions\":{\"сабака\":[\"собака\"],\"карова\":[\"корова\"]}}"), std::string::npos)
        << with.out;
    // without.out ends in "}\n"; dropping those two characters leaves the object open, and it must
    // match with.out up to where the suggestions key begins.
    EXPECT_EQ(with.out.substr(0, with.out.find(",\"suggestions\"")), without.out.substr(0, without.out.size() - 2))
        << "the rest of the line is the same";
}

// Without --dic the build's program uses the portable layout (dic beside it, the frequency
// list beside that): the same answers as naming the folder, and nothing written elsewhere.
TEST_F(CliWords, PortableLayoutWithoutDic)
{
    const std::string bin = RIVAVEZ_BIN_DIR;
    const std::string words = file("w.txt", "карова\nмалако\nсобака\n");
    const std::string doc = file("doc.txt", cp("сабака карова"));
    // The XDG variables are unset and HOME points at an empty folder, so any cache or user folder
    // the program made would appear there.
    const std::string env = "env -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME=" + dir_ + "/home " + bin + "/rivavez-cli ";
    fs::create_directory(dir_ + "/home");
    for (const std::string &args : {"--suggest 3 --words " + words, "--json --suggest 2 " + doc}) {
        const test::CommandRun layout = test::runCommand(env + args);
        // The named run passes --dic with the dic folder beside the built program, the folder the
        // layout run should find by itself.
        const test::CommandRun named = test::runCommand(env + "--dic " + bin + "/dic " + args);
        EXPECT_EQ(layout.status, 0) << args;
        EXPECT_EQ(layout.out, named.out) << args;
        EXPECT_NE(layout.out.find("[\"корова\""), std::string::npos) << "suggestions, best first: " << layout.out;
    }
    EXPECT_TRUE(fs::is_empty(dir_ + "/home")) << "the build's index serves; no cache, no user folder";
}
