// Temporary files of atomic replacement: a sweep removes the ones whose writer died and
// never one still being written, which a resumed run relies on.
#include "engine/file_io.h"
#include "tests/common/test_common.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace rivavez;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const std::string &dir)
{
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AbandonedTemporaries, OnlyThoseWithoutAWriterGo)
{
    char tmpl[] = "/tmp/rivavez-staged-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    std::ofstream(dir + "/.rivavez-dead01") << "left by a killed run";
    std::ofstream(dir + "/.rivavez-longer-name") << "not ours";
    {
        StagedFile live(dir + "/a.rtf", "new a");
        StagedFile other(dir + "/b.rtf", "new b");
        EXPECT_EQ(removeAbandonedTemporaries(dir), 1);
        EXPECT_EQ(names(dir).size(), 3u) << "both live ones stay, beside the file that is not ours";
        syncTogether({&live, &other});
        live.commit();
        // `other` is dropped uncommitted: its temporary goes with it.
    }
    EXPECT_EQ(names(dir), (std::vector<std::string>{".rivavez-longer-name", "a.rtf"}));
    EXPECT_EQ(test::readFile(dir + "/a.rtf"), "new a");
    fs::remove_all(dir);
}

} // namespace
