// The converter that stays running across documents. A stand-in bridge shows how each
// failure of one document is contained (time limit, crash, complaint) and what reaches the
// converter; the real LibreOffice shows that the text is what a converter per document
// gives, that a real crash is survived, and that killing rivavez-cli leaves nothing running.
#include "support.h"

#include "documents/word_import.h"

#include "engine/cp1251.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace rivavez::documents {
namespace {

using test::cp;
using test::fixture;
using test::linesOf;
using test::readFile;
using test::split;
using test::TempDir;
using Clock = std::chrono::steady_clock;

// Builds the options for a WordConverter from the scripts that writeFakeConverter and
// writeFakeBridge put in `dir`. `scratch` is the temp folder, so a test can check afterwards that
// it is empty, and `limit` is the time the converter allows for each document.
ConverterOptions warmOptions(const TempDir &dir, const std::string &scratch, std::chrono::milliseconds limit)
{
    ConverterOptions o;
    o.program = test::writeFakeConverter(dir);
    o.bridge = test::writeFakeBridge(dir);
    o.tempFolder = scratch;
    o.timeLimit = limit;
    return o;
}

// A file that the fake scripts never wrote gives no lines instead of an error. The empty piece
// after a final newline is dropped, so "1\n2\n" gives two entries, not three.
std::vector<std::string> linesOfFile(const std::string &path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return {};
    std::vector<std::string> lines = split(readFile(path), "\n");
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The outcome of one import: the appended lines, or the error message.
struct Outcome {
    // Only one of the two is filled: `lines` on success, or `error` with what() of the
    // ConversionError when the import threw.
    std::vector<std::string> lines;
    std::string error;
};

// `converter`: a WordConverter, or ConverterOptions for a converter of the document's own.
template <typename Converter>
Outcome importThrough(Converter &converter, const std::string &path)
{
    // `source` starts with one line so the test can check two things: a failure leaves it exactly
    // as it was, and a success only appends after it.
    TextPane source, buffer;
    source.linesAdd(cp("прежний текст"));
    try {
        // Only ConversionError is caught here; any other exception leaves the function and fails
        // the test.
        ImportWordDocument(path, buffer, source, converter);
    } catch (const ConversionError &e) {
        EXPECT_EQ(linesOf(source.text()), std::vector<std::string>{"прежний текст"}) << "a failure changes nothing";
        return {{}, e.what()};
    }
    std::vector<std::string> lines = linesOf(source.text());
    // Drops the line that was there before, leaving only what the import appended; a converted
    // "first" gives {"WARM", "first"}.
    lines.erase(lines.begin());
    return {lines, {}};
}

// Six documents go through one WordConverter with a 1 s limit. The contents HANG, CRASH and
// COMPLAIN must each fail alone, and the documents after them must still convert.
TEST(WordConverterTest, HangCrashAndComplaintFailAloneAndTheConverterRestarts)
{
    TempDir dir, scratch;
    WordConverter converter(warmOptions(dir, scratch.path(), std::chrono::seconds(1)));
    struct Doc {
        const char *name;
        const char *content;
        const char *failure; // part of the message; nullptr: converts
    };
    // The last name mixes a leading dash, quotes, a command substitution, a newline and a byte
    // that is not UTF-8, yet it must convert like the others.
    const Doc docs[] = {
        {"Word.docs/1.txt", "first", nullptr},
        {"Word.docs/2.txt", "HANG", "конвертер не закончил работу за 1 с и был остановлен"},
        {"Word.docs/3.txt", "third", nullptr},
        {"Word.docs/4.txt", "CRASH", "конвертер не создал документ RTF (остановлен сигналом 11)"},
        {"Word.docs/5.txt", "COMPLAIN",
         "конвертер не создал документ RTF; сообщение конвертера: Error: source file could not be loaded"},
        {"Word.docs/-x \"q\" $(touch pwned)\n\xFF.txt", "sixth", nullptr},
    };
    for (const Doc &d : docs) {
        SCOPED_TRACE(d.content);
        const std::string path = dir.file(d.name, d.content);
        const auto start = Clock::now();
        const Outcome o = importThrough(converter, path);
        if (d.failure) {
            // Every failure message must hold both the reason and the document's own path.
            EXPECT_NE(o.error.find(d.failure), std::string::npos) << o.error;
            EXPECT_NE(o.error.find(path), std::string::npos) << o.error;
        } else {
            // "WARM" as the first line marks output from the running bridge, unlike the
            // "CONVERTED" of a converter run for each document.
            EXPECT_EQ(o.lines, (std::vector<std::string>{"WARM", d.content})) << o.error;
        }
        // The 4 s bound leaves room above the 1 s limit for stopping and restarting the bridge
        // after a hang.
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 4.0) << "at most the time limit";
    }
    // One start, one after the hang, one after the crash; the complaint kept it running.
    EXPECT_EQ(converter.starts(), 3);
    EXPECT_TRUE(converter.running());
    // Each bridge start appends its process id here, so three lines match three starts. The two
    // bridges ended by the hang and the crash must be gone, as must the process recorded in child.
    const std::vector<std::string> bridges = linesOfFile(dir.path() + "/bridges");
    ASSERT_EQ(bridges.size(), 3u);
    EXPECT_TRUE(test::processEnded(std::stoi(bridges[0])));
    EXPECT_TRUE(test::processEnded(std::stoi(bridges[1])));
    EXPECT_TRUE(test::processEnded(std::stoi(readFile(dir.path() + "/child"))));

    // Only private ASCII copies reach the converter; its folders are private too.
    const std::vector<std::string> args = linesOfFile(dir.path() + "/bridge-args");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], converter.options().program);
    EXPECT_EQ(args[1].rfind("file://" + scratch.path() + "/rivavez-convert-", 0), 0u) << args[1];
    EXPECT_EQ(args[2].rfind("rivavez-", 0), 0u) << args[2];
    EXPECT_EQ(args[3].rfind(scratch.path() + "/rivavez-convert-", 0), 0u) << args[3];
    // There is one request for each document, failed ones included. Each names a copy under the
    // scratch folder and asks for the MS_1251 text filter, which is what the ASCII contents here
    // get.
    const std::vector<std::string> requests = linesOfFile(dir.path() + "/requests");
    EXPECT_EQ(requests.size(), std::size(docs));
    for (const std::string &r : requests) {
        EXPECT_EQ(r.rfind(scratch.path() + "/", 0), 0u) << r;
        EXPECT_NE(r.find("/document.txt|Text (encoded):MS_1251"), std::string::npos) << r;
    }
    // pwned would exist only if the file name had been run through a shell.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Word.docs/pwned"));

    // close must end the last bridge and leave the scratch folder empty.
    converter.close();
    EXPECT_FALSE(converter.running());
    EXPECT_TRUE(test::processEnded(std::stoi(bridges[2])));
    EXPECT_TRUE(scratch.entries().empty());
}

