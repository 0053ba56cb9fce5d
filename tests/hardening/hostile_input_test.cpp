// Inputs built to hurt: absurd nesting, a giant word file, and the cases the fuzzers found.
#include "support.h"

#include "dictionary/dictionary.h"
#include "engine/correction_run.h"
#include "engine/errors.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace rivavez;
using namespace rivavez::hardening;

TEST(HostileRtf, MillionNestedGroups)
{
    constexpr size_t kDepth = 1'000'000;
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"balanced", "{\\rtf1 a" + std::string(kDepth, '{') + "b\\par c" + std::string(kDepth, '}') + "d}", "ab\r\ncd"},
        {"never closed", "{\\rtf1 a" + std::string(kDepth, '{') + "b", "ab"},
        {"closed too often", "{\\rtf1 a}" + std::string(kDepth, '}') + "b", "ab"},
        // Groups beyond the reader's depth cap share one state, so a skipped destination down
        // there may swallow its deep neighbours; the text around the deep region is kept.
        {"deep skipped destination", "{\\rtf1 a" + std::string(kDepth, '{') + "{\\*\\x hidden}" + std::string(kDepth, '}') + "c}", "ac"},
        {"deep red text", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}" + std::string(kDepth, '{') + "\\cf1 r" + std::string(kDepth, '}') + "}", "r"},
    };
    for (const Case &c : cases) {
        const auto doc = readRtf(c.bytes);
        ASSERT_TRUE(doc.has_value()) << c.name;
        EXPECT_EQ(doc->text, c.text) << c.name;
        TextPane pane;
        pane.loadFromBytes(c.bytes);
        EXPECT_EQ(pane.text(), c.text) << c.name;
        // What the pane saves reads back the same.
        EXPECT_EQ(readRtf(pane.saveToBytes())->text, c.text) << c.name;
    }
    EXPECT_EQ(readRtf(cases[4].bytes)->attributesAt(0).colour, kRed) << "formatting inside the deepest group counts";
}

// Found by fuzzing: a font name cut to the face-name length must not end in a space, or the
// face written to a saved file reads back different.
TEST(HostileRtf, LongFaceNameReadsBackTheSame)
{
    const std::string face = "Face name with words " + std::string(9, 'x') + " and more";
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Times New Roman;}{\\f1 " + face + ";}}\\f1 a\\f0 b}";
    const auto doc = readRtf(rtf);
    ASSERT_TRUE(doc.has_value());
    const std::string read = doc->attributesAt(0).face;
    EXPECT_EQ(read, "Face name with words xxxxxxxxx") << "cut to 31 characters, the space before the cut dropped";
    const auto back = readRtf(writeRtf(*doc, "Times New Roman"));
    EXPECT_EQ(back->attributesAt(0).face, read);
    EXPECT_EQ(back->attributesAt(1).face, "");
}

// A word file of 1 GB on one line (sparse: it takes no disk) is refused by its size, with
// a message naming it, whichever way the dictionary reaches it; nothing is read into memory.
TEST(HostileDictionary, OneGigabyteWordFileIsRefusedUnread)
{
    ScratchDir dir("huge-word-file");
    const std::string file = dir.path() + "пр.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);

    const std::string word = cp("привет");
    const std::vector<std::pair<const char *, std::function<void()>>> routes = {
        {"LookupWord", [&] { dictionary::LookupWord(dir.path(), word); }},
        {"WordFileCache::lookup", [&] { dictionary::WordFileCache(dir.path()).lookup(word); }},
        {"WordFileCache::judgeMany", [&] {
             std::vector<char> accepted;
             dictionary::WordFileCache(dir.path()).judgeMany({word, cp("другое")}, accepted, nullptr);
         }},
        {"AddWord", [&] { dictionary::AddWord(dir.path(), cp("правка")); }},
    };
    for (const auto &[name, call] : routes) {
        const ChildResult r = runInChild([&](std::string &report) {
            const long before = peakRssKb();
            try {
                call();
                report = "not refused";
                return 1;
            } catch (const Error &e) {
                report = e.what();
            }
            report += "\npeak growth KB " + std::to_string(peakRssKb() - before);
            return 0;
        });
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.output;
        EXPECT_NE(r.output.find("\"" + file + "\""), std::string::npos) << name << ": the message names the file\n" << r.output;
        EXPECT_NE(r.output.find("слишком велик"), std::string::npos) << name << ": the message says why\n" << r.output;
        const long growth = std::stol(r.output.substr(r.output.rfind(' ') + 1));
        EXPECT_LT(growth, 16 * 1024) << name << ": the file was read into memory";
    }
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t{1} << 30) << "the word file is left as it was";
    EXPECT_EQ(st.st_blocks, 0) << "and was never written";
}

// The run meets the giant word file in its spell check: the run stops with the message and
// leaves the panes usable, as with any unreadable word file.
TEST(HostileDictionary, RunStopsAtAGiantWordFile)
{
    ScratchDir dir("huge-word-file-run");
    const int fd = ::open((dir.path() + "пр.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    struct Host : RunHost {
        dictionary::WordFileCache cache;
        explicit Host(const std::string &f) : cache(f) {}
        RunSettings settings() override { return {}; }
        SpellVerdict lookupWord(std::string_view w) override
        {
            const auto v = cache.lookup(w);
            return {v.accepted, v.readFile};
        }
        void lookupWords(const std::vector<std::string> &w, std::vector<char> &a) override { cache.judgeMany(w, a, nullptr); }
    } host(dir.path());
    TextPane source, result, buffer;
    source.loadFromBytes(cp("Привет ,мир"));
    EngineState st;
    try {
        CorrectionRun(st, RunPanes{source, result, buffer}, host);
        ADD_FAILURE() << "the run went through";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("слишком велик"), std::string::npos) << e.what();
    }
    EXPECT_EQ(result.updateDepth(), 0);
    EXPECT_EQ(result.text(), cp("Привет, мир\r\n")) << "the cleanup done before the spell check stays";
}
