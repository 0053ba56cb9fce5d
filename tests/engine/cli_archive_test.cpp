// rivavez-cli over folder trees and as a filter: mirrored outputs, resuming after kills,
// the report, stdin in both encodings, --list, the readable line and the progress line.
#include "cli_fixture.h"
#include "tests/common/test_common.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace rivavez::test;
namespace fs = std::filesystem;

// environ is passed to posix_spawn so that each spawned run inherits this process's environment.
extern char **environ;

namespace {

const std::string kCli = std::string(RIVAVEZ_BIN_DIR) + "/rivavez-cli";

class CliTree : public CliFixture {
protected:
    void SetUp() override
    {
        CliFixture::SetUp();
        // The spaces on both sides let dic_ sit between kCli and the arguments.
        dic_ = " --dic " + dir_ + "/dic ";
    }
    CommandRun cli(const std::string &args) { return runCommand(kCli + dic_ + args); }
    // Every file under `root` (relative path → bytes), `skip` left out.
    std::map<std::string, std::string> tree(const std::string &root, const std::string &skip = "")
    {
        std::map<std::string, std::string> files;
        if (!fs::exists(root))
            return files;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            // When an entry is named `skip`, it is left out, and for a folder
            // disable_recursion_pending stops the walk from entering it.
            if (!skip.empty() && it->path().filename() == skip) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file())
                files[fs::relative(it->path(), root).string()] = readFile(it->path().string());
        }
        return files;
    }
    // A tree of `n` documents whose names repeat from folder to folder.
    void makeArchive(int n)
    {
        // The folder comes from i%7 and i%3 and the name from i/21. Since 7*3 is 21, every path is
        // distinct while doc0 repeats: i=0 and i=21 give part0/sub0/doc0.txt and
        // part0/sub0/doc1.txt.
        for (int i = 0; i < n; ++i)
            file("src/part" + std::to_string(i % 7) + "/sub" + std::to_string(i % 3) + "/doc" + std::to_string(i / 21) + ".txt",
                 cp("Привет,мир  ,  номер " + std::to_string(i) + ".Конец\r\n"));
    }
    std::string dic_;
};

std::vector<std::string> lines(const std::string &s)
{
    std::vector<std::string> out = split(s, "\n");
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// The last word on each document in report lines: a later ok or failed line beats earlier
// lines and any skipped; the times are left out.
std::map<std::string, std::string> finalRecords(const std::string &report)
{
    std::map<std::string, std::string> last;
    for (std::string line : lines(report)) {
        // The summary line has no "file" key, so it never becomes a record.
        const size_t f = line.find("\"file\":");
        if (f == std::string::npos)
            continue;
        // The key runs from "file": up to ,"output"; if ,"output" is missing, npos makes substr
        // take the rest of the line.
        const std::string file = line.substr(f, line.find(",\"output\"") - f);
        line = line.substr(0, line.find(",\"seconds\""));
        // A skipped line counts only when nothing earlier exists for that file, so it never hides
        // an earlier ok or failed line.
        if (line.find("\"status\":\"skipped\"") == std::string::npos || !last.count(file))
            last[file] = line;
    }
    return last;
}

TEST_F(CliTree, MirrorsTheTreeSoEqualNamesNeverMeet)
{
    file("src/a/x.txt", "one");
    file("src/b/x.txt", "two");
    file("src/b/deeper/X.TXT", "three");
    file("src/b/deeper/page.Rtf", "{\\rtf1 four}");
    file("src/b/notes.pdf", "not a document");
    file("src/.hidden/y.docx.txt", "five");
    const CommandRun r = cli("--recursive --out " + dir_ + "/out " + dir_ + "/src/");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "") << "with --out nothing is printed";
    std::vector<std::string> names;
    for (const auto &[name, bytes] : tree(dir_ + "/out"))
        names.push_back(name);
    // Each output is its relative path plus .rtf; notes.pdf is left out, and the hidden folder is
    // walked. std::map keeps the names sorted.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden/y.docx.txt.rtf", "a/x.txt.rtf", "b/deeper/X.TXT.rtf",
                                               "b/deeper/page.Rtf.rtf", "b/x.txt.rtf"}));
    EXPECT_NE(readFile(dir_ + "/out/b/x.txt.rtf").find("two"), std::string::npos);

    // An output folder inside the tree is no part of the walk.
    const CommandRun again = cli("--recursive --find0 --out " + dir_ + "/src/out " + dir_ + "/src");
    EXPECT_EQ(again.out.find("out/"), std::string::npos);
    EXPECT_EQ(cli("-r --out " + dir_ + "/src/out " + dir_ + "/src").status, 0);
    EXPECT_FALSE(fs::exists(dir_ + "/src/out/out"));
    EXPECT_TRUE(fs::exists(dir_ + "/src/out/a/x.txt.rtf"));
}

