// Batch mode: many documents corrected one after another, each result saved as RTF into the
// batch folder.
//
// BatchController owns the queue and the batch state (BatchQueue, BatchStepDone,
// CurrentFileName) and drives the window through BatchHost. The correction run reaches the
// controller through the batch hooks of its RunHost; BatchRunHost forwards them, so the
// window's run host derives from it.
//
// The cycle, as the window wires it:
//   "Открыть - пакетная обработка": show the open dialog (several files, files must exist),
//       then startBatch(chosen paths), or startBatch({}) when the user cancelled.
//   startBatch loads the first document and shows the settings dialog; the user presses
//       "Старт"; the run saves the result (saveBatchResult) and, while documents remain,
//       calls continueBatch(), which posts continueWithNextDocument() to the event loop.
//   continueWithNextDocument runs after that run has returned, loads the next document and
//       presses "Старт" again, so every run starts at the same stack depth whatever the
//       length of the queue.
//   The run over the last document finds the queue empty and performs the closing steps:
//       endBatchMode() and the dialog closes.
//
// Every method may throw (FileError, StreamError, ConversionError, the run's own failures);
// the window runs them, the posted continuation included, through its error display.
// Single-threaded: everything runs on the GUI thread.
#pragma once

#include "word_import.h"

#include "engine/correction_run.h"
#include "engine/text_pane.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace rivavez::documents {

inline constexpr const char *kBatchFolderName = "пакетная обработка";
// Label1's text is this prefix followed by the number of documents left in the queue.
inline constexpr const char *kRemainingFilesPrefix = "Осталось файлов ";

// The folder of the running executable, without a trailing slash.
std::string executableFolder();
// The user's documents folder: $XDG_DOCUMENTS_DIR, else the one the desktop's user-dirs.dirs
// names (~/Документы on a Russian desktop), else ~/Documents.
std::string documentsFolder();
// The batch folder of a program in `programFolder` (ending with '/'): "пакетная обработка"
// beside the program in the portable layout ("dic" beside it) when the user may write there;
// otherwise "пакетная обработка" in `documents`, so an installed program never writes into
// /usr/bin, whoever runs it.
std::string batchFolderFor(const std::string &programFolder, const std::string &documents);
std::string defaultBatchFolder();

// What the batch needs from the window.
class BatchHost {
public:
    virtual ~BatchHost() = default;

    // OpenSourceFile(path): Editor's Lines.LoadFromFile(path), DocumentPath := path, focus
    // on Editor, Editor's modified flag cleared. Throws what the load throws (FileError,
    // StreamError) and then leaves Editor as it was.
    virtual void openSourceFile(const std::string &path) = 0;
    // A Word document was imported into Editor: leave it on the clipboard.
    virtual void wordDocumentImported(const ImportedDocument &doc) { (void)doc; }
    // Label1 := kRemainingFilesPrefix + remaining.
    virtual void showRemainingFiles(int remaining) = 0;
    // Makes Label1 visible (at a batch start).
    virtual void showRemainingFilesLabel() = 0;
    // StatusBar panel 1 := "Кол-во символов " + the length of Editor's text.
    virtual void showCharacterCount() = 0;
    // Runs `call` from the event loop once the current handler has returned (for instance
    // QTimer::singleShot(0, window, ...)), through the window's error display.
    virtual void post(std::function<void()> call) = 0;
    // Shows the settings dialog modally (the main window's "Коррекция"); may return only
    // when the dialog has closed.
    virtual void showSettingsDialog() = 0;
    // Closes the settings dialog when it is open; does nothing otherwise.
    virtual void closeSettingsDialog() = 0;
    // Presses the dialog's "Старт": a correction run over Editor with the dialog's current
    // settings; returns when the run has returned.
    virtual void startRun() = 0;
};

struct BatchOptions {
    // Where results go. Empty: defaultBatchFolder().
    std::string outputFolder;
    // The converter used for queued Word documents.
    ConverterOptions converter;
};

class BatchController {
public:
    // `panes` are the window's Editor, editor2 and RichEdit1; the controller clears them
    // and imports Word documents into them. Host and panes must outlive the controller,
    // and the controller must outlive any continuation it has posted.
    // `converter` stays running for the queued Word documents (the window shares its own
    // with the open command); empty: the controller keeps one of its own, made from
    // options.converter, which ends with the controller.
    BatchController(BatchHost &host, RunPanes panes, BatchOptions options = {},
                    std::shared_ptr<WordConverter> converter = {});

