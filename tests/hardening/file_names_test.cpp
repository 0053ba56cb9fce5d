// File names as users get them: spaces, quotes, a leading '-', a line break, shell
// characters and bytes that are not UTF-8. Every route that takes a path takes them as
// they are: open, save, batch, the Word converter and the command line (names passed as
// arguments, never through a shell).
#include "support.h"

#include "documents/batch.h"
#include "documents/open_document.h"
#include "dictionary/dictionary.h"
#include "documents/word_import.h"
#include "engine/correction_run.h"
#include "engine/file_io.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <deque>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace rivavez;
using namespace rivavez::hardening;

namespace {

const std::vector<std::string> kNames = {
    "name with  spaces.txt",
    "quotes \"double\" and 'single'.txt",
    "-leading-dash.txt",
    "--json",
    "line\nbreak.txt",
    "not utf-8 \xFF\xFE\xC0.txt",
    "имя файла.txt",
    "shell $HOME `id` ;|&<>*?[a] \\ .txt",
    " leading and trailing space ",
};

const std::string kCli = std::string(RIVAVEZ_BIN_DIR) + "/rivavez-cli";

// A real DOCX under a name that is hostile in every way at once, and its first line.
const std::string kHostileDocx = "-x \"q\" $(touch pwned) `id`\n\xFF\xFE.docx";
const std::string kDocxFirstLine = "Первый абзац: обычный текст с жирными словами и курсивом.";

bool haveConverter()
{
    return documents::WordInstalled();
}

std::string printable(const std::string &name)
{
    std::string out;
    for (unsigned char c : name)
        out += c == '\n' ? std::string("\\n") : c >= 0x80 || c < 0x20 ? "\\x" + std::to_string(c) : std::string(1, char(c));
    return out;
}

} // namespace

TEST(HostileFileNames, PaneOpensAndSaves)
{
    ScratchDir dir("names-pane");
    for (const std::string &name : kNames) {
        const std::string path = dir.path() + name;
        writeFile(path, cp("Привет ,мир\r\nвторая строка"));
        TextPane pane;
        pane.loadFromFile(path);
        EXPECT_EQ(pane.text(), cp("Привет ,мир\r\nвторая строка")) << printable(name);
        pane.colourRange(0, 6, kRed);
        pane.saveToFile(path + ".rtf");
        TextPane back;
        back.loadFromFile(path + ".rtf");
        EXPECT_EQ(back.text(), pane.text()) << printable(name);
        EXPECT_EQ(back.document().attributesAt(0).colour, kRed) << printable(name);
        // Saving over the file itself replaces it in place.
        pane.saveToFile(path);
        EXPECT_TRUE(looksLikeRtf(readFile(path))) << printable(name);
    }
    // Nothing else appeared beside the files (no temporaries left, no names mangled).
    EXPECT_EQ(listFolder(dir.path()).size(), kNames.size() * 2);
}

TEST(HostileFileNames, CommandLine)
{
    ScratchDir dir("names-cli");
    const std::string dic = dir.path() + "dic/";
    ::mkdir(dic.c_str(), 0755);
    writeFile(dic + "пр.txt", cp("привет\r\n"));
    writeFile(dic + "ми.txt", cp("мир\r\n"));
    writeFile(dic + "вт.txt", cp("вторая\r\n"));
    writeFile(dic + "ст.txt", cp("строка\r\n"));
    const std::string out = dir.path() + "-out \"folder\"\n";
    for (const std::string &name : kNames)
        writeFile(dir.path() + name, cp("Привет ,мир\r\nвторая строка"));

    // Relative names after "--" (so "-leading-dash.txt" and "--json" are files), run in
    // the documents' folder; the output folder's name is hostile too.
    std::vector<std::string> argv = {kCli, "--dic", dic, "--out", out, "--"};
    argv.insert(argv.end(), kNames.begin(), kNames.end());
    const ProcessResult r = runProgram(argv, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string &name : kNames) {
        TextPane result;
        result.loadFromFile(out + "/" + name + ".rtf");
        EXPECT_EQ(result.text(), cp("Привет, мир\r\nвторая строка\r\n")) << printable(name);
    }

    // Without "--" a leading '-' is an option: an unknown one is bad usage, never a file
    // name taken by mistake; "./" makes it a file again.
    const ProcessResult opt = runProgram({kCli, "--dic", dic, "-leading-dash.txt"}, dir.path());
    EXPECT_EQ(opt.exitCode, 2) << opt.err;
    const ProcessResult dot = runProgram({kCli, "--dic", dic, "--json", "./-leading-dash.txt"}, dir.path());
    EXPECT_EQ(dot.exitCode, 0) << dot.err;
    EXPECT_NE(dot.out.find("\"correction_count\":2"), std::string::npos) << dot.out;

    // A name that is not UTF-8 still gives valid JSON (the bad bytes replaced).
    const ProcessResult json = runProgram({kCli, "--dic", dic, "--json", "--", kNames[5], kNames[4]}, dir.path());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"file\":\"not utf-8 \\ufffd\\ufffd\\ufffd.txt\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"file\":\"line\\nbreak.txt\""), std::string::npos) << json.out;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 2) << "one line per file, the line break escaped";

    // A Word document under a hostile name goes through the converter.
    if (haveConverter()) {
        writeFile(dir.path() + kHostileDocx, readFile(std::string(RIVAVEZ_FIXTURES) + "/sample-ru.docx"));
        const ProcessResult docx = runProgram({kCli, "--dic", dic, "--out", out, "--", kHostileDocx}, dir.path());
        ASSERT_EQ(docx.exitCode, 0) << docx.err;
        TextPane result;
        result.loadFromFile(out + "/" + kHostileDocx + ".rtf");
        EXPECT_EQ(result.text().rfind(cp(kDocxFirstLine), 0), 0u) << "the document's text, corrected";
        EXPECT_FALSE(isRegularFile(dir.path() + "pwned"));
    } else {
        std::printf("LibreOffice is not installed: the converter route is not tried\n");
    }

    // A file that is missing is reported by its name and the others still go through.
    const ProcessResult missing = runProgram({kCli, "--dic", dic, "--", "missing \"file\".txt", kNames[0]}, dir.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Cannot open file \"missing \"file\".txt\""), std::string::npos) << missing.err;
}

