// The correction run: copy the source pane into the result pane, apply the enabled passes
// in their fixed order, spell-check, report the counts, then hand a batch on or close.
// Everything the run needs from the window reaches it through RunHost, which the GUI,
// the command line and the tests implement.
#pragma once

#include "passes.h"
#include "spell_check.h"
#include "text_pane.h"

#include <string>
#include <vector>

namespace rivavez {

// The settings dialog's switches, read when each phase is reached.
struct RunSettings {
    bool unwanted = true;    // CheckBox1: remove unwanted characters
    bool extraSpaces = true; // CheckBox2: remove extra spaces, join digit pairs
    bool spacing = true;     // CheckBox3: spaces after marks, web-name fixes
    bool smallFixes = true;  // CheckBox4
    bool softHyphens = true; // CheckBox5
    bool spellCheck = true;  // CheckBox6
    std::string unwantedChars{kDefaultUnwanted}; // Edit1 of the dialog, cp1251
};

class RunHost {
public:
    virtual ~RunHost() = default;

    // The dialog's switches as they stand now.
    virtual RunSettings settings() = 0;
    // The dictionary's verdict on one word.
    virtual SpellVerdict lookupWord(std::string_view word) = 0;
    // Judges many distinct words at once; the default asks lookupWord for each and lets
    // events run after every look-up that read a word file.
    virtual void lookupWords(const std::vector<std::string> &words, std::vector<char> &accepted)
    {
        for (size_t i = 0; i < words.size(); ++i) {
            const SpellVerdict v = lookupWord(words[i]);
            accepted[i] = v.accepted;
            if (v.readFile)
                processEvents();
        }
    }
    // Lets pending window events run (the host throttles it).
    virtual void processEvents() {}

    // Preparation: progress bar to 0, error list cleared and shown, add-word button and word box shown.
    virtual void prepareWindow() {}
    virtual void startProgress() {}
    virtual void stopProgress() {}
    // Fills the error list.
    virtual void listErrors(const std::vector<std::string> &words) { (void)words; }
    // Panel 2: "Колличество исправлений N"; panel 1: "Кол-во символов N".
    virtual void showCounts(int32_t corrections, int64_t characters) { (void)corrections; (void)characters; }
    // Gives a pane the input focus (the replacing primitives do).
    virtual void focusPane(TextPane &pane) { (void)pane; }

    // Batch: the queued document now in the source pane, empty outside batch mode.
    virtual std::string batchFileName() { return {}; }
    // Creates the batch folder if needed and saves the result pane as this document's output.
    virtual void saveBatchResult(TextPane &result) { (void)result; }
    virtual void setBatchStepDone(bool done) { (void)done; }
    virtual bool batchQueueEmpty() { return true; }
    // Starts the next document's run once this one has returned.
    virtual void continueBatch() {}

    // Closing steps: leave batch mode, close the dialog, reset the progress bar, check for updates.
    virtual void endBatchMode() {}
    virtual void closeDialog() {}
    virtual void checkForUpdateIfNeeded() {}
};

struct RunPanes {
    TextPane &source; // Editor
    TextPane &result; // editor2
    TextPane &buffer; // RichEdit1
};

// What a run did; the panes hold the rest.
struct RunOutcome {
    bool handedOver = false; // a batch step continues with the next document
};

// One run. On failure the update bracket is closed and the progress stopped before the
// error travels on, so the next run starts from a usable window.
RunOutcome CorrectionRun(EngineState &st, RunPanes panes, RunHost &host);

// The cleanup phases in their fixed order, without preparation, spell check or finish.
void CleanupPhases(EngineState &st, TextPane &result, RunHost &host);

} // namespace rivavez
