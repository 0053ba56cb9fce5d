#include "cp1251.h"
#include "formats.h"

namespace rivavez {

RichText readPlainText(std::string_view bytes)
{
    RichText doc;
    std::string decoded;
    if (cp1251::readAsUtf8(bytes)) {
        decoded = cp1251::fromUtf8(bytes.substr(bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0));
        bytes = decoded;
    }
    std::string &out = doc.text;
    out.reserve(bytes.size() + bytes.size() / 32);
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Copy the run up to the next CR, LF or NUL in one go.
        size_t j = i;
        while (j < n) {
            const char c = bytes[j];
            if (c == '\r' || c == '\n' || c == '\0')
                break;
            ++j;
        }
        out.append(bytes.data() + i, j - i);
        if (j == n)
            break;
        if (bytes[j] == '\0') {
            i = j + 1; // NUL bytes carry no text
            continue;
        }
        out.append("\r\n");
        if (bytes[j] == '\r' && j + 1 < n && bytes[j + 1] == '\n')
            j += 2;
        else
            j += 1;
        i = j;
    }
    return doc;
}

} // namespace rivavez