    // ---- handlers

    // "Открыть - пакетная обработка" after its open dialog (N2Click): `chosen` are the
    // dialog's paths in its order; empty when the user cancelled. BatchStepDone := false;
    // then, unless cancelled, every path longer than 2 characters joins the queue behind
    // the entries left from earlier batches, the head is loaded, Label1 shown and the
    // settings dialog opened. A load failure throws before Label1 and the dialog.
    void startBatch(const std::vector<std::string> &chosen);

    // Loads the head of the queue into Editor (LoadNextBatchFile). Nothing happens when the
    // queue is empty. Editor, editor2 and RichEdit1 are cleared; a path that passes the
    // Word-document test is imported through the converter (no WordInstalled check: a
    // missing converter fails like any import, with a ConversionError naming the converter
    // and the package to install), any other goes through OpenSourceFile.
    // Then CurrentFileName := the path's last component, the head leaves the queue, Label1
    // gets the remaining count (after a Word import too) and the character count is
    // written. On failure the path stays at the head, batch mode ends (CurrentFileName
    // emptied) and the settings dialog is closed, so no later "Старт" can save an empty
    // pane over a result; the error travels on.
    void loadNextBatchFile();

    // The continuation (Button3Click): when BatchStepDone is set, clears it, loads the next
    // document and presses "Старт". Normally reached only through continueBatch()'s post.
    void continueWithNextDocument();

    // ---- the run's batch hooks (RunHost); BatchRunHost forwards to these

    // CurrentFileName: the queued document now in Editor; empty outside batch mode.
    const std::string &batchFileName() const { return currentFileName_; }
    // Creates the batch folder when it is missing (a failure is ignored here) and saves
    // `result` as RTF to outputPath(), replacing a file of that name. Throws
    // FileError::cannotCreate / StreamError.
    void saveBatchResult(TextPane &result);
    void setBatchStepDone(bool done) { stepDone_ = done; }
    bool batchQueueEmpty() const { return queue_.empty(); }
    // Posts the continuation; the run calls this last, just before it returns.
    void continueBatch();
    // Leaves batch mode: CurrentFileName emptied. Output names reserved in this batch are
    // released, so the next batch may replace this one's results.
    void endBatchMode();

    // ---- state

    const std::deque<std::string> &queue() const { return queue_; }
    bool batchStepDone() const { return stepDone_; }
    const std::string &outputFolder() const { return folder_; }
    // Where the current document's result is saved: the batch folder + CurrentFileName +
    // ".rtf", the source extension kept (a.docx -> a.docx.rtf). A later document of the
    // same file name in the same batch gets "a.txt (2).rtf", "a.txt (3).rtf", ..., so no
    // result of the batch overwrites another. Empty outside batch mode.
    std::string outputPath() const;

private:
    void reserveOutputName();

    BatchHost &host_;
    RunPanes panes_;
    BatchOptions options_;
    std::shared_ptr<WordConverter> converter_;
    std::string folder_;
    std::deque<std::string> queue_;
    bool stepDone_ = false;
    std::string currentFileName_;
    std::string outputName_;
    std::set<std::string> namesUsed_;
};

// The batch hooks of RunHost, answered by a BatchController. The window's run host derives
// from this and adds the rest (settings, look-up, progress, lists, dialog).
class BatchRunHost : public RunHost {
public:
    explicit BatchRunHost(BatchController *batch = nullptr) : batch_(batch) {}
    void setBatchController(BatchController *batch) { batch_ = batch; }

    std::string batchFileName() override { return batch_ ? batch_->batchFileName() : std::string(); }
    void saveBatchResult(TextPane &result) override
    {
        if (batch_)
            batch_->saveBatchResult(result);
    }
    void setBatchStepDone(bool done) override
    {
        if (batch_)
            batch_->setBatchStepDone(done);
    }
    bool batchQueueEmpty() override { return !batch_ || batch_->batchQueueEmpty(); }
    void continueBatch() override
    {
        if (batch_)
            batch_->continueBatch();
    }
    void endBatchMode() override
    {
        if (batch_)
            batch_->endBatchMode();
    }

private:
    BatchController *batch_;
};

} // namespace rivavez::documents
