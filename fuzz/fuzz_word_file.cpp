// The word-file readers on arbitrary bytes. The string list (used when adding a word), the
// folded word set (single look-ups), the streaming batch judge of the spell check and a
// cache that keeps the files all split a word file into entries; they must agree on
// every word.
#include "fuzz_check.h"
#include "fuzz_dictionary.h"

#include "dictionary/dictionary.h"
#include "engine/cp1251.h"
#include "engine/string_list.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace rivavez;
namespace dic = rivavez::dictionary;

namespace {

void writeFile(const std::string &path, std::string_view bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "scratch word file opens");
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "scratch word file written");
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    StringList list;
    list.setText(bytes);
    const dic::FoldedWordSet set = dic::FoldedWordSet::fromBytes(bytes);
    FUZZ_CHECK(set.size() == static_cast<size_t>(list.count()), "same number of entries");

    // Probes: every entry, every entry shortened by one byte, and in upper case.
    std::vector<std::string> probes;
    for (const auto &e : list.items()) {
        probes.push_back(e);
        if (!e.empty())
            probes.push_back(e.substr(0, e.size() - 1));
        std::string up = e;
        for (char &c : up)
            c = static_cast<char>(cp1251::toUpper(static_cast<unsigned char>(c)));
        probes.push_back(up);
    }
    for (const auto &p : probes)
        FUZZ_CHECK(set.contains(cp1251::lower(p)) == (list.indexOf(p) >= 0), "folded set and string list agree");
    for (const auto &e : list.items())
        FUZZ_CHECK(set.contains(cp1251::lower(e)), "every entry is found");

    // The batch judge streams the same bytes as the word file "ab.txt" against words of that prefix.
    const std::string &folder = rivavez::fuzz::scratchFolder();
    writeFile(folder + "ab.txt", bytes);
    std::vector<std::string> words;
    for (const auto &p : probes) {
        const std::string w = cp1251::lower(p);
        words.push_back(w.size() >= 2 && w.compare(0, 2, "ab") == 0 ? w : "ab" + w);
    }
    dic::WordFileCache cache(folder);
    std::vector<char> accepted;
    cache.judgeMany(words, accepted, nullptr);
    FUZZ_CHECK(accepted.size() == words.size(), "one verdict per word");
    // A cache that keeps the files: the second judgement comes from what it kept.
    dic::WordFileCache keeping(folder, dic::WordFileCache::KeepFiles);
    std::vector<char> kept1, kept2;
    keeping.judgeMany(words, kept1, nullptr);
    keeping.judgeMany(words, kept2, nullptr);
    dic::WordFileCache single(folder);
    for (size_t i = 0; i < words.size(); ++i) {
        const bool inSet = set.contains(words[i]);
        FUZZ_CHECK(static_cast<bool>(accepted[i]) == inSet, "batch judge agrees with the folded set");
        FUZZ_CHECK(static_cast<bool>(kept1[i]) == inSet && static_cast<bool>(kept2[i]) == inSet,
                   "a cache keeping the file agrees with the folded set");
        FUZZ_CHECK(single.lookup(words[i]).accepted == inSet, "cached look-up agrees with the folded set");
    }
    return 0;
}
