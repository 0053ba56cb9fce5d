// The batch cycle with the real correction run behind "Старт" and a window without widgets:
// queue, loads, outputs, the remaining-files counter, the continuation's stack depth and
// how failures end the batch.
#include "fake_window.h"
#include "support.h"

#include "documents/batch.h"

#include "engine/errors.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace rivavez::documents {
namespace {

using test::cp;
using test::FakeWindow;
using test::TempDir;

// Only the output folder and the converter program differ from the default BatchOptions; tests
// without Word documents leave the converter empty.
documents::BatchOptions optionsFor(const std::string &folder, const std::string &converter = {})
{
    BatchOptions o;
    o.outputFolder = folder;
    o.converter.program = converter;
    return o;
}

// Reads an output back through TextPane, so checks compare the loaded text rather than the RTF
// bytes.
std::string savedText(const std::string &path)
{
    TextPane p;
    p.loadFromFile(path);
    return p.text();
}

TEST(Batch, ThreeTextFilesGiveThreeOutputsAndTheDialogClosesOnce)
{
    TempDir dir;
    const std::string out = dir.path() + "/пакетная обработка"; // missing: the first run creates it
    FakeWindow w(optionsFor(out));
    const std::vector<std::string> chosen = {dir.file("in/a.txt", cp("Первый,текст")), "ab",
                                             dir.file("in/b.rtf", writeRtf(RichText{cp("Второй,текст"), {}, {CharAttributes{}}}, "Arial")),
                                             dir.file("in/c.txt", cp("Третий,текст"))};
    w.batch.startBatch(chosen);
    EXPECT_EQ(w.batch.batchFileName(), "a.txt");
    EXPECT_EQ(w.editor.text(), cp("Первый,текст"));
    EXPECT_EQ(w.documentPath, chosen[0]);
    EXPECT_TRUE(w.labelShown);
    EXPECT_EQ(w.dialogShown, 1);
    // a.txt is loaded at once and the rest queued: b.rtf and c.txt, with "ab" dropped as too short
    // a path.
    EXPECT_EQ(w.batch.queue().size(), 2u); // "ab" is too short to queue

    w.pressStart();
    // Start runs the first document; runEvents then drives the continuations that load, run and
    // save each queued file.
    w.runEvents();
    EXPECT_TRUE(w.errors.empty()) << w.errors.front();
    EXPECT_EQ(w.runs, 3);
    // The remaining-files label is written at each load: two left after a.txt, one after b.rtf,
    // none after c.txt.
    EXPECT_EQ(w.labels, (std::vector<int>{2, 1, 0}));
    // Each text is 12 characters: Первый, Второй and Третий have six letters, the comma one and
    // текст five.
    EXPECT_EQ(w.characterCounts, (std::vector<int>{12, 12, 12}));
    EXPECT_EQ(w.dialogClosed, 1);
    EXPECT_FALSE(w.dialogOpen);
    // Each output is the input's full file name with .rtf appended, so b.rtf becomes b.rtf.rtf.
    const std::vector<std::string> expected = {"a.txt.rtf", "b.rtf.rtf", "c.txt.rtf"};
    EXPECT_EQ(dir.entries("пакетная обработка"), expected);
    // The correction run puts a space after the comma and ends the text with CR LF.
    EXPECT_EQ(savedText(out + "/a.txt.rtf"), cp("Первый, текст\r\n"));
    EXPECT_EQ(savedText(out + "/b.rtf.rtf"), cp("Второй, текст\r\n"));
    EXPECT_EQ(savedText(out + "/c.txt.rtf"), cp("Третий, текст\r\n"));
    // Batch mode is over: panes empty, no current file; an ordinary run saves nothing.
    EXPECT_EQ(w.batch.batchFileName(), "");
    EXPECT_EQ(w.editor.text(), "");
    EXPECT_EQ(w.editor2.text(), "");
    w.editor.linesAdd("x");
    w.pressStart();
    w.runEvents();
    // This run's result stays in the second pane and no file is added to the output folder.
    EXPECT_EQ(w.editor2.text(), "x\r\n\r\n");
    EXPECT_EQ(dir.entries("пакетная обработка"), expected);
    EXPECT_EQ(w.dialogClosed, 1); // the dialog was not open
}

TEST(Batch, LongQueueRunsEveryDocumentAtTheSameStackDepth)
{
    TempDir dir;
    FakeWindow w(optionsFor(dir.path() + "/out"));
    std::vector<std::string> chosen;
    // Enough documents that any nesting of one run inside the previous would show in maxDepth and
    // in the frame addresses.
    const int n = 1500;
    for (int i = 0; i < n; ++i)
        chosen.push_back(dir.file("in/" + std::to_string(i) + ".txt", cp("слово,") + std::to_string(i)));
    w.batch.startBatch(chosen);
    w.pressStart();
    w.runEvents();
    ASSERT_TRUE(w.errors.empty()) << w.errors.front();
    EXPECT_EQ(w.runs, n);
    EXPECT_EQ(w.maxDepth, 1);
    // Every run's frame sits at the same address: nothing nests.
    EXPECT_EQ(*std::min_element(w.runFrames.begin(), w.runFrames.end()),
              *std::max_element(w.runFrames.begin(), w.runFrames.end()));
    EXPECT_EQ(dir.entries("out").size(), static_cast<size_t>(n));
    EXPECT_EQ(savedText(dir.path() + "/out/1499.txt.rtf"), cp("слово, 1499\r\n"));
    EXPECT_EQ(w.labels.back(), 0);
    EXPECT_EQ(w.dialogClosed, 1);
    EXPECT_EQ(w.batch.batchFileName(), "");
}

TEST(Batch, LoadFailureEndsBatchModeAndKeepsThePathAtTheHead)
{
    TempDir dir;
    const std::string out = dir.path() + "/out";
    FakeWindow w(optionsFor(out));
    const std::string missing = dir.path() + "/in/missing.txt";
    const std::vector<std::string> chosen = {dir.file("in/a.txt", cp("один,два")), missing, dir.file("in/c.txt", "c")};
    w.batch.startBatch(chosen);
    w.pressStart();
    w.runEvents();
    ASSERT_EQ(w.errors.size(), 1u);
    // The load of the second path fails after the first output is saved; the message carries the
    // path and the system's reason.
    EXPECT_EQ(w.errors[0], "Cannot open file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(w.runs, 1);
    EXPECT_EQ(dir.entries("out"), std::vector<std::string>{"a.txt.rtf"});
    // The failing path stays at the head of the queue with c.txt behind it.
    EXPECT_EQ(w.batch.queue().front(), missing);
    EXPECT_EQ(w.batch.queue().size(), 2u);
    EXPECT_EQ(w.batch.batchFileName(), "");
    EXPECT_FALSE(w.dialogOpen);
    EXPECT_EQ(w.dialogClosed, 1);
    // A further "Старт" is an ordinary run: the first result stays as it was.
    w.pressStart();
    w.runEvents();
    EXPECT_EQ(dir.entries("out"), std::vector<std::string>{"a.txt.rtf"});
    EXPECT_EQ(savedText(out + "/a.txt.rtf"), cp("один, два\r\n"));

    // The next batch start tries the failing path first, ahead of the new documents.
    dir.file("in/missing.txt", "m");
    w.batch.startBatch({dir.file("in/d.txt", "d")});
    EXPECT_EQ(w.batch.batchFileName(), "missing.txt");
    EXPECT_EQ(w.batch.queue(), (std::deque<std::string>{dir.path() + "/in/c.txt", dir.path() + "/in/d.txt"}));
}

TEST(Batch, FailureAtTheStartOpensNoDialog)
{
    TempDir dir;
    FakeWindow w(optionsFor(dir.path() + "/out"));
    w.editor.linesAdd("old");
    // The first load throws out of startBatch itself, so neither the dialog nor the label appears,
    // and both paths stay queued.
    EXPECT_THROW(w.batch.startBatch({dir.path() + "/missing.txt", dir.file("b.txt", "b")}), FileError);
    EXPECT_EQ(w.dialogShown, 0);
    EXPECT_FALSE(w.labelShown);
    EXPECT_EQ(w.batch.queue().size(), 2u);
    EXPECT_EQ(w.batch.batchFileName(), "");
    EXPECT_EQ(w.editor.text(), ""); // the panes were cleared before the load

    // A cancelled batch dialog changes neither queue nor panes.
    w.editor.linesAdd("kept");
    // startBatch with an empty list returns without touching the queue, the panes or the dialog.
    w.batch.startBatch({});
    EXPECT_EQ(w.batch.queue().size(), 2u);
    EXPECT_EQ(w.editor.text(), "kept\r\n");
    EXPECT_EQ(w.dialogShown, 0);
}

TEST(Batch, SameFileNamesFromDifferentFoldersKeepEveryResult)
{
    TempDir dir;
    const std::string out = dir.path() + "/out";
    FakeWindow w(optionsFor(out));
    w.batch.startBatch({dir.file("x/a.txt", "x,1"), dir.file("y/a.txt", "y,2"), dir.file("z/a.txt", "z,3"),
                        dir.file("z/a.txt (2)", "n,4")});
    w.pressStart();
    w.runEvents();
    ASSERT_TRUE(w.errors.empty()) << w.errors.front();
    // Taken names get " (2)" then " (3)" before .rtf; the input named a.txt (2) would give a.txt
    // (2).rtf, already used by y/a.txt, so it becomes a.txt (2) (2).rtf.
    EXPECT_EQ(dir.entries("out"), (std::vector<std::string>{"a.txt (2) (2).rtf", "a.txt (2).rtf", "a.txt (3).rtf", "a.txt.rtf"}));
    EXPECT_EQ(savedText(out + "/a.txt.rtf"), "x, 1\r\n");
    EXPECT_EQ(savedText(out + "/a.txt (2).rtf"), "y, 2\r\n");
    EXPECT_EQ(savedText(out + "/a.txt (3).rtf"), "z, 3\r\n");
    EXPECT_EQ(savedText(out + "/a.txt (2) (2).rtf"), "n, 4\r\n");

    // A later batch may replace an earlier batch's result.
    w.batch.startBatch({dir.file("w/a.txt", "w,5")});
    w.pressStart();
    w.runEvents();
    // Numbering only avoids names taken within one batch: the new batch overwrites a.txt.rtf and
    // the folder still holds four files.
    EXPECT_EQ(savedText(out + "/a.txt.rtf"), "w, 5\r\n");
    EXPECT_EQ(dir.entries("out").size(), 4u);
}

TEST(Batch, FailedSaveStopsAndTheNextStartRetriesTheSameOutput)
{
    TempDir dir;
    const std::string out = dir.path() + "/out";
    // A plain file named out blocks the creation of the output folder, so the first save fails.
    dir.file("out", "a file where the folder should be");
    FakeWindow w(optionsFor(out));
    w.batch.startBatch({dir.file("in/a.txt", "a,1"), dir.file("in/b.txt", "b,2")});
    w.pressStart();
    w.runEvents();
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors[0].rfind("Cannot create file \"" + out + "/a.txt.rtf\".", 0), 0u) << w.errors[0];
    // After the failed save both panes still hold a.txt and its corrected text, the step is
    // unfinished and b.txt is still queued.
    EXPECT_EQ(w.editor.text(), "a,1");
    EXPECT_EQ(w.editor2.text(), "a, 1\r\n");
    EXPECT_FALSE(w.batch.batchStepDone());
    EXPECT_TRUE(w.dialogOpen);
    EXPECT_EQ(w.batch.batchFileName(), "a.txt");
    EXPECT_EQ(w.batch.queue().size(), 1u);

    std::filesystem::remove(out);
    // With the obstacle gone, Start runs a.txt again and saves the same a.txt.rtf before going on
    // to b.txt, with no further error.
    w.pressStart();
    w.runEvents();
    EXPECT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(dir.entries("out"), (std::vector<std::string>{"a.txt.rtf", "b.txt.rtf"}));
    EXPECT_EQ(w.dialogClosed, 1);
}

TEST(Batch, WordDocumentsGoThroughTheConverterAndCountToo)
{
    TempDir dir;
    const std::string out = dir.path() + "/out";
    FakeWindow w(optionsFor(out, test::writeFakeConverter(dir)));
    w.batch.startBatch({dir.file("Old.docs/a.txt", "text"), dir.file("in/b.txt", "b,1"), dir.file("in/c.DOCX", test::fixture("sample-ru.docx"))});
    // Only one label so far: the first document, from Old.docs, went through the import path,
    // which leaves DocumentPath empty and the clipboard with one entry.
    EXPECT_EQ(w.labels, std::vector<int>{2}); // written after a Word import too
    EXPECT_EQ(w.documentPath, "");             // an import leaves DocumentPath alone
    EXPECT_EQ(w.clipboard.size(), 1u);
    w.pressStart();
    w.runEvents();
    ASSERT_TRUE(w.errors.empty()) << w.errors.front();
    EXPECT_EQ(w.labels, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(w.clipboard.size(), 2u);
    // The clipboard grows by one for c.DOCX only, and DocumentPath comes from the ordinary load of
    // b.txt.
    EXPECT_EQ(w.documentPath, dir.path() + "/in/b.txt");
    EXPECT_EQ(dir.entries("out"), (std::vector<std::string>{"a.txt.rtf", "b.txt.rtf", "c.DOCX.rtf"}));
    // c.DOCX, with its upper-case extension, still goes through the converter, whose output is
    // what is saved after correction.
    EXPECT_EQ(savedText(out + "/c.DOCX.rtf"), "CONVERTED\r\ndocument. docx\r\n\r\n");
}

TEST(Batch, WordDocumentsShareOneConverterThatEndsWithTheController)
{
    TempDir dir;
    BatchOptions options = optionsFor(dir.path() + "/out", test::writeFakeConverter(dir));
    options.converter.bridge = test::writeFakeBridge(dir);
    {
        // The window lives in its own block so that the controller, and with it the shared
        // converter, ends before the checks below.
        FakeWindow w(options);
        w.batch.startBatch({dir.file("1.docs/a.txt", "first"), dir.file("in/b.txt", "b"), dir.file("2.docs/c.txt", "third")});
        w.pressStart();
        w.runEvents();
        ASSERT_TRUE(w.errors.empty()) << w.errors.front();
        EXPECT_EQ(savedText(dir.path() + "/out/c.txt.rtf"), "WARM\r\nthird\r\n\r\n");
    }
    // The bridges file gets one line per bridge start; split keeps the empty part after the final
    // newline, so two parts mean a single start.
    const std::vector<std::string> bridges = test::split(test::readFile(dir.path() + "/bridges"), "\n");
    ASSERT_EQ(bridges.size(), 2u) << "one start for both Word documents";
    // The process of that start must have ended once the window was destroyed.
    EXPECT_TRUE(test::processEnded(std::stoi(bridges[0])));
}

TEST(Batch, MissingConverterStopsTheBatchLikeAnyImportFailure)
{
    TempDir dir;
    FakeWindow w(optionsFor(dir.path() + "/out", dir.path() + "/no-converter"));
    const std::string doc = dir.file("in/b.doc", test::fixture("sample-ru.doc"));
    w.batch.startBatch({dir.file("in/a.txt", "a"), doc});
    w.pressStart();
    w.runEvents();
    // The open command's "MS Word не установлен" is not the batch's message: the document
    // fails like any import, and the message names the converter that is missing.
    ASSERT_EQ(w.errors.size(), 1u);
    // The message must be the import failure, naming LibreOffice, the converter path and
    // libreoffice-writer-nogui, not the open command's own text.
    EXPECT_EQ(w.errors[0].find(kWordNotInstalled), std::string::npos) << w.errors[0];
    EXPECT_EQ(w.errors[0].rfind("Не удалось импортировать документ \"" + doc + "\": ", 0), 0u) << w.errors[0];
    for (const std::string &named : {std::string("LibreOffice"), dir.path() + "/no-converter", std::string("libreoffice-writer-nogui")})
        EXPECT_NE(w.errors[0].find(named), std::string::npos) << named << " in " << w.errors[0];
    // As with a load failure, the document stays at the head of the queue and batch mode ends.
    EXPECT_EQ(w.batch.queue().front(), doc);
    EXPECT_EQ(w.batch.batchFileName(), "");
    EXPECT_FALSE(w.dialogOpen);
}

TEST(Batch, ContinuationWithoutAFinishedStepDoesNothing)
{
    TempDir dir;
    FakeWindow w(optionsFor(dir.path() + "/out"));
    w.batch.startBatch({dir.file("a.txt", "a"), dir.file("b.txt", "b")});
    // No Start was pressed, so no step is finished and the continuation neither runs nor loads:
    // a.txt stays current and b.txt queued.
    w.batch.continueWithNextDocument();
    EXPECT_EQ(w.runs, 0);
    EXPECT_EQ(w.batch.batchFileName(), "a.txt");
    EXPECT_EQ(w.batch.queue().size(), 1u);
}

TEST(Batch, DefaultFolderIsBesideTheExecutable)
{
    TempDir dir;
    FakeWindow w(BatchOptions{});
    EXPECT_EQ(w.batch.outputFolder(), std::string(RIVAVEZ_BIN_DIR) + "/пакетная обработка");
    // Before a batch there is no current file, so the output path is empty.
    EXPECT_EQ(w.batch.outputPath(), "");
    w.batch.startBatch({dir.file("отчёт.txt", "x")});
    EXPECT_EQ(w.batch.outputPath(), std::string(RIVAVEZ_BIN_DIR) + "/пакетная обработка/отчёт.txt.rtf");
    w.batch.endBatchMode(); // nothing written beside the test binary
}

} // namespace
} // namespace rivavez::documents
