// What the kill tests' writer writes, so that the test can tell each state of the file
// and check it whole.
#pragma once

#include "engine/cp1251.h"
#include "engine/rich_text.h"
#include "engine/string_list.h"

#include <cstdlib>
#include <string>

namespace rivavez::hardening {

// "пр<n>" in cp1251: the words the writer adds, all to the word file "пр.txt".
inline std::string numberedWord(int n)
{
    return "\xEF\xF0" + std::to_string(n);
}

// The dictionary file of numbered words holds пр0 .. пр<k> in order, CR LF after each.
inline std::string numberedWordFile(int last)
{
    std::string s;
    for (int n = 0; n <= last; ++n)
        s += numberedWord(n) + "\r\n";
    return s;
}

inline int nextWordNumber(const std::string &folder)
{
    StringList list;
    list.loadFromFile(folder + "\xD0\xBF\xD1\x80.txt"); // пр.txt in UTF-8
    return list.count();
}

// Version v of the saved document: a first line naming the version, then lines of text
// up to about `bytes`, every line's third word red and every fifth line in another face.
inline RichText versionDocument(int v, size_t bytes)
{
    RichText doc;
    const std::string head = "version " + std::to_string(v) + "\r\n";
    doc.text = head;
    doc.attrs.assign(head.size(), 0);
    const uint8_t red = doc.intern(CharAttributes{kRed, ""});
    const uint8_t face = doc.intern(CharAttributes{kNoColour, "Arial"});
    for (int line = 0; doc.text.size() < bytes; ++line) {
        const std::string a = cp1251::fromUtf8("строка ") + std::to_string(line) + " ";
        const std::string b = cp1251::fromUtf8("версии") + " ";
        const std::string c = std::to_string(v) + "\r\n";
        const uint8_t plain = line % 5 == 0 ? face : 0;
        doc.text += a;
        doc.attrs.insert(doc.attrs.end(), a.size(), plain);
        doc.text += b;
        doc.attrs.insert(doc.attrs.end(), b.size(), red);
        doc.text += c;
        doc.attrs.insert(doc.attrs.end(), c.size(), plain);
    }
    return doc;
}

// The version a document's first line names, 0 when none.
inline int versionOf(const std::string &text)
{
    if (text.compare(0, 8, "version ") != 0)
        return 0;
    return std::atoi(text.c_str() + 8);
}

} // namespace rivavez::hardening
