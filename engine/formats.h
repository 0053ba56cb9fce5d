// The pane's file formats: RTF (read and write) and plain text (read).
#pragma once

#include "rich_text.h"

#include <optional>
#include <string>
#include <string_view>

namespace rivavez {

// True when the bytes start like an RTF document ("{\rtf").
bool looksLikeRtf(std::string_view bytes);

// Reads an RTF document: its text (cp1251, paragraph and line breaks as CR LF, table cells
// and rows separated by line breaks) with colour and face of every character. Tolerant of
// malformed input: never crashes, never loops, bounded memory. Returns nullopt when the bytes
// are not an RTF document at all.
std::optional<RichText> readRtf(std::string_view bytes);

// Reads plain text: UTF-8 when it carries a byte-order mark or is valid UTF-8 with
// multi-byte sequences, Windows-1251 otherwise. CR LF, lone CR and lone LF all become CR LF.
RichText readPlainText(std::string_view bytes);

// Writes an RTF document (\ansicpg1251) keeping text, line breaks, colour and face of every
// character. `defaultFace` is the face of characters whose attributes name none.
std::string writeRtf(const RichText &doc, std::string_view defaultFace);

} // namespace rivavez
