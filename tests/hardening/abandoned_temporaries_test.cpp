// Temporary files of atomic replacement: a sweep removes the ones whose writer died and
// never one still being written, which a resumed run relies on.
#include "support.h"

#include "engine/file_io.h"

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::hardening;

namespace {

TEST(AbandonedTemporaries, OnlyThoseWithoutAWriterGo)
{
    ScratchDir scratch{"staged"};
    const std::string &dir = scratch.path();
    writeFile(dir + ".rivavez-dead01", "left by a killed run");
    writeFile(dir + ".rivavez-longer-name", "not ours");
    {
        StagedFile live(dir + "a.rtf", "new a");
        StagedFile other(dir + "b.rtf", "new b");
        EXPECT_EQ(removeAbandonedTemporaries(dir), 1);
        EXPECT_EQ(listFolder(dir).size(), 3u) << "both live ones stay, beside the file that is not ours";
        syncTogether({&live, &other});
        live.commit();
        // `other` is dropped uncommitted: its temporary goes with it.
    }
    EXPECT_EQ(listFolder(dir), (std::vector<std::string>{".rivavez-longer-name", "a.rtf"}));
    EXPECT_EQ(readFile(dir + "a.rtf"), "new a");
}

} // namespace
