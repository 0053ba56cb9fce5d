/*
 * Tests the outer steps of CorrectionRun: copying source to result with a line break added,
 * counting, and reading settings from the host as each phase is reached. It also covers the batch
 * hand-over and checks that progress and the update bracket are stopped when a save or a copy
 * throws. BatchHost counts each batch call the run makes and can make the save fail.
 */
#include "test_host.h"
#include "test_util.h"

#include "engine/errors.h"

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

TEST(CorrectionRun, CopiesAndCounts)
{
    TextPane source, result, buffer;
    TestHost host;
    // All passes are off, so the result is the plain copy.
    host.s.unwanted = host.s.extraSpaces = host.s.spacing = host.s.smallFixes = host.s.softHyphens = host.s.spellCheck = false;
    setText(source, "a.b\r\nc");
    setText(result, "old");
    EngineState st;
    // The preset 7 does not show, since zero corrections are reported for this run.
    st.correctionCount = 7;
    CorrectionRun(st, RunPanes{source, result, buffer}, host);
    EXPECT_EQ(result.text(), "a.b\r\nc\r\n");
    EXPECT_EQ(host.shownCorrections, 0);
    // The six source characters plus the added CR LF make 8.
    EXPECT_EQ(host.shownCharacters, 8) << "each break counts two, the added one too";
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.events, 5) << "events run after each cleanup phase, ticked or not";

    setText(source, "");
    CorrectionRun(st, RunPanes{source, result, buffer}, host);
    EXPECT_EQ(result.text(), "\r\n");
    EXPECT_EQ(host.shownCharacters, 2);
}

TEST(CorrectionRun, SettingsAreReadAsEachPhaseIsReached)
{
    // A host whose spell-check switch is cleared while the cleanup runs.
    struct Flipping : TestHost {
        RunSettings settings() override
        {
            RunSettings r = s;
            // By the spell-check phase the event count has passed 3, so the switch read there is
            // off.
            if (events >= 3)
                r.spellCheck = false;
            return r;
        }
    } host;
    TextPane source, result, buffer;
    setText(source, cp("ошибкаа"));
    EngineState st;
    CorrectionRun(st, RunPanes{source, result, buffer}, host);
    EXPECT_TRUE(host.listed.empty());
}

namespace {

// A non-empty name marks a batch. endBatchMode clears it, so a later run is not a batch until a
// name is set again.
struct BatchHost : TestHost {
    std::string name = "a.txt";
    int queued = 1;
    int saved = 0, handed = 0, ended = 0;
    bool failSave = false;
    std::string batchFileName() override { return name; }
    void saveBatchResult(TextPane &) override
    {
        if (failSave)
            throw FileError("Cannot create file \"x\". Read-only file system");
        ++saved;
    }
    // The queue counts as empty only when queued is 0.
    bool batchQueueEmpty() override { return queued == 0; }
    void continueBatch() override { ++handed; }
    void endBatchMode() override
    {
        ++ended;
        name.clear();
    }
};

} // namespace

TEST(CorrectionRun, BatchStepHandsOverOrEnds)
{
    TextPane source, result, buffer;
    BatchHost host;
    host.s.spellCheck = false;
    setText(source, "text");
    setText(buffer, "buf");
    EngineState st;
    RunOutcome o = CorrectionRun(st, RunPanes{source, result, buffer}, host);
    EXPECT_TRUE(o.handedOver);
    EXPECT_EQ(host.saved, 1);
    EXPECT_EQ(host.handed, 1);
    EXPECT_EQ(host.closed, 0) << "the dialog stays open while the batch goes on";
    EXPECT_EQ(host.ended, 0);
    // After the hand-over all three panes are emptied for the next file.
    EXPECT_EQ(source.text() + result.text() + buffer.text(), "");

    host.queued = 0;
    setText(source, "last");
    o = CorrectionRun(st, RunPanes{source, result, buffer}, host);
    EXPECT_FALSE(o.handedOver);
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.ended, 1);

    // A failed save keeps the panes and leaves the window usable.
    host.name = "b.txt";
    host.failSave = true;
    setText(source, "keep");
    EXPECT_THROW(CorrectionRun(st, RunPanes{source, result, buffer}, host), FileError);
    EXPECT_EQ(source.text(), "keep");
    // The copy with its CR LF is already in place when the save throws.
    EXPECT_EQ(result.text(), "keep\r\n");
    EXPECT_EQ(host.progressRunning, 0);
    EXPECT_EQ(result.updateDepth(), 0);
}

TEST(CorrectionRun, CopyRefusedByTheResultPane)
{
    TextPane source, result, buffer;
    // A limit of 3 makes the copy of the eight-character text fail.
    result.setTextLimit(3);
    setText(source, "too long");
    TestHost host;
    EngineState st;
    EXPECT_THROW(CorrectionRun(st, RunPanes{source, result, buffer}, host), StreamError);
    EXPECT_EQ(host.progressRunning, 0) << "the run stops before the timer starts";
    EXPECT_EQ(result.updateDepth(), 0);
}
