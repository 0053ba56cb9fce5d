#include "cp1251.h"
#include "formats.h"

namespace rivavez {

RichText readPlainText(std::string_view bytes)
{
    RichText doc;
    std::string decoded;
    bool multibyte = false;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        decoded = cp1251::fromUtf8(bytes.substr(3));
        bytes = decoded;
    } else if (cp1251::isValidUtf8(bytes, &multibyte) && multibyte) {
        decoded = cp1251::fromUtf8(bytes);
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
