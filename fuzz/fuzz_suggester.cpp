// The suggester on arbitrary bytes. The bytes before the first NUL are a word file, the rest
// is the typed word: every suggestion must be a word of that file, at most as many as asked.
// The tree written as an index file reads back the same, and the whole input read as an
// index file is refused or accepted without a crash (the reader checks every child range).
#include "fuzz_check.h"

#include "dictionary/suggest_index.h"
#include "dictionary/suggester.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace rivavez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char *>(data), size);
    const size_t nul = in.find('\0');
    const std::string words(in.substr(0, nul));
    const std::string typed(nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1));

    const auto suggester = dictionary::Suggester::fromWords(words);
    const auto got = suggester->suggest(typed, 3);
    FUZZ_CHECK(got.size() <= 3, "at most the suggestions asked for");
    for (const std::string &w : got)
        FUZZ_CHECK(suggester->contains(w), "every suggestion is a word of the list");

    const dictionary::Suggester::Index built = dictionary::buildIndex({words}, {});
    dictionary::Suggester::Index back;
    FUZZ_CHECK(dictionary::parseIndex(dictionary::serializeIndex(built), back), "an index reads back");
    FUZZ_CHECK(back.nodes.size() == built.nodes.size() && back.mixed == built.mixed, "the same tree");

    dictionary::Suggester::Index any;
    (void)dictionary::parseIndex(in, any);
    return 0;
}
