// The command line as a user runs it: real files, real process, exit codes.
#include "cli_fixture.h"
#include "test_util.h"
#include "tests/common/test_common.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace rivavez::test;
namespace fs = std::filesystem;

namespace {

// Exit status and standard output of one run; runCli throws standard error away.
struct Outcome {
    int status;
    std::string out;
};

Outcome runCli(const std::string &args)
{
    // Arguments are joined into a shell line without quoting, so each path must be free of spaces,
    // as the fixture's mkdtemp paths are.
    const std::string cmd = std::string(RIVAVEZ_BIN_DIR) + "/rivavez-cli " + args + " 2>/dev/null";
    const CommandRun r = runCommand(cmd);
    return Outcome{r.status, r.out};
}

using CliTest = CliFixture;

} // namespace

TEST_F(CliTest, JsonLineForEachFile)
{
    const std::string a = file("a.txt", cp("Привет,мир"));
    // With an empty dic folder every word is unknown, so both words are errors, while the missing
    // space after the comma is the one correction.
    const Outcome o = runCli("--json --dic " + dir_ + "/dic " + a);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("\"result\":\"Привет, мир\\r\\n\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"correction_count\":1"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"errors\":[\"привет\",\"мир\"]"), std::string::npos) << o.out;
    // Spans are [start, end) in the result: "Привет" covers 0 to 6, the comma and inserted space
    // take 6 and 7, and "мир" covers 8 to 11.
    EXPECT_NE(o.out.find("\"red_spans\":[[0,6],[8,11]]"), std::string::npos) << o.out;
}

TEST_F(CliTest, BadInputNeverStopsTheOthers)
{
    const std::string good = file("good.txt", "ok");
    const std::string empty = file("empty.txt", "");
    std::string junk;
    // 7919 is odd, so (i * 7919) & 0xFF passes through all 256 byte values in each run of 256,
    // each appearing 16 times in 4096 bytes.
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    const std::string bin = file("junk.bin", junk);
    // A missing path, the temporary folder itself, an empty file, the junk and a good file,
    // checked by three jobs at once.
    const Outcome o = runCli("--json --jobs 3 --dic " + dir_ + "/dic " + dir_ + "/missing.txt " + dir_ + " " + empty +
                             " " + bin + " " + good);
    EXPECT_EQ(o.status, 1);
    // One line per file, in the order given.
    std::vector<std::string> lines;
    size_t i = 0;
    // Cuts at each '\n'; a final newline adds no empty entry, so "a\nb\n" gives "a" and "b" and
    // the loop stops at i == size.
    while (i < o.out.size()) {
        const size_t j = o.out.find('\n', i);
        lines.push_back(o.out.substr(i, j - i));
        i = j + 1;
    }
    // Every input gets exactly one line, failures included, despite the parallel jobs.
    ASSERT_EQ(lines.size(), 5u) << o.out;
    EXPECT_NE(lines[0].find("\"error\":\"Cannot open file"), std::string::npos);
    EXPECT_NE(lines[1].find("\"error\":\"Cannot open file"), std::string::npos) << "a folder";
    EXPECT_NE(lines[2].find("\"result\":\"\\r\\n\""), std::string::npos);
    EXPECT_NE(lines[3].find("\"result\":"), std::string::npos);
    EXPECT_NE(lines[4].find("\"result\":\"ok\\r\\n\""), std::string::npos);
}

TEST_F(CliTest, UsageAndOutput)
{
    // Status 2 marks a usage error: no arguments, "--off 7" and an unknown option.
    EXPECT_EQ(runCli("").status, 2);
    EXPECT_EQ(runCli("--off 7 x").status, 2);
    EXPECT_EQ(runCli("--bogus x").status, 2);

    const std::string a = file("one/a.txt", "x");
    const std::string b = file("two/a.txt", "y");
    // Both inputs are named a.txt, so the second result in the shared --out folder takes a " (2)"
    // suffix.
    const Outcome o = runCli("--out " + dir_ + "/out --dic " + dir_ + "/dic " + a + " " + b);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(fs::exists(dir_ + "/out/a.txt.rtf"));
    EXPECT_TRUE(fs::exists(dir_ + "/out/a.txt (2).rtf")) << "same names keep both results";

    // Output that cannot be written is a failure, one file or several at a time.
    for (const char *jobs : {"1", "2"})
        EXPECT_EQ(runCli(std::string("--json --jobs ") + jobs + " --dic " + dir_ + "/dic " + a + " " + b + " >/dev/full").status, 1)
            << jobs;
    // /dev/full fails every write, so even reading "-" from standard input must end with status 1.
    EXPECT_EQ(runCli("--dic " + dir_ + "/dic - <" + a + " >/dev/full").status, 1) << "stdin to stdout";
}