TEST(WordConverterTest, BridgeWithoutUnoFallsBackToAConverterPerDocument)
{
    TempDir dir, scratch;
    ConverterOptions o = warmOptions(dir, scratch.path(), std::chrono::seconds(10));
    // The bridge only records its start and prints that uno is missing. The single line in bridges
    // shows that the converter asks once and then runs a converter for each document.
    o.bridge = test::writeScript(dir, "no-uno", "echo $$ >> '" + dir.path() + "/bridges'\necho 'unavailable No module named uno'\n");
    WordConverter converter(o);
    for (const char *name : {"a.docx", "b.doc"}) {
        const Outcome r = importThrough(converter, dir.file(name, fixture("sample-ru.docx")));
        // Both files give document.docx, because the copy is named after the content's kind: b.doc
        // holds DOCX bytes.
        EXPECT_EQ(r.lines, (std::vector<std::string>{"CONVERTED", "document.docx"})) << r.error;
    }
    EXPECT_EQ(linesOfFile(dir.path() + "/bridges").size(), 1u) << "asked once";
    EXPECT_FALSE(converter.running());
    EXPECT_TRUE(scratch.entries().empty());
}

// ---------------------------------------------------------------- the real LibreOffice

bool haveLibreOfficeBridge()
{
    // The override is cleared for the duration of this function so that WordInstalled looks for
    // the installed converter.
    test::ScopedEnv env("RIVAVEZ_CONVERTER", nullptr);
    // system returns 0 only when python3 exits with 0, that is, when `import uno` succeeds.
    return WordInstalled() && std::system("/usr/bin/python3 -c 'import uno' >/dev/null 2>&1") == 0;
}