TEST_F(CliTree, ReportHasALinePerDocumentAndASummary)
{
    file("src/good.txt", cp("Привет,мир"));
    file("src/broken.docx", "PK\3\4 no document");
    file("src/z.txt", "ok");
    const std::string report = dir_ + "/report.jsonl";
    const std::string args = "-r --out " + dir_ + "/out --report " + report + " " + dir_ + "/src";
    // An empty RIVAVEZ_CONVERTER means no converter, so the DOCX fails with the not-installed
    // message while the other documents still run.
    CommandRun r = runCommand("RIVAVEZ_CONVERTER= " + kCli + dic_ + args + " 2>/dev/null");
    EXPECT_EQ(r.status, 1) << "a failed document fails the run, after all the others";
    std::vector<std::string> got = lines(readFile(report));
    ASSERT_EQ(got.size(), 4u) << readFile(report);
    const std::string src = dir_ + "/src/", out = dir_ + "/out/";
    EXPECT_EQ(got[0].substr(0, got[0].find(",\"seconds\"")),
              "{\"file\":\"" + src + "broken.docx\",\"output\":\"" + out + "broken.docx.rtf\",\"status\":\"failed\"");
    EXPECT_NE(got[0].find("\"error\":\"MS Word не установлен"), std::string::npos) << got[0];
    EXPECT_EQ(got[1].substr(0, got[1].find(",\"seconds\"")),
              "{\"file\":\"" + src + "good.txt\",\"output\":\"" + out +
                  "good.txt.rtf\",\"status\":\"ok\",\"correction_count\":1,\"char_count\":13,\"error_count\":2,"
                  "\"distinct_errors\":2");
    EXPECT_NE(got[2].find("\"status\":\"ok\""), std::string::npos);
    EXPECT_EQ(got[3].substr(0, got[3].find(",\"seconds\"")),
              "{\"summary\":true,\"total\":3,\"ok\":2,\"failed\":1,\"skipped\":0");
    EXPECT_FALSE(fs::exists(out + "broken.docx.rtf"));

    // Resumed: the finished ones are skipped, the failed one is tried again; lines append.
    r = runCommand("RIVAVEZ_CONVERTER= " + kCli + dic_ + "--resume " + args + " 2>/dev/null");
    EXPECT_EQ(r.status, 1);
    got = lines(readFile(report));
    ASSERT_EQ(got.size(), 8u);
    EXPECT_NE(got[4].find("\"status\":\"failed\""), std::string::npos);
    EXPECT_EQ(got[5], "{\"file\":\"" + src + "good.txt\",\"output\":\"" + out + "good.txt.rtf\",\"status\":\"skipped\"}");
    EXPECT_EQ(got[7].substr(0, got[7].find(",\"seconds\"")),
              "{\"summary\":true,\"total\":3,\"ok\":0,\"failed\":1,\"skipped\":2");

    // A document changed after its output was written is corrected again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    file("src/z.txt", "changed");
    r = runCommand(kCli + dic_ + "--resume -r --out " + dir_ + "/out " + dir_ + "/src/z.txt " + dir_ + "/src/good.txt");
    EXPECT_NE(readFile(out + "z.txt.rtf").find("changed"), std::string::npos);
}

