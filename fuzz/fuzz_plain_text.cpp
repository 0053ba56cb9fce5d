// The plain-text reader on arbitrary bytes: every line break comes out as CR LF (never a
// lone CR or LF, never a NUL), the breaks are exactly those of the input (CR LF, lone CR,
// lone LF each one), the text grows by at most the added CRs, and reading our own output
// again changes nothing when it is cp1251.
#include "fuzz_check.h"

#include "engine/cp1251.h"
#include "engine/formats.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace rivavez;

namespace {

size_t countBreaks(std::string_view s)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            ++n;
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else if (s[i] == '\n') {
            ++n;
        }
    }
    return n;
}

bool decodedAsUtf8(std::string_view s)
{
    return cp1251::readAsUtf8(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char *>(data), size);
    const RichText doc = readPlainText(in);
    const std::string &t = doc.text;

    FUZZ_CHECK(doc.attrs.empty() && doc.table.size() == 1, "plain text carries no attributes");
    size_t crlf = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        FUZZ_CHECK(t[i] != '\0', "no NUL in the text");
        if (t[i] == '\r') {
            FUZZ_CHECK(i + 1 < t.size() && t[i + 1] == '\n', "no lone CR");
            ++crlf;
        } else if (t[i] == '\n') {
            FUZZ_CHECK(i > 0 && t[i - 1] == '\r', "no lone LF");
        }
    }
    // CR and LF are single bytes in both encodings, so the input's breaks are countable raw.
    const std::string_view body = in.substr(0, 3) == "\xEF\xBB\xBF" ? in.substr(3) : in;
    const size_t breaks = countBreaks(body);
    FUZZ_CHECK(crlf == breaks, "every break of the input, and only those, becomes CR LF");
    FUZZ_CHECK(t.size() <= body.size() + breaks, "the text grows by at most one byte per break");

    if (!decodedAsUtf8(in)) {
        // cp1251 input: the bytes other than breaks and NULs come out unchanged.
        std::string expected;
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i] == '\0')
                continue;
            if (in[i] == '\r' || in[i] == '\n') {
                if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                    ++i;
                expected += "\r\n";
            } else {
                expected += in[i];
            }
        }
        FUZZ_CHECK(t == expected, "cp1251 text is kept byte for byte");
    }
    if (!decodedAsUtf8(t))
        FUZZ_CHECK(readPlainText(t).text == t, "reading our own text again changes nothing");
    return 0;
}
