#include "correction_run.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace rivavez {

namespace {

// The copy is the source's text and a closing line break: every character keeps the source's
// formatting, the break takes the last character's. Red is this run's mark, so text the source
// has in red comes over in the default colour: what is red in the result is what the run marked.
void copyFormatting(const RichText &source, TextPane &result)
{
    if (source.attrs.empty())
        return;
    // Every entry must have room for its red twin, or a mark could not be red: of a table
    // fuller than half, the first half is kept and the rest take the closest kept entry.
    constexpr size_t kKept = 128;
    RichText kept;
    kept.table.assign(source.table.begin(), source.table.begin() + static_cast<std::ptrdiff_t>(std::min(source.table.size(), kKept)));
    for (CharAttributes &a : kept.table)
        if (a.colour == kRed)
            a.colour = kNoColour;
    std::array<uint8_t, 256> map{};
    for (size_t i = 0; i < source.table.size() && i < map.size(); ++i) {
        CharAttributes a = source.table[i];
        if (a.colour == kRed)
            a.colour = kNoColour;
        map[i] = i < kKept ? static_cast<uint8_t>(i) : kept.closest(a);
    }
    std::vector<uint8_t> attrs;
    attrs.reserve(static_cast<size_t>(result.length()));
    attrs.resize(source.attrs.size());
    std::transform(source.attrs.begin(), source.attrs.end(), attrs.begin(), [&map](uint8_t a) { return map[a]; });
    attrs.resize(static_cast<size_t>(result.length()), attrs.empty() ? 0 : attrs.back());
    result.setAttributes(std::move(kept.table), std::move(attrs));
}

} // namespace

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
    copyFormatting(panes.source.document(), result);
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
