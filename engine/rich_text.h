// Text with per-character attributes: what a pane holds and what its file formats
// read and write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rivavez {

// Colours are 24-bit values with red in the low byte: 0 black, 255 pure red.
inline constexpr int32_t kNoColour = -1; // the pane's default text colour
inline constexpr int32_t kRed = 255;

// What a paragraph came from when it was not the document's running text. The reader brings
// footnotes, headers, footers and text boxes into the text so that every word is checked;
// each character of such a paragraph, and the line break that ends it, carries its origin,
// so the writer can write the paragraph back as what it was. A note's or text box's first
// paragraph carries the ...Start origin, which separates two notes that follow each other.
enum class Origin : uint8_t {
    Body = 0,
    NoteMark,      // a footnote's or endnote's mark in the text it belongs to
    FootnoteStart, // placed after the paragraph that holds the mark
    Footnote,
    EndnoteStart,
    Endnote,
    TextBoxStart,  // placed at the text box's anchor
    TextBox,
    Header,        // headers come first in the text, footers last
    HeaderLeft,
    HeaderRight,
    HeaderFirst,
    Footer,
    FooterLeft,
    FooterRight,
    FooterFirst,
};

struct CharAttributes {
    int32_t colour = kNoColour; // kNoColour or 0x00BBGGRR
    std::string face;           // empty: the pane's default face
    Origin origin = Origin::Body;
    bool operator==(const CharAttributes &) const = default;
};

struct RichText {
    std::string text; // cp1251; every line break is CR LF
    // One attribute index per character of `text`, into `table`; empty means every
    // character carries table[0].
    std::vector<uint8_t> attrs;
    // table[0] is always the plain attributes {kNoColour, ""}. At most 256 entries.
    std::vector<CharAttributes> table{CharAttributes{}};

    const CharAttributes &attributesAt(size_t pos) const
    {
        return table[attrs.empty() ? 0 : attrs[pos]];
    }
    // Index of `a` in the table, adding it when there is room; when the table is full the
    // closest entry (same colour) is used, so a pathological document degrades gracefully.
    uint8_t intern(const CharAttributes &a);
};

} // namespace rivavez
