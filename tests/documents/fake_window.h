// A window without widgets for the batch tests: the three panes, the labels and panels as
// values, a settings dialog that only counts, an event queue the test drains, and the real
// correction run behind "Старт".
#pragma once

#include "documents/batch.h"
#include "documents/open_document.h"

#include "engine/correction_run.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rivavez::test {

class FakeWindow : public documents::BatchHost {
public:
    explicit FakeWindow(documents::BatchOptions options)
        : batch(*this, RunPanes{editor, editor2, richEdit1}, std::move(options)), runHost_(*this)
    {
    }

    TextPane editor, editor2, richEdit1;
    documents::BatchController batch;
    EngineState engine;

    std::string documentPath;
    std::vector<int> labels;           // every "Осталось файлов N" written
    bool labelShown = false;
    std::vector<int> characterCounts;  // every character-count panel written
    std::vector<documents::ImportedDocument> clipboard;
    int dialogShown = 0;
    int dialogClosed = 0;
    bool dialogOpen = false;
    int runs = 0;
    int depth = 0;
    int maxDepth = 0;
    std::vector<uintptr_t> runFrames;  // stack address inside every run
    std::vector<std::string> errors;   // what the error display showed

    // ---- BatchHost
    void openSourceFile(const std::string &path) override
    {
        documents::loadSourceFile(editor, path);
        documentPath = path;
    }
    void wordDocumentImported(const documents::ImportedDocument &doc) override { clipboard.push_back(doc); }
    void showRemainingFiles(int remaining) override { labels.push_back(remaining); }
    void showRemainingFilesLabel() override { labelShown = true; }
    void showCharacterCount() override { characterCounts.push_back(editor.length()); }
    void post(std::function<void()> call) override { events_.push_back(std::move(call)); }
    void showSettingsDialog() override
    {
        ++dialogShown;
        dialogOpen = true;
    }
    void closeSettingsDialog() override
    {
        if (dialogOpen)
            ++dialogClosed;
        dialogOpen = false;
    }
    void startRun() override
    {
        volatile char frame = 0;
        runFrames.push_back(reinterpret_cast<uintptr_t>(&frame));
        ++runs;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        struct Leave {
            int &d;
            ~Leave() { --d; }
        } leave{depth};
        CorrectionRun(engine, RunPanes{editor, editor2, richEdit1}, runHost_);
    }

    // The user presses "Старт" (through the event loop, like any click).
    void pressStart() { post([this] { startRun(); }); }
    // Runs posted calls until none is left; a call that throws is shown, as the window's
    // error display does.
    void runEvents()
    {
        while (!events_.empty()) {
            std::function<void()> call = std::move(events_.front());
            events_.pop_front();
            try {
                call();
            } catch (const std::exception &e) {
                errors.push_back(e.what());
            }
        }
    }

private:
    class RunHostImpl : public documents::BatchRunHost {
    public:
        explicit RunHostImpl(FakeWindow &w) : BatchRunHost(&w.batch), w_(w) {}
        RunSettings settings() override { return RunSettings{}; }
        SpellVerdict lookupWord(std::string_view) override { return SpellVerdict{true, false}; }
        void closeDialog() override { w_.closeSettingsDialog(); }

    private:
        FakeWindow &w_;
    };

    std::deque<std::function<void()>> events_;
    RunHostImpl runHost_;
};

} // namespace rivavez::test
