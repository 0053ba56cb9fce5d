// rivavez-cli opens its files as the open command does: Word documents through the
// converter, with a clear message when there is none.
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

namespace rivavez::test {
namespace {

// Exit status and standard output of one rivavez-cli run.
struct Outcome {
    int status;
    std::string out;
};

// `env` is put before the command ("NAME=value"); paths here hold no shell syntax.
Outcome runCli(const std::string &env, const std::string &args)
{
    // Standard error is dropped, so the checks below see only the JSON on standard output. `env`
    // goes in front of the quoted binary: "RIVAVEZ_CONVERTER=" sets the variable to empty for this
    // one command.
    const std::string cmd = env + " '" + std::string(RIVAVEZ_BIN_DIR) + "/rivavez-cli' " + args + " 2>/dev/null";
    const CommandRun r = runCommand(cmd);
    return Outcome{r.status, r.out};
}

TEST(CliWord, ConverterMissingFakeAndReal)
{
    TempDir dir;
    // An empty dictionary folder, made to exist through a placeholder file, so --dic names a real
    // folder.
    dir.file("dic/.keep", "");
    // The upper-case extension is still taken as a Word document, since the first run reports the
    // converter error for this file.
    const std::string docx = dir.file("a.DOCX", fixture("sample-ru.docx"));
    // A plain .txt whose content is "PK"; the expected result "PK\r\n" shows it loads as text with
    // CR LF added.
    const std::string direct = dir.file("b.txt", "PK");
    // The options shared by every run here. The trailing space separates them from the file list
    // that follows.
    const std::string args = "--json --off 1,2,3,4,5,6 --dic " + dir.path() + "/dic ";

    // An empty converter setting counts as no converter. The run fails with status 1 for the
    // .DOCX, yet still loads b.txt.
    Outcome o = runCli("RIVAVEZ_CONVERTER=", args + docx + " " + direct);
    EXPECT_EQ(o.status, 1);
    // The document path is quoted inside a JSON string, so its quotes appear as \" in the output
    // and as \\\" in this C++ literal.
    EXPECT_NE(o.out.find("\"error\":\"MS Word не установлен: документ \\\"" + docx + "\\\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"result\":\"PK\\r\\n\""), std::string::npos) << "other files still load: " << o.out;

    // The fake converter prints the base name of its last argument into the RTF. The expected
    // "document.docx" shows the program hands it a file of that name rather than a.DOCX.
    o = runCli("RIVAVEZ_CONVERTER='" + writeFakeConverter(dir) + "'", args + docx);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("\"result\":\"CONVERTED\\r\\ndocument.docx\\r\\n\\r\\n\""), std::string::npos) << o.out;