// Kills a run at several moments, each time resuming it, and ends with exactly what one
// uninterrupted run writes: the same outputs byte for byte, no temporary files, and a
// report whose last word on every document matches.
TEST_F(CliTree, ResumeAfterKillsAtRandomMomentsEndsLikeOneRun)
{
    makeArchive(400);
    const std::string src = dir_ + "/src";
    ASSERT_EQ(cli("-r --out " + dir_ + "/ref --report " + dir_ + "/ref.jsonl " + src).status, 0);
    const auto reference = tree(dir_ + "/ref");
    ASSERT_EQ(reference.size(), 400u);

    const std::string report = dir_ + "/out.jsonl";
    const std::string dic = dir_ + "/dic", out = dir_ + "/out";
    // --jobs 2 keeps two documents in progress when a kill lands. The char pointers stay valid
    // because args is not changed afterwards.
    std::vector<std::string> args = {kCli, "--dic", dic, "-r", "--resume", "--jobs", "2", "--out", out, "--report", report, src};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The fixed seed repeats the same kill moments on every run of the test.
    std::mt19937 random(20261213);
    for (int kill = 0; kill < 5; ++kill) {
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, kCli.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        // Waits up to 150 ms before SIGKILL, so a kill can land before any work or partway
        // through.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
        ::kill(pid, SIGKILL);
        int st = 0;
        ::waitpid(pid, &st, 0);
    }
    ASSERT_EQ(runCommand(kCli + " --dic " + dic + " -r --resume --out " + out + " --report " + report + " " + src).status, 0);
    EXPECT_TRUE(tree(out) == reference) << "outputs differ from one uninterrupted run";

    auto mine = finalRecords(readFile(report));
    auto theirs = finalRecords(readFile(dir_ + "/ref.jsonl"));
    ASSERT_EQ(mine.size(), theirs.size());
    // Compares from ,"status" on, because the file and output paths differ between the two
    // reports.
    auto fromStatus = [](const std::string &line) { return line.substr(line.find(",\"status\"")); };
    for (auto &[file, line] : theirs)
        EXPECT_EQ(fromStatus(mine[file]), fromStatus(line)) << file;
}

TEST_F(CliTree, StdinFilterKeepsTheEncodingAndTheLineBreaks)
{
    struct Row {
        const char *name;
        std::string in, out;
    };
    const std::vector<Row> rows = {
        {"cp1251 with CR LF", cp("Привет,мир\r\nдом  ,  кот\r\n"), cp("Привет, мир\r\nдом, кот\r\n")},
        {"UTF-8 with LF", "Привет,мир\nдом  ,  кот\n", "Привет, мир\nдом, кот\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFПривет,мир", "\xEF\xBB\xBFПривет, мир"},
        {"no final line break stays without", cp("мир,дом"), cp("мир, дом")},
        {"ASCII only", "a,b\n", "a, b\n"},
        // Valid UTF-8 that the loader reads as cp1251 (a letter outside the code page)
        // goes back as cp1251, so its bytes come out as they went in.
        {"UTF-8 read as cp1251", "naïve,ok\n", "naïve, ok\n"},
    };
    for (const Row &row : rows) {
        const std::string in = file("in.bin", row.in);
        // "-" reads the document from stdin and writes the corrected text to stdout in its input
        // encoding.
        const CommandRun r = cli("- < " + in);
        EXPECT_EQ(r.status, 0) << row.name;
        EXPECT_EQ(r.out, row.out) << row.name;
    }
    const std::string rtf = file("in.rtf", "{\\rtf1\\ansi\\ansicpg1251 a,b\\par}");
    const CommandRun r = cli("- < " + rtf);
    EXPECT_EQ(r.out.compare(0, 5, "{\\rtf"), 0) << "RTF in, RTF out: " << r.out;
    EXPECT_NE(r.out.find("a, b"), std::string::npos) << r.out;
    // Another path alongside "-" is a usage error, with status 2.
    EXPECT_EQ(cli("- " + rtf + " 2>/dev/null").status, 2) << "- goes alone";
}

TEST_F(CliTree, ListAndReadableLine)
{
    const std::string a = file("a.txt", cp("Привет,мир и мир"));
    CommandRun r = cli("--list " + a);
    // The list shows every occurrence of an unknown word, so мир appears twice.
    EXPECT_EQ(r.out, "привет\nмир\nмир\n") << "each occurrence, in UTF-8, as hunspell -l lists";
    r = cli("--list - < " + a);
    EXPECT_EQ(r.out, "привет\nмир\nмир\n");

    const std::string b = file("b.txt", "ok");
    r = cli(a + " " + b);
    EXPECT_EQ(r.out, a + ": 1 correction, 3 unknown words (2 different): привет, мир\n" + b +
                         ": 0 corrections, 1 unknown word: ok\n");
}

TEST_F(CliTree, ProgressLineOnlyOnATerminal)
{
    makeArchive(30);
    const std::string args = "-r --out " + dir_ + "/out " + dir_ + "/src";
    // 2>&1 catches stderr too; without a terminal the progress line never appears.
    CommandRun r = runCommand(kCli + dic_ + args + " 2>&1");
    EXPECT_EQ(r.out, "") << "no terminal, no progress";
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is missing";
    // script gives the program a terminal for stdin, stdout and stderr.
    r = runCommand("script -qec '" + kCli + dic_ + args + " --resume' /dev/null");
    EXPECT_NE(r.out.find("30/30 done, 0 failed, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" docs/s, "), std::string::npos) << r.out;
}

} // namespace
