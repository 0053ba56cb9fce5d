// Code pages an RTF document's \'hh bytes may be written in, each as a table straight to
// cp1251, and the code page a font's \fcharset names.
#pragma once

namespace rivavez::rtf {

// A code page as the reader uses it: every byte straight to its cp1251 byte ('?' when cp1251
// has no such character). Double-byte code pages only know their lead bytes; their
// characters all become '?'.
struct CodePage {
    unsigned char toCp1251[256];
    bool doubleByte = false;
    int leadLow = 0x81, leadHigh = 0xFE, leadLow2 = 0, leadHigh2 = 0;

    bool isLead(unsigned char b) const
    {
        return doubleByte && ((b >= leadLow && b <= leadHigh) || (b >= leadLow2 && b <= leadHigh2));
    }
};

// The table of a code page by number; one that maps every byte above 0x7F to '?' for a
// number we do not know.
const CodePage *findCodePage(int number);

// The code page a font's \fcharset names; 0 for "the document's own" (default and symbol
// fonts, and charsets we do not know). ANSI (0) is 1252 here: callers decide whether a
// document's declared code page overrides it.
int codePageOfCharset(int charset);

} // namespace rivavez::rtf