TEST_F(CliTest, TriageListsEachUnknownWordOnceInThePanelsOrder)
{
    // The dictionary knows only "слово" and "или".
    file("dic/сл.txt", cp("слово\r\n"));
    file("dic/ил.txt", cp("или\r\n"));
    const std::string a = file("a.txt", cp("иили the слово,слово Иили the the 1990 переnос"));
    const std::string args = "--json --off 1,2,3,4,5 --dic " + dir_ + "/dic ";
    const Outcome plain = runCli(args + a);
    const Outcome o = runCli(args + "--triage --suggest 1 " + a);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(plain.out.find("unknown_words"), std::string::npos) << "only when asked for";
    // The run's own members are the same with and without the triage.
    ASSERT_GT(plain.out.size(), 2u);
    // The triage member is appended at the end of the JSON line, so the plain line less its last
    // two characters must be a prefix of the triage line.
    EXPECT_EQ(o.out.substr(0, plain.out.size() - 2), plain.out.substr(0, plain.out.size() - 2));
    // "иили" counts twice because "Иили" is counted under the spelling seen first; "слово,слово"
    // stays one joined token.
    EXPECT_NE(o.out.find("\"unknown_words\":[{\"word\":\"the\",\"count\":3,\"class\":\"latin\",\"suggestions\":[]},"
                         "{\"word\":\"иили\",\"count\":2,\"class\":\"typo\",\"suggestions\":[\"или\"]},"
                         "{\"word\":\"1990\",\"count\":1,\"class\":\"number\",\"suggestions\":[]},"
                         "{\"word\":\"переnос\",\"count\":1,\"class\":\"mixed\",\"suggestions\":[\"перенос\"]},"
                         "{\"word\":\"слово,слово\",\"count\":1,\"class\":\"joined\",\"suggestions\":[\"слово, слово\"]}]}"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(runCli(args + "--triage --suggest 0 " + a).status, 2);
}

// The handbook with the dictionary generated beside the program: the unknown words a reader
// should look at (typos, look-alikes, joined words) fit on one screen, the real typo among them
// with its correction first.
TEST(CliTriage, HandbookDefaultViewIsShortAndHoldsTheRealTypo)
{
    const std::string cmd = std::string(RIVAVEZ_BIN_DIR) + "/rivavez-cli --json --triage " + std::string(RIVAVEZ_FIXTURES) +
                            "/handbook-ru.cp1251.txt 2>/dev/null";
    const CommandRun r = runCommand(cmd);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> shown;
    for (size_t at = r.out.find("{\"word\":"); at != std::string::npos; at = r.out.find("{\"word\":", at + 1)) {
        // Entries hold no nested braces, so the first '}' after "{\"word\":" ends the entry.
        const size_t end = r.out.find('}', at);
        const std::string entry = r.out.substr(at, end - at);
        for (const char *cls : {"typo", "mixed", "joined"})
            if (entry.find(std::string("\"class\":\"") + cls + "\"") != std::string::npos)
                shown.push_back(entry.substr(9, entry.find('"', 9) - 9));
    }
    EXPECT_LE(shown.size(), 15u);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "иили"), shown.end());
    // The comma after "или" requires more suggestions to follow, so "или" must be the first of
    // several.
    EXPECT_NE(r.out.find("{\"word\":\"иили\",\"count\":1,\"class\":\"typo\",\"suggestions\":[\"или\","), std::string::npos)
        << "the suggester's first word for the real typo";
}
