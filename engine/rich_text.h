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

struct CharAttributes {
    int32_t colour = kNoColour; // kNoColour or 0x00BBGGRR
    std::string face;           // empty: the pane's default face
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
