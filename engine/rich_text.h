// Text with per-character attributes: what a pane holds and what its file formats
// read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rivavez {

// Colours are 24-bit values with red in the low byte: 0 black, 255 pure red.
inline constexpr int32_t kNoColour = -1; // the pane's default text colour
inline constexpr int32_t kRed = 255;
// The longest face name the pane keeps; longer names are cut to it.
inline constexpr size_t kMaxFaceLength = 31;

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

enum class Align : uint8_t { Left = 0, Centre, Right, Justify };

// The formatting of the paragraph a character belongs to. Every character of a paragraph
// carries it, and so does the line break that ends the paragraph: that break's copy is the one
// the writer writes, so edits inside a line never lose it. Lengths are in twips.
struct ParagraphAttributes {
    Align align = Align::Left;
    int32_t leftIndent = 0;
    int32_t rightIndent = 0;
    int32_t firstIndent = 0; // of the first line, relative to the left indent; may be negative
    int32_t spaceBefore = 0;
    int32_t spaceAfter = 0;
    bool operator==(const ParagraphAttributes &) const = default;
};

struct CharAttributes {
    int32_t colour = kNoColour; // kNoColour or 0x00BBGGRR
    std::string face;           // empty: the pane's default face
    Origin origin = Origin::Body;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    uint16_t size = 0; // in half-points; 0: the pane's default size
    ParagraphAttributes para{};
    bool operator==(const CharAttributes &) const = default;
};

// The same look of the characters themselves: everything but their paragraph and origin.
inline bool sameCharacterLook(const CharAttributes &a, const CharAttributes &b)
{
    return a.colour == b.colour && a.face == b.face && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.strike == b.strike && a.size == b.size;
}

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
    // closest entry is used (the same colour first of all, then as many of the other
    // attributes as can be kept), so a pathological document degrades gracefully.
    uint8_t intern(const CharAttributes &a);
    // The entry closest to `a`, as intern picks it when the table is full.
    uint8_t closest(const CharAttributes &a) const;
};

} // namespace rivavez
