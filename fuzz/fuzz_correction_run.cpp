// The whole correction run over arbitrary bytes, loaded as the source pane loads a file
// (RTF or plain text), with every pass on and a small dictionary on disk.
//
// Checked: the run never fails on any text; the batch judge of the spell check agrees with
// single look-ups; and, for texts small enough, the result (text, count, error list, red
// spans, final selection) equals the step-by-step reference loops with fresh dictionary
// look-ups.
#include "fuzz_check.h"
#include "fuzz_dictionary.h"

#include "literal_reference.h"
#include "test_util.h"

#include "dictionary/dictionary.h"
#include "engine/correction_run.h"
#include "engine/errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace rivavez;
namespace dic = rivavez::dictionary;

namespace {

// Texts up to this length are also corrected by the (quadratic) reference loops.
constexpr int kReferenceLimit = 2048;

class FuzzHost : public RunHost {
public:
    explicit FuzzHost(const std::string &folder) : cache_(folder), single_(folder) {}
    RunSettings settings() override { return RunSettings{}; }
    SpellVerdict lookupWord(std::string_view w) override
    {
        const dic::Verdict v = cache_.lookup(w);
        return SpellVerdict{v.accepted, v.readFile};
    }
    void lookupWords(const std::vector<std::string> &words, std::vector<char> &accepted) override
    {
        cache_.judgeMany(words, accepted, [this] { ++filesRead; });
        FUZZ_CHECK(accepted.size() == words.size(), "one verdict per word");
        std::vector<char> kept;
        keeping().judgeMany(words, kept, nullptr);
        for (size_t i = 0; i < words.size(); ++i) {
            FUZZ_CHECK(static_cast<bool>(accepted[i]) == single_.lookup(words[i]).accepted,
                       "batch judge agrees with single look-ups");
            FUZZ_CHECK(kept[i] == accepted[i], "a cache keeping the files agrees with the streaming one");
        }
    }
    void listErrors(const std::vector<std::string> &words) override { listed = words; }
    void showCounts(int32_t c, int64_t n) override
    {
        shownCorrections = c;
        shownCharacters = n;
    }

    std::vector<std::string> listed;
    int32_t shownCorrections = -1;
    int64_t shownCharacters = -1;
    int filesRead = 0;

private:
    dic::WordFileCache cache_;
    dic::WordFileCache single_;
    // Lives across inputs, as in a batch: the dictionary folder never changes.
    static dic::WordFileCache &keeping()
    {
        static dic::WordFileCache cache(rivavez::fuzz::dictionaryFolder(), dic::WordFileCache::KeepFiles);
        return cache;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char *>(data), size);
    const std::string &folder = rivavez::fuzz::dictionaryFolder();

    TextPane source, result, buffer;
    source.loadFromBytes(in);
    FuzzHost host(folder);
    EngineState st;
    CorrectionRun(st, RunPanes{source, result, buffer}, host);

    const RichText &d = result.document();
    FUZZ_CHECK(d.attrs.empty() || d.attrs.size() == d.text.size(), "one attribute per character");
    FUZZ_CHECK(result.selStart() >= 0 && result.selLength() >= 0 &&
                   result.selStart() + result.selLength() <= result.length(),
               "selection inside the text");
    FUZZ_CHECK(host.shownCharacters == result.length(), "the count shown is the result's length");
    FUZZ_CHECK(host.shownCorrections == st.correctionCount, "the corrections shown are those made");
    FUZZ_CHECK(result.updateDepth() == 0, "update bracket closed");

    if (result.length() > kReferenceLimit)
        return 0;
    // The reference: the result pane as the run fills it (source text and one more break,
    // caret at the end), then the literal passes and the literal spell check.
    TextPane slow;
    RichText copy;
    copy.text = source.text() + "\r\n";
    const int end = static_cast<int>(copy.text.size());
    slow.replaceDocument(std::move(copy), end, 0);
    EngineState ref;
    literal::CleanupPasses(ref, slow);
    std::vector<std::string> slowListed;
    literal::SpellCheck(ref, slow, [&](const std::string &w) { return dic::LookupWord(folder, w).accepted; },
                        slowListed);
    FUZZ_CHECK(result.text() == slow.text(), "text as the literal loops make it");
    FUZZ_CHECK(st.correctionCount == ref.correctionCount, "count as the literal loops make it");
    FUZZ_CHECK(host.listed == slowListed, "error list as the literal spell check makes it");
    FUZZ_CHECK(test::redSpans(result) == test::redSpans(slow), "red spans as the literal spell check makes them");
    FUZZ_CHECK(result.selStart() == slow.selStart() && result.selLength() == slow.selLength(),
               "final selection as the literal spell check leaves it");
    return 0;
}