    // Only the real-converter part needs soffice; the checks above have already run.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // Two conversions at once, each with its own profile.
    const std::string doc = dir.file("Old.docs/c.doc", fixture("sample-ru.doc"));
    // "env -u" removes the variable, so the program uses the installed converter. --jobs 2
    // converts the .docx and the .doc at once.
    o = runCli("env -u RIVAVEZ_CONVERTER", "--jobs 2 " + args + docx + " " + doc);
    EXPECT_EQ(o.status, 0) << o.out;
    const std::string first = "\"result\":\"Первый абзац: обычный текст с жирными словами и курсивом.\\r\\n";
    const size_t at = o.out.find(first);
    EXPECT_NE(at, std::string::npos) << o.out;
    // The second search starts past the first match. Both documents carry the same first
    // paragraph, so it must occur twice.
    EXPECT_NE(o.out.find(first, at + 1), std::string::npos) << o.out;
}

TEST(CliWord, JobsUseUpToThatManyConvertersEachKeptForItsNextDocuments)
{
    TempDir dir;
    dir.file("dic/.keep", "");
    std::string files;
    // Four a.txt files, each in its own "wN.docs" folder. The expected WARM results show each one
    // passes through the fake bridge.
    for (int i = 1; i <= 4; ++i)
        files += " " + dir.file("w" + std::to_string(i) + ".docs/a.txt", "text " + std::to_string(i));
    const std::string env = "RIVAVEZ_CONVERTER='" + writeFakeConverter(dir) + "' RIVAVEZ_CONVERTER_BRIDGE='" +
                            writeFakeBridge(dir) + "'";
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        // The bridge log is cleared so each round counts only the bridges it started.
        std::filesystem::remove(dir.path() + "/bridges");
        const Outcome o = runCli(env, "--jobs " + std::to_string(jobs) + " --json --off 1,2,3,4,5,6 --dic " +
                                          dir.path() + "/dic" + files);
        EXPECT_EQ(o.status, 0) << o.out;
        size_t at = 0;
        for (int i = 1; i <= 4; ++i) {
            // Each search starts at the previous match, so the four results must appear in file
            // order, even with two jobs.
            at = o.out.find("\"result\":\"WARM\\r\\ntext " + std::to_string(i) + "\\r\\n", at);
            EXPECT_NE(at, std::string::npos) << "in order: " << o.out;
        }
        const std::vector<std::string> bridges = split(readFile(dir.path() + "/bridges"), "\n");
        // The fake bridge writes one pid per line. The final newline leaves an empty last piece,
        // so jobs 2 gives {p1, p2, ""}, size 3.
        EXPECT_EQ(bridges.size(), static_cast<size_t>(jobs) + 1) << "one converter per worker";
        for (const std::string &pid : bridges) {
            // Skips that empty last piece.
            if (!pid.empty())
                EXPECT_TRUE(processEnded(std::stoi(pid))) << "ended with the program";
        }
    }
}

TEST(CliWord, KilledMidBatchLeavesNoConverterAndNoFolder)
{
    // Needs both soffice and python3 with the uno module.
    if (std::system("command -v soffice >/dev/null 2>&1 && /usr/bin/python3 -c 'import uno' 2>/dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or python3-uno is not installed";
    TempDir dir;
    dir.file("dic/.keep", "");
    // The program's TMPDIR points here, so anything it leaves in its temporary folder shows up in
    // the check at the end.
    dir.file("tmp/.keep", "");
    std::string files;
    // Thirty documents keep the batch busy long enough to be killed in the middle.
    for (int i = 0; i < 30; ++i)
        files += " " + dir.file(std::to_string(i) + ".docx", fixture("sample-ru.docx"));
    const CommandRun started =
        runCommand("env -u RIVAVEZ_CONVERTER -u RIVAVEZ_CONVERTER_BRIDGE TMPDIR='" + dir.path() + "/tmp' '" +
                   std::string(RIVAVEZ_BIN_DIR) + "/rivavez-cli' --dic " + dir.path() + "/dic" + files +
                   " >/dev/null 2>&1 & echo $!");
    const pid_t cli = std::stoi(started.out);
    // The converter processes are found by this temporary-folder prefix in their command lines.
    const std::string marker = dir.path() + "/tmp/rivavez-convert-";
    auto converterRunning = [&] {
        for (pid_t pid : processesMentioning(marker))
            if (readFile("/proc/" + std::to_string(pid) + "/comm").rfind("soffice.bin", 0) == 0)
                return true;
        return false;
    };
    // Polls every 50 ms for up to 60 s until a converter process appears.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!converterRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(converterRunning()) << "the converter never started";
    // Gives the converter time to be busy before the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // SIGKILL cannot be caught, so the program runs no handler of its own as it dies.
    ASSERT_EQ(::kill(cli, SIGKILL), 0);
    EXPECT_TRUE(processEnded(cli));

    // Allows up to 10 s for the converter processes to go after the CLI has ended.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!processesMentioning(marker).empty() && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(processesMentioning(marker).empty());
    // Only the placeholder remains, so no conversion folder is left behind.
    EXPECT_EQ(dir.entries("tmp"), std::vector<std::string>{".keep"});
    // Nor the converter's sockets (its pipe is named after the program's pid).
    for (const auto &e : std::filesystem::directory_iterator("/tmp"))
        EXPECT_EQ(e.path().filename().string().find("_rivavez-" + std::to_string(cli) + "-"), std::string::npos)
            << e.path();
}

} // namespace
} // namespace rivavez::test
