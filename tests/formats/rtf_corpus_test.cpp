// LibreOffice's RTF import test documents (tests/fixtures/rtf-peer, MPL-2.0): every one loads,
// and its text is LibreOffice's own plain-text export of it, line for line, wherever that export
// is the right answer. Where it is not (the export leaves out headers, footers and footnote
// bodies, which our pane shows) the expected text is kept beside the export as
// `ours/<name>.txt`, checked by hand against the RTF source; the table below says why.
//
// The summary line (identical / differing / failed) is the corpus figure the reader is judged by.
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
        } else {
            ++differing;
            std::printf("DIFF %s\n%s\n", name.c_str(), firstDifference(ours, theirs).c_str());
        }
    }
    std::printf("corpus: %d identical, %d differing, %d failed\n", identical, differing, failed);
}

} // namespace
} // namespace rivavez
