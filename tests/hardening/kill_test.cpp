// A program killed with SIGKILL while it writes loses nothing already saved: a writer
// process saves the same file over and over, the test reads the file all the while and
// kills the writer at a random moment; every look, and the look after every kill, finds one
// whole state, the old or a newer one, never a mix or a cut. The count of kills that landed
// inside a save (a temporary file left behind) is printed.
#include "support.h"
#include "writer_versions.h"

#include "engine/formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace rivavez;
using namespace rivavez::hardening;

namespace {

const std::string kWriter = std::string(RIVAVEZ_BIN_DIR) + "/hardening_writer";

pid_t startWriter(const std::vector<std::string> &args)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test that stopped early
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(kWriter.c_str()));
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Watches the file with `check` until `delay` has passed, then kills the writer. A reader
// that looks while the writer writes must see whole states only, as a kill at that moment
// would leave them; this catches a non-atomic save far more often than kills alone, since
// a kill never lands inside a single write() to a regular file. False when the writer
// stopped by itself.
bool watchThenKill(pid_t pid, std::chrono::microseconds delay, const std::function<void()> &check)
{
    const auto until = std::chrono::steady_clock::now() + delay;
    do {
        check();
        if (::testing::Test::HasFatalFailure())
            break;
    } while (std::chrono::steady_clock::now() < until);
    int status = 0;
    const bool alive = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return alive;
}

// Removes the temporary files a killed writer left behind and says how many there were.
int sweepTemporaries(const std::string &folder)
{
    int n = 0;
    for (const auto &name : listFolder(folder))
        if (name.rfind(".rivavez-", 0) == 0) {
            ::unlink((folder + name).c_str());
            ++n;
        }
    return n;
}

} // namespace

TEST(KillDuringWrite, AddWordLeavesTheOldOrTheNewWordFile)
{
    ScratchDir dir("kill-addword");
    const std::string file = dir.path() + "пр.txt";
    writeFile(file, numberedWordFile(0));
    std::mt19937 rng(12345);
    int lastSeen = 0, cutWrites = 0;
    // The whole file is пр0 .. пр<k> for some k, never below the last k seen.
    auto check = [&] {
        const std::string bytes = readFile(file);
        const int count = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
        ASSERT_GE(count, lastSeen + 1) << "a word already saved was lost";
        ASSERT_EQ(bytes, numberedWordFile(count - 1)) << "the word file is not one whole state";
        lastSeen = count - 1;
    };
    for (int round = 0; round < 60; ++round) {
        const pid_t pid = startWriter({"addword", dir.path()});
        ASSERT_TRUE(watchThenKill(pid, std::chrono::microseconds(500 + rng() % 30000), check))
            << "the writer stopped by itself";
        ASSERT_NO_FATAL_FAILURE(check()) << "round " << round << ", after the kill";
        cutWrites += sweepTemporaries(dir.path());
    }
    EXPECT_GT(lastSeen, 0) << "the writer never finished a word";
    RecordProperty("kills_during_a_write", cutWrites);
    std::printf("AddWord: 60 kills, %d inside a write, %d words saved\n", cutWrites, lastSeen);
}

TEST(KillDuringWrite, PaneSaveLeavesTheOldOrTheNewDocument)
{
    // A batch output is saved by TextPane::saveToFile; a document of several megabytes
    // takes long enough to write that many kills land inside a write.
    ScratchDir dir("kill-save");
    const std::string file = dir.path() + "out.rtf";
    constexpr int kMegabytes = 2;
    writeFile(file, writeRtf(versionDocument(0, size_t{kMegabytes} << 20), "Times New Roman"));
    std::mt19937 rng(777);
    int lastVersion = 0, cutWrites = 0;
    // The file reads back as one whole version, never older than the last one seen.
    auto check = [&] {
        const auto doc = readRtf(readFile(file));
        ASSERT_TRUE(doc.has_value()) << "not an RTF document any more";
        const int v = versionOf(doc->text);
        ASSERT_GE(v, lastVersion) << "a version already saved was lost";
        const RichText expected = versionDocument(v, size_t{kMegabytes} << 20);
        ASSERT_EQ(doc->text, expected.text) << "version " << v << " is not whole";
        for (size_t i = 0; i < expected.text.size(); i += 997)
            ASSERT_EQ(doc->attributesAt(i), expected.attributesAt(i)) << "version " << v << " at " << i;
        lastVersion = v;
    };
    // How long the writer takes to start and finish its first save here (a sanitizer build
    // is several times slower): the kills then fall anywhere in about two such spans.
    const auto started = std::chrono::steady_clock::now();
    const pid_t first = startWriter({"save", file, std::to_string(kMegabytes)});
    while (lastVersion == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(120))
        ASSERT_NO_FATAL_FAILURE(check());
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(watchThenKill(first, std::chrono::microseconds(0), check));
    ASSERT_GT(lastVersion, 0) << "the writer never finished a save";
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = startWriter({"save", file, std::to_string(kMegabytes)});
        ASSERT_TRUE(watchThenKill(pid, std::chrono::microseconds(rng() % (2 * span.count() + 1)), check))
            << "the writer stopped by itself";
        ASSERT_NO_FATAL_FAILURE(check()) << "round " << round << ", after the kill";
        cutWrites += sweepTemporaries(dir.path());
    }
    std::printf("saveToFile: first save after %lld ms; 30 kills, %d inside a write, %d versions saved\n", static_cast<long long>(span.count() / 1000),
                cutWrites, lastVersion);
}