namespace {

// The window as the batch sees it: three panes, a queue of posted calls, and "Старт"
// running the real correction run (spell check off: no dictionary needed).
struct BatchWindow : documents::BatchHost {
    struct Run : documents::BatchRunHost {
        RunSettings settings() override
        {
            RunSettings s;
            s.spellCheck = false;
            return s;
        }
        SpellVerdict lookupWord(std::string_view) override { return {true, false}; }
    };
    TextPane editor, editor2, richEdit1;
    std::deque<std::function<void()>> posted;
    documents::BatchController batch;
    Run runHost;
    EngineState state;

    explicit BatchWindow(const std::string &outputFolder)
        : batch(*this, RunPanes{editor, editor2, richEdit1}, documents::BatchOptions{outputFolder, {}})
    {
        runHost.setBatchController(&batch);
    }
    void openSourceFile(const std::string &path) override { documents::loadSourceFile(editor, path); }
    void showRemainingFiles(int) override {}
    void showRemainingFilesLabel() override {}
    void showCharacterCount() override {}
    void post(std::function<void()> call) override { posted.push_back(std::move(call)); }
    void showSettingsDialog() override {}
    void closeSettingsDialog() override {}
    void startRun() override { CorrectionRun(state, RunPanes{editor, editor2, richEdit1}, runHost); }
    void runPosted()
    {
        while (!posted.empty()) {
            auto call = std::move(posted.front());
            posted.pop_front();
            call();
        }
    }
};

} // namespace

TEST(HostileFileNames, Batch)
{
    ScratchDir dir("names-batch");
    const std::string in = dir.path() + "-in \"put\" $(x)\n\xFF/";
    const std::string out = dir.path() + "-out 'batch'\n\xFE";
    ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
    std::vector<std::string> paths;
    for (const std::string &name : kNames) {
        writeFile(in + name, cp("Привет ,мир"));
        paths.push_back(in + name);
    }
    const bool converter = haveConverter();
    if (converter) {
        writeFile(in + kHostileDocx, readFile(std::string(RIVAVEZ_FIXTURES) + "/sample-ru.docx"));
        paths.push_back(in + kHostileDocx);
    }
    BatchWindow w(out);
    w.batch.startBatch(paths);
    w.startRun();
    w.runPosted();
    EXPECT_TRUE(w.batch.queue().empty());
    EXPECT_EQ(w.batch.batchFileName(), "") << "the batch ran to its end";
    for (const std::string &name : kNames) {
        TextPane result;
        ASSERT_NO_THROW(result.loadFromFile(out + "/" + name + ".rtf")) << printable(name);
        EXPECT_EQ(result.text(), cp("Привет, мир\r\n")) << printable(name);
    }
    if (converter) {
        TextPane result;
        result.loadFromFile(out + "/" + kHostileDocx + ".rtf");
        EXPECT_EQ(result.text().rfind(cp(kDocxFirstLine), 0), 0u) << "the document's text, corrected";
    }
    EXPECT_EQ(listFolder(out).size(), paths.size()) << "one result per document, nothing else";
    EXPECT_FALSE(isRegularFile(dir.path() + "pwned"));
}

// Saving through a symbolic link writes the file it points to and keeps the link: a
// document opened through a link, or a word file linked to a shared dictionary, stays one
// file. Relative and absolute links alike.
TEST(HostileFileNames, SymbolicLinksStayLinks)
{
    ScratchDir dir("names-links");
    const std::string shared = dir.path() + "shared dic/";
    const std::string dic = dir.path() + "dic/";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dic.c_str(), 0755), 0);
    writeFile(shared + "пр.txt", cp("привет\r\n"));
    ASSERT_EQ(::symlink("../shared dic/пр.txt", (dic + "пр.txt").c_str()), 0);
    dictionary::AddWord(dic, cp("правка"));
    EXPECT_EQ(readFile(shared + "пр.txt"), cp("привет\r\nправка\r\n")) << "the shared word file got the word";
    struct stat st;
    ASSERT_EQ(::lstat((dic + "пр.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the word file is still a link";
    EXPECT_TRUE(dictionary::LookupWord(dic, cp("правка")).accepted);

    const std::string document = dir.path() + "real document.txt";
    const std::string link = dir.path() + "-link \"to\" it.rtf";
    writeFile(document, cp("старый текст"));
    ASSERT_EQ(::symlink(document.c_str(), link.c_str()), 0);
    TextPane pane;
    pane.loadFromFile(link);
    pane.linesAdd(cp("новая строка"));
    pane.saveToFile(link);
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still a link";
    TextPane back;
    back.loadFromFile(document);
    EXPECT_EQ(back.text(), cp("старый текст\r\nновая строка")) << "the document it points to was saved";
    EXPECT_EQ(listFolder(dir.path()).size(), 4u) << "no temporary files left";
}