// Skips, rather than fails, on machines without LibreOffice and its Python bridge.
#define REQUIRE_LIBREOFFICE_BRIDGE()                                                                                   \
    if (!haveLibreOfficeBridge())                                                                                      \
    GTEST_SKIP() << "LibreOffice or python3-uno is not installed"

// Each document is imported through the running converter and through a converter of its own. Then
// the live soffice.bin is killed, to check that the converter recovers.
TEST(LibreOfficeWarm, ManyDocumentsGiveTheTextOfOneConverterEachAndACrashIsSurvived)
{
    REQUIRE_LIBREOFFICE_BRIDGE();
    test::ScopedEnv env("RIVAVEZ_CONVERTER", nullptr);
    test::ScopedEnv bridge("RIVAVEZ_CONVERTER_BRIDGE", nullptr);
    TempDir dir, scratch;
    ConverterOptions options;
    options.tempFolder = scratch.path();
    WordConverter converter(options);
    const std::string docs[] = {
        dir.file("a.DOCX", fixture("sample-ru.docx")),
        dir.file("Справочник.doc", fixture("handbook-ru.doc")),
        dir.file("broken.docx", "PK\x03\x04word/document.xml garbage"),
        dir.file("Old.docs/utf8.txt", "Съешь же ещё этих мягких булок,\nда выпей чаю.\n"),
        dir.file("Old.docs/-cp1251 \"x\".txt", cp("Ёлка «в лесу» — №1\r\nвторая строка\r\n")),
    };
    for (const std::string &path : docs) {
        SCOPED_TRACE(path);
        const Outcome warm = importThrough(converter, path);
        // Passing the options makes importThrough start a converter just for this document, so
        // warm and alone must give the same lines and the same error.
        const Outcome alone = importThrough(options, path);
        EXPECT_EQ(warm.lines, alone.lines);
        EXPECT_EQ(warm.error, alone.error);
    }
    EXPECT_EQ(importThrough(converter, docs[0]).lines, test::expectedLines("sample-ru.expected.txt"));
    EXPECT_NE(importThrough(converter, docs[2]).error.find("конвертер не создал документ RTF"), std::string::npos);
    // The broken DOCX has failed twice above without a restart, so starts is still 1.
    EXPECT_EQ(converter.starts(), 1) << "a document it cannot read does not end it";

    // The converter dies between documents: the next document fails, the one after that
    // starts a fresh converter.
    bool killed = false;
    // Sends SIGSEGV to the process mentioning the scratch folder whose /proc comm starts with
    // soffice.bin; rfind at position 0 tests a prefix.
    for (pid_t pid : test::processesMentioning(scratch.path()))
        if (readFile("/proc/" + std::to_string(pid) + "/comm").rfind("soffice.bin", 0) == 0)
            killed = ::kill(pid, SIGSEGV) == 0;
    ASSERT_TRUE(killed);
    // The kill is noticed only on the next document, which fails. The one after it gets a fresh
    // converter, which makes two starts.
    EXPECT_NE(importThrough(converter, docs[1]).error.find("конвертер не создал документ RTF"), std::string::npos);
    EXPECT_EQ(importThrough(converter, docs[1]).lines, test::expectedLines("handbook-ru.expected.txt"));
    EXPECT_EQ(converter.starts(), 2);

    converter.close();
    // No process mentioning the scratch folder may outlive close.
    EXPECT_TRUE(test::processesMentioning(scratch.path()).empty());
    EXPECT_TRUE(scratch.entries().empty());
}

} // namespace
} // namespace rivavez::documents
