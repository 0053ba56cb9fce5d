#include "correction_run.h"

namespace rivavez {

void CleanupPhases(EngineState &st, TextPane &result, RunHost &host)
{
    // The order is unwanted characters, spacing, small fixes, extra spaces, soft hyphens:
    // the extra-spaces pass runs after the small fixes. Events run after every phase,
    // ticked or not; the switches are read as each phase is reached.
    if (host.settings().unwanted)
        UnwantedCharactersPass(st, result, host.settings().unwantedChars);
    host.processEvents();
    if (host.settings().spacing)
        SpacingPass(st, result);
    host.processEvents();
    if (host.settings().smallFixes)
        SmallFixesPass(st, result);
    host.processEvents();
    if (host.settings().extraSpaces)
        ExtraSpacesPass(st, result);
    host.processEvents();
    if (host.settings().softHyphens)
        SoftHyphenPass(st, result);
    host.processEvents();
}

RunOutcome CorrectionRun(EngineState &st, RunPanes panes, RunHost &host)
{
    TextPane &result = panes.result;

    // Preparation. The copy fails before anything else starts when the result pane does
    // not take the whole text.
    host.prepareWindow();
    result.clear();
    result.linesAdd(panes.source.text());
    st.correctionCount = 0;
    host.startProgress();
    const int depth = result.updateDepth();
    result.beginUpdate();

    st.setFocus = [&host](TextPane &p) { host.focusPane(p); };
    try {
        CleanupPhases(st, result, host);
        if (host.settings().spellCheck) {
            SpellCheckIo io;
            io.lookup = [&host](std::string_view w) { return host.lookupWord(w); };
            io.lookupMany = [&host](const std::vector<std::string> &w, std::vector<char> &a) { host.lookupWords(w, a); };
            io.processEvents = [&host] { host.processEvents(); };
            io.listErrors = [&host](const std::vector<std::string> &words) { host.listErrors(words); };
            SpellCheckPass(st, result, io);
        }
    } catch (...) {
        while (result.updateDepth() > depth)
            result.endUpdate();
        host.stopProgress();
        st.setFocus = nullptr;
        throw;
    }
    st.setFocus = nullptr;

    // Finish.
    host.showCounts(st.correctionCount, result.length());
    while (result.updateDepth() > depth)
        result.endUpdate();

    RunOutcome outcome;
    const std::string batchName = host.batchFileName();
    if (!batchName.empty()) {
        // A failed save stops here: the panes keep their text and the dialog stays open,
        // ready for another try.
        try {
            host.saveBatchResult(result);
        } catch (...) {
            host.stopProgress();
            throw;
        }
        result.clear();
        panes.source.clear();
        panes.buffer.clear();
        host.setBatchStepDone(true);
        if (!host.batchQueueEmpty()) {
            // The next document's run starts after this one has returned, at the same depth;
            // the closing steps belong to the last run of the batch.
            host.continueBatch();
            outcome.handedOver = true;
            return outcome;
        }
    }

    // Closing steps.
    host.endBatchMode();
    host.stopProgress();
    host.closeDialog();
    host.checkForUpdateIfNeeded();
    return outcome;
}

} // namespace rivavez
