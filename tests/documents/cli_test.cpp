// rivavez-cli opens its files as the open command does: Word documents through the
// converter, with a clear message when there is none.
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace rivavez::test {
namespace {

struct Outcome {
    int status;
    std::string out;
};

// `env` is put before the command ("NAME=value"); paths here hold no shell syntax.
Outcome runCli(const std::string &env, const std::string &args)
{
    const std::string cmd = env + " '" + std::string(RIVAVEZ_BIN_DIR) + "/rivavez-cli' " + args + " 2>/dev/null";
    const CommandRun r = runCommand(cmd);
    return Outcome{r.status, r.out};
}

TEST(CliWord, ConverterMissingFakeAndReal)
{
    TempDir dir;
    dir.file("dic/.keep", "");
    const std::string docx = dir.file("a.DOCX", fixture("sample-ru.docx"));
    const std::string direct = dir.file("b.txt", "PK");
    const std::string args = "--json --off 1,2,3,4,5,6 --dic " + dir.path() + "/dic ";

    Outcome o = runCli("RIVAVEZ_CONVERTER=", args + docx + " " + direct);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("\"error\":\"MS Word не установлен: документ \\\"" + docx + "\\\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"result\":\"PK\\r\\n\""), std::string::npos) << "other files still load: " << o.out;

    o = runCli("RIVAVEZ_CONVERTER='" + writeFakeConverter(dir) + "'", args + docx);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("\"result\":\"CONVERTED\\r\\ndocument.docx\\r\\n\\r\\n\""), std::string::npos) << o.out;

    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // Two conversions at once, each with its own profile.
    const std::string doc = dir.file("Old.docs/c.doc", fixture("sample-ru.doc"));
    o = runCli("env -u RIVAVEZ_CONVERTER", "--jobs 2 " + args + docx + " " + doc);
    EXPECT_EQ(o.status, 0) << o.out;
    const std::string first = "\"result\":\"Первый абзац: обычный текст с жирными словами и курсивом.\\r\\n";
    const size_t at = o.out.find(first);
    EXPECT_NE(at, std::string::npos) << o.out;
    EXPECT_NE(o.out.find(first, at + 1), std::string::npos) << o.out;
}

} // namespace
} // namespace rivavez::test
