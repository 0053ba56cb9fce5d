// LibreOffice's RTF import test documents (tests/fixtures/rtf-peer, MPL-2.0): every one loads,
// and its text is LibreOffice's own plain-text export of it (libreoffice-text/), wherever that
// export is the right answer. Where it is not (the export leaves out headers, footers, footnote
// bodies and text boxes, which our pane shows) the expected text is ours/<name>.txt, checked by
// hand against the RTF source; the table below says why.
//
// RIVAVEZ_CORPUS_DUMP=DIR writes our text of every file into DIR (UTF-8) for review.
#include "support.h"

#include "engine/cp1251.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace rivavez {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(RIVAVEZ_FIXTURES) / "rtf-peer";

// Files whose LibreOffice export is not the right answer for our pane, and why. Their
// expected text is ours/<name>.txt (UTF-8), checked against the RTF source.
const char kWhy0[] = "header or footer, which LibreOffice's export leaves out";
const char kWhy1[] = "footnote paragraphs, which LibreOffice's export leaves out";
const char kWhy2[] = "text box, which LibreOffice's export leaves out or puts elsewhere";
const char kWhy3[] = "a drawing object without text: LibreOffice's export shows a space for it";
const char kWhy4[] = "positioned frame, which LibreOffice's export leaves out";
const char kWhy5[] = "list labels: LibreOffice's export indents them, puts a space after them and ignores \\listtext; ours are as the document or its list table gives them";
const char kWhy6[] = "numbering of the older \\pn kind, which we do not generate (the text is kept)";
const char kWhy7[] = "no code page declared: cp1251 here, LibreOffice takes its own locale's";
const char kWhy8[] = "LibreOffice's export adds an empty paragraph at a break or after a closing table";
const char kWhy9[] = "empty cells and nested tables: LibreOffice's export places their empty paragraphs differently";
const char kWhy10[] = "a field LibreOffice computes anew (PAGE, SYMBOL); we show the result the document stores";

const std::map<std::string, const char *> kOwnAnswer = {
    {"165333", kWhy10},
    {"breakpage-landscape-table", kWhy8},
    {"breakpage-table", kWhy8},
    {"column-break", kWhy8},
    {"do-dhgt-old", kWhy2},
    {"dplinehollow", kWhy2},
    {"fdo42109", kWhy10},
    {"fdo44176", kWhy0},
    {"fdo45394", kWhy0},
    {"fdo47107", kWhy6},
    {"fdo47802", kWhy2},
    {"fdo48440", kWhy4},
    {"fdo48442", kWhy4},
    {"fdo49659", kWhy0},
    {"fdo49892", kWhy4},
    {"fdo52052", kWhy4},
    {"fdo53556", kWhy2},
    {"fdo57678", kWhy8},
    {"fdo57708", kWhy4},
    {"fdo59638", kWhy5},
    {"fdo63023", kWhy0},
    {"fdo74823", kWhy9},
    {"fdo76628", kWhy0},
    {"fdo81892", kWhy8},
    {"footer-para", kWhy0},
    {"groupshape", kWhy2},
    {"levelfollow", kWhy5},
    {"n818997", kWhy2},
    {"n823675", kWhy5},
    {"n825305", kWhy2},
    {"rhbz1065629", kWhy8},
    {"section-pagebreak", kWhy8},
    {"shptxt-pard", kWhy2},
    {"tdf104016", kWhy5},
    {"tdf105511", kWhy7},
    {"tdf108055", kWhy0},
    {"tdf108943", kWhy5},
    {"tdf108947", kWhy0},
    {"tdf115153", kWhy3},
    {"tdf115242", kWhy5},
    {"tdf115715", kWhy5},
    {"tdf116269", kWhy5},
    {"tdf117246", kWhy8},
    {"tdf117403", kWhy9},
    {"tdf152839", kWhy8},
    {"tdf160553", kWhy8},
    {"tdf44986", kWhy8},
    {"tdf78506", kWhy5},
    {"tdf81943", kWhy9},
    {"tdf87034", kWhy1},
    {"tdf90046", kWhy1},
    {"tdf91074", kWhy2},
    {"tdf92061", kWhy1},
    {"tdf99498", kWhy8},
};

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(kCorpus))
        if (e.path().extension() == ".rtf")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// LibreOffice's export: UTF-8 with a byte-order mark, LF after every paragraph. As cp1251
// (characters it cannot hold become '?', as in our pane), CR LF between paragraphs.
std::string libreOfficeText(const std::string &name)
{
    std::string utf8 = test::readFile((kCorpus / "libreoffice-text" / (name + ".txt")).string());
    if (utf8.rfind("\xEF\xBB\xBF", 0) == 0)
        utf8.erase(0, 3);
    if (!utf8.empty() && utf8.back() == '\n')
        utf8.pop_back();
    std::string out;
    for (const std::string &line : test::split(utf8, "\n")) {
        out += cp1251::fromUtf8(line);
        out += "\r\n";
    }
    out.resize(out.size() - 2);
    return out;
}

std::string ourText(const std::string &name)
{
    TextPane pane;
    pane.loadFromBytes(test::readFile((kCorpus / (name + ".rtf")).string()));
    return pane.text();
}

// The first line where the two differ, for the failure message.
std::string firstDifference(const std::string &ours, const std::string &theirs)
{
    const std::vector<std::string> a = test::split(ours, "\r\n");
    const std::vector<std::string> b = test::split(theirs, "\r\n");
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? cp1251::toUtf8(a[i]) : "<none>";
        const std::string y = i < b.size() ? cp1251::toUtf8(b[i]) : "<none>";
        if (x != y)
            return "line " + std::to_string(i + 1) + ":\n  ours:   " + x + "\n  theirs: " + y;
    }
    return {};
}

TEST(RtfCorpus, EveryFileLoadsAndReadsAsLibreOfficeExportsIt)
{
    const std::vector<std::string> names = corpusFiles();
    ASSERT_GE(names.size(), 150u);
    int identical = 0, differing = 0, failed = 0;
    for (const std::string &name : names) {
        std::string ours;
        try {
            const std::string bytes = test::readFile((kCorpus / (name + ".rtf")).string());
            const std::optional<RichText> doc = readRtf(bytes);
            if (!doc) {
                ++failed;
                ADD_FAILURE() << name << ": not read as RTF";
                continue;
            }
            ours = ourText(name);
            if (const char *dump = std::getenv("RIVAVEZ_CORPUS_DUMP"))
                std::ofstream(fs::path(dump) / (name + ".txt"), std::ios::binary) << cp1251::toUtf8(ours);
        } catch (const std::exception &e) {
            ++failed;
            ADD_FAILURE() << name << ": " << e.what();
            continue;
        }
        const std::string theirs = libreOfficeText(name);
        if (ours == theirs) {
            ++identical;
            EXPECT_FALSE(kOwnAnswer.count(name)) << name << " now reads as LibreOffice exports it: drop its row";
            continue;
        }
        ++differing;
        const auto own = kOwnAnswer.find(name);
        if (own == kOwnAnswer.end()) {
            ADD_FAILURE() << name << " differs from LibreOffice's export, " << firstDifference(ours, theirs);
            continue;
        }
        const std::string expected = cp1251::fromUtf8(test::readFile((kCorpus / "ours" / (name + ".txt")).string()));
        EXPECT_EQ(ours, expected) << name << " (" << own->second << "), " << firstDifference(ours, expected);
    }
    // The figure to watch: files that read exactly as LibreOffice exports them.
    std::printf("corpus: %d identical to LibreOffice's export, %d differing, %d failed\n", identical, differing,
                failed);
}

} // namespace
} // namespace rivavez
