// The pane's RTF reader: text, paragraph breaks and the colour and face of every character.
//
// One forward pass over the bytes with an explicit group stack, so no input can recurse,
// loop or grow memory beyond a small multiple of its own size:
// - the group stack is capped; groups nested deeper share the state of the deepest kept one;
// - numeric parameters are clamped while their digits are read;
// - \bin skips at most the bytes that are left;
// - the text produced is never longer than the input, and the font and colour tables and
//   the attribute cache are capped.
//
// Paragraph marks are held back until text follows them: the document's last paragraph mark
// ends the text instead of adding an empty line, so a document of the paragraphs "a" and "b"
// reads as "a" CR LF "b", and an empty document (one empty paragraph) as no text at all.
// Our writer adds that closing mark, so writing and reading back gives the same bytes.
#include "cp1251.h"
#include "formats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace rivavez {

bool looksLikeRtf(std::string_view bytes)
{
    return bytes.substr(0, 5) == "{\\rtf";
}

namespace {

// ---------------------------------------------------------------- code pages

// Unicode of the upper half of the single-byte code pages \'hh may be written in.
// U+FFFD marks a byte the code page leaves undefined.
struct CodePageSource {
    int number;
    char16_t upper[128];
};

const CodePageSource kCodePageSources[] = {
    {437, {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
    }},
    {850, {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
        0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
        0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
        0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
    }},
    {866, {
        0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
        0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
        0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
        0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
        0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
    }},
    {874, {
        0x20AC, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x2026, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
        0x00A0, 0x0E01, 0x0E02, 0x0E03, 0x0E04, 0x0E05, 0x0E06, 0x0E07, 0x0E08, 0x0E09, 0x0E0A, 0x0E0B, 0x0E0C, 0x0E0D, 0x0E0E, 0x0E0F,
        0x0E10, 0x0E11, 0x0E12, 0x0E13, 0x0E14, 0x0E15, 0x0E16, 0x0E17, 0x0E18, 0x0E19, 0x0E1A, 0x0E1B, 0x0E1C, 0x0E1D, 0x0E1E, 0x0E1F,
        0x0E20, 0x0E21, 0x0E22, 0x0E23, 0x0E24, 0x0E25, 0x0E26, 0x0E27, 0x0E28, 0x0E29, 0x0E2A, 0x0E2B, 0x0E2C, 0x0E2D, 0x0E2E, 0x0E2F,
        0x0E30, 0x0E31, 0x0E32, 0x0E33, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E38, 0x0E39, 0x0E3A, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x0E3F,
        0x0E40, 0x0E41, 0x0E42, 0x0E43, 0x0E44, 0x0E45, 0x0E46, 0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D, 0x0E4E, 0x0E4F,
        0x0E50, 0x0E51, 0x0E52, 0x0E53, 0x0E54, 0x0E55, 0x0E56, 0x0E57, 0x0E58, 0x0E59, 0x0E5A, 0x0E5B, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
    }},
    {1250, {
        0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
        0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
        0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
        0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
        0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
        0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
        0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
    }},
    {1252, {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
        0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
        0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
        0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
        0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
    }},
    {1253, {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0xFFFD, 0x2039, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0xFFFD, 0x203A, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
        0x00A0, 0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0xFFFD, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x2015,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6, 0x00B7, 0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F,
        0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397, 0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,
        0x03A0, 0x03A1, 0xFFFD, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7, 0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF,
        0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7, 0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF,
        0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0xFFFD,
    }},
    {1254, {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0xFFFD, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0xFFFD, 0x0178,
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
        0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
        0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,
        0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
        0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,
    }},
    {1255, {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0xFFFD, 0x2039, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0xFFFD, 0x203A, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
        0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7, 0x05B8, 0x05B9, 0xFFFD, 0x05BB, 0x05BC, 0x05BD, 0x05BE, 0x05BF,
        0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3, 0x05F4, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
        0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7, 0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF,
        0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7, 0x05E8, 0x05E9, 0x05EA, 0xFFFD, 0xFFFD, 0x200E, 0x200F, 0xFFFD,
    }},
    {1256, {
        0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
        0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
        0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
        0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
        0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7, 0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
        0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
        0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7, 0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
    }},
    {1257, {
        0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0xFFFD, 0x2039, 0xFFFD, 0x00A8, 0x02C7, 0x00B8,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0xFFFD, 0x203A, 0xFFFD, 0x00AF, 0x02DB, 0xFFFD,
        0x00A0, 0xFFFD, 0x00A2, 0x00A3, 0x00A4, 0xFFFD, 0x00A6, 0x00A7, 0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,
        0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112, 0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,
        0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7, 0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,
        0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113, 0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,
        0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7, 0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9,
    }},
    {1258, {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0xFFFD, 0x2039, 0x0152, 0xFFFD, 0xFFFD, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0xFFFD, 0x203A, 0x0153, 0xFFFD, 0xFFFD, 0x0178,
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
        0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x0300, 0x00CD, 0x00CE, 0x00CF,
        0x0110, 0x00D1, 0x0309, 0x00D3, 0x00D4, 0x01A0, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x01AF, 0x0303, 0x00DF,
        0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0301, 0x00ED, 0x00EE, 0x00EF,
        0x0111, 0x00F1, 0x0323, 0x00F3, 0x00F4, 0x01A1, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x01B0, 0x20AB, 0x00FF,
    }},
    {10000, {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
        0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
        0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
        0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
        0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
        0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
        0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
        0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
    }},
    {10007, {
        0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
        0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
        0x2020, 0x00B0, 0x0490, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x0406, 0x00AE, 0x00A9, 0x2122, 0x0402, 0x0452, 0x2260, 0x0403, 0x0453,
        0x221E, 0x00B1, 0x2264, 0x2265, 0x0456, 0x00B5, 0x0491, 0x0408, 0x0404, 0x0454, 0x0407, 0x0457, 0x0409, 0x0459, 0x040A, 0x045A,
        0x0458, 0x0405, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x040B, 0x045B, 0x040C, 0x045C, 0x0455,
        0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x201E, 0x040E, 0x045E, 0x040F, 0x045F, 0x2116, 0x0401, 0x0451, 0x044F,
        0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
        0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x20AC,
    }},
    {20866, {
        0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
        0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248, 0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
        0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
        0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,
        0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,
        0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
        0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
        0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
    }},
    {21866, {
        0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
        0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248, 0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
        0x2550, 0x2551, 0x2552, 0x0451, 0x0454, 0x2554, 0x0456, 0x0457, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x0491, 0x255D, 0x255E,
        0x255F, 0x2560, 0x2561, 0x0401, 0x0404, 0x2563, 0x0406, 0x0407, 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x0490, 0x256C, 0x00A9,
        0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,
        0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
        0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
        0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
    }},
    {28591, {
        0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
        0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
        0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
        0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
        0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
        0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
        0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
    }},
    {28595, {
        0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
        0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
        0x00A0, 0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B, 0x040C, 0x00AD, 0x040E, 0x040F,
        0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
        0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
        0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
        0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
        0x2116, 0x0451, 0x0452, 0x0453, 0x0454, 0x0455, 0x0456, 0x0457, 0x0458, 0x0459, 0x045A, 0x045B, 0x045C, 0x00A7, 0x045E, 0x045F,
    }},
};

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

class CodePages {
public:
    CodePages()
    {
        for (int b = 0; b < 256; ++b) {
            cp1251_.toCp1251[b] = static_cast<unsigned char>(b);
            unknown_.toCp1251[b] = b < 0x80 ? static_cast<unsigned char>(b) : '?';
        }
        for (const CodePageSource &src : kCodePageSources) {
            CodePage &cp = singleByte_[src.number];
            for (int b = 0; b < 0x80; ++b)
                cp.toCp1251[b] = static_cast<unsigned char>(b);
            for (int b = 0; b < 0x80; ++b) {
                const char16_t u = src.upper[b];
                cp.toCp1251[0x80 + b] = u == 0xFFFD ? '?' : cp1251::fromCodePoint(u);
            }
        }
        for (int number : {932, 936, 949, 950}) {
            CodePage &cp = doubleByte_[number];
            cp = unknown_;
            cp.doubleByte = true;
            if (number == 932) { // Shift-JIS: two lead-byte ranges
                cp.leadHigh = 0x9F;
                cp.leadLow2 = 0xE0;
                cp.leadHigh2 = 0xFC;
            }
        }
    }

    const CodePage *find(int number) const
    {
        if (number == 1251)
            return &cp1251_;
        if (auto it = singleByte_.find(number); it != singleByte_.end())
            return &it->second;
        if (auto it = doubleByte_.find(number); it != doubleByte_.end())
            return &it->second;
        return &unknown_;
    }

private:
    CodePage cp1251_;
    CodePage unknown_;
    std::unordered_map<int, CodePage> singleByte_;
    std::unordered_map<int, CodePage> doubleByte_;
};

const CodePages &codePages()
{
    static const CodePages pages;
    return pages;
}

// The code page a font's \fcharset names; 0 for "the document's own" (ANSI, default and
// symbol fonts, and charsets we do not know).
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

// ---------------------------------------------------------------- control words

enum class Kw : uint8_t {
    Unknown,
    // destinations
    FontTable, ColourTable, Upr, Ud, SkipDest,
    // document and font properties
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, F, FCharset, Cpg, Red, Green, Blue,
    // character formatting
    Cf, Plain, Uc, U, Bin,
    // breaks and special characters
    Par, Line, Cell, Row, SoftBreak, Tab, EmDash, EnDash, Space, LQuote, RQuote, LDblQuote,
    RDblQuote, Bullet,
};

struct KeywordEntry {
    const char *name;
    Kw kw;
};

const KeywordEntry kKeywords[] = {
    {"fonttbl", Kw::FontTable},
    {"colortbl", Kw::ColourTable},
    {"upr", Kw::Upr},
    {"ud", Kw::Ud},
    // Destinations whose text is not part of the document's body.
    {"stylesheet", Kw::SkipDest}, {"info", Kw::SkipDest}, {"pict", Kw::SkipDest},
    {"nonshppict", Kw::SkipDest}, {"shp", Kw::SkipDest}, {"shpinst", Kw::SkipDest},
    {"shprslt", Kw::SkipDest}, {"do", Kw::SkipDest}, {"objdata", Kw::SkipDest},
    {"objclass", Kw::SkipDest}, {"objname", Kw::SkipDest},
    {"header", Kw::SkipDest}, {"headerl", Kw::SkipDest}, {"headerr", Kw::SkipDest},
    {"headerf", Kw::SkipDest}, {"footer", Kw::SkipDest}, {"footerl", Kw::SkipDest},
    {"footerr", Kw::SkipDest}, {"footerf", Kw::SkipDest}, {"footnote", Kw::SkipDest},
    {"ftnsep", Kw::SkipDest}, {"ftnsepc", Kw::SkipDest}, {"ftncn", Kw::SkipDest},
    {"aftnsep", Kw::SkipDest}, {"aftnsepc", Kw::SkipDest}, {"aftncn", Kw::SkipDest},
    {"annotation", Kw::SkipDest}, {"atnid", Kw::SkipDest}, {"atnauthor", Kw::SkipDest},
    {"atndate", Kw::SkipDest}, {"atntime", Kw::SkipDest}, {"atnicn", Kw::SkipDest},
    {"atnref", Kw::SkipDest}, {"atrfstart", Kw::SkipDest}, {"atrfend", Kw::SkipDest},
    {"fldinst", Kw::SkipDest}, {"xe", Kw::SkipDest}, {"tc", Kw::SkipDest},
    {"txe", Kw::SkipDest}, {"rxe", Kw::SkipDest}, {"template", Kw::SkipDest},
    {"private", Kw::SkipDest}, {"generator", Kw::SkipDest}, {"userprops", Kw::SkipDest},
    {"pgdsctbl", Kw::SkipDest}, {"listtable", Kw::SkipDest},
    {"listoverridetable", Kw::SkipDest}, {"revtbl", Kw::SkipDest}, {"rsidtbl", Kw::SkipDest},
    {"filetbl", Kw::SkipDest}, {"pn", Kw::SkipDest}, {"bkmkstart", Kw::SkipDest},
    {"bkmkend", Kw::SkipDest}, {"datafield", Kw::SkipDest}, {"themedata", Kw::SkipDest},
    {"colorschememapping", Kw::SkipDest}, {"latentstyles", Kw::SkipDest},
    {"datastore", Kw::SkipDest}, {"xmlnstbl", Kw::SkipDest}, {"author", Kw::SkipDest},
    {"operator", Kw::SkipDest}, {"title", Kw::SkipDest}, {"subject", Kw::SkipDest},
    {"keywords", Kw::SkipDest}, {"comment", Kw::SkipDest}, {"doccomm", Kw::SkipDest},
    {"company", Kw::SkipDest}, {"manager", Kw::SkipDest}, {"category", Kw::SkipDest},
    {"hlinkbase", Kw::SkipDest}, {"creatim", Kw::SkipDest}, {"revtim", Kw::SkipDest},
    {"printim", Kw::SkipDest}, {"buptim", Kw::SkipDest}, {"password", Kw::SkipDest},
    {"background", Kw::SkipDest}, {"fchars", Kw::SkipDest}, {"lchars", Kw::SkipDest},
    {"docvar", Kw::SkipDest},
    // code pages
    {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca},
    {"ansicpg", Kw::AnsiCpg}, {"deff", Kw::Deff}, {"f", Kw::F}, {"fcharset", Kw::FCharset},
    {"cpg", Kw::Cpg}, {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
    // character formatting
    {"cf", Kw::Cf}, {"plain", Kw::Plain}, {"uc", Kw::Uc}, {"u", Kw::U}, {"bin", Kw::Bin},
    // breaks and characters
    {"par", Kw::Par}, {"line", Kw::Line}, {"cell", Kw::Cell}, {"nestcell", Kw::Cell},
    {"row", Kw::Row}, {"sect", Kw::SoftBreak}, {"page", Kw::SoftBreak}, {"tab", Kw::Tab},
    {"emdash", Kw::EmDash}, {"endash", Kw::EnDash}, {"emspace", Kw::Space},
    {"enspace", Kw::Space}, {"qmspace", Kw::Space}, {"lquote", Kw::LQuote},
    {"rquote", Kw::RQuote}, {"ldblquote", Kw::LDblQuote}, {"rdblquote", Kw::RDblQuote},
    {"bullet", Kw::Bullet},
};

// Open-addressing table over the keyword names; built once.
class KeywordTable {
public:
    KeywordTable()
    {
        for (const KeywordEntry &e : kKeywords) {
            const std::string_view name(e.name);
            size_t i = hash(name) & kMask;
            while (slots_[i].kw != Kw::Unknown)
                i = (i + 1) & kMask;
            slots_[i] = Slot{name, e.kw};
        }
    }

    Kw find(std::string_view name) const
    {
        size_t i = hash(name) & kMask;
        while (slots_[i].kw != Kw::Unknown) {
            if (slots_[i].name == name)
                return slots_[i].kw;
            i = (i + 1) & kMask;
        }
        return Kw::Unknown;
    }

private:
    static constexpr size_t kSize = 512;
    static constexpr size_t kMask = kSize - 1;
    struct Slot {
        std::string_view name;
        Kw kw = Kw::Unknown;
    };
    static size_t hash(std::string_view s)
    {
        uint32_t h = 2166136261u;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    std::array<Slot, kSize> slots_{};
};

const KeywordTable &keywords()
{
    static const KeywordTable table;
    return table;
}

// ---------------------------------------------------------------- the reader

enum class Dest : uint8_t { Body, Skip, FontTable, ColourTable };

// Formatting and destination of one group. Copied on '{', restored on '}'.
struct GroupState {
    Dest dest = Dest::Body;
    Dest resumeDest = Dest::Body; // where an \upr group's \ud branch writes
    bool upr = false;             // this group is an \upr: its subgroups are skipped but \ud
    bool uprBranch = false;       // this group is a subgroup of an \upr
    uint8_t attr = 0;             // index into the document's attribute table
    int32_t font = -1;            // \f number; -1 until a font is chosen
    int32_t colour = 0;           // \cf number
    int32_t uc = 1;               // fallback characters after \uN
    const CodePage *codePage = nullptr;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    RichText run();

private:
    static constexpr size_t kMaxDepth = 1024;
    static constexpr size_t kMaxFonts = 4096;
    static constexpr size_t kMaxColours = 4096;
    static constexpr size_t kMaxAttrCache = 4096;
    static constexpr size_t kMaxFaceLength = 31;
    static constexpr int32_t kMaxUc = 1000;

    struct Font {
        std::string name;
        int codePage = 0; // 0: the document's code page
        bool named = false;
    };
    struct Colour {
        int r = 0, g = 0, b = 0;
        bool set = false;
    };

    void openGroup();
    void closeGroup();
    void controlWord(std::string_view name, bool hasParam, int32_t param);
    void controlSymbol(char c);
    void hexByte(unsigned char b);
    void literalRun();
    void literalByte(unsigned char b, bool escaped);

    // A character already in cp1251, for the current destination. An escaped ';' (\'3b,
    // \u59) is part of a font name; a bare one ends it.
    void put(unsigned char c, bool escaped = false);
    void putBody(const char *s, size_t n);
    void unicodeChar(int32_t n);
    void paragraphMark();
    void softBreak();
    void flushBreak();
    void appendAttrs(size_t n, uint8_t attr);

    const CodePage *documentCodePage() const { return codePages().find(docCodePage_); }
    const CodePage *fontCodePage(int32_t font) const;
    void refreshFormatting();
    int32_t colourValue(int32_t index) const;
    std::string faceOf(int32_t font) const;
    Font *definingFont();
    bool consumeFallback();

    std::string_view in_;
    size_t pos_ = 0;
    RichText doc_;
    bool haveAttrs_ = false;

    GroupState st_;
    std::vector<GroupState> stack_;
    size_t overflowDepth_ = 0;

    int docCodePage_ = 1252;
    int32_t deff_ = 0;
    std::unordered_map<int32_t, Font> fonts_;
    int32_t fontBeingDefined_ = -1;
    std::vector<Colour> colours_;
    Colour colourBeingDefined_;
    std::unordered_map<uint64_t, uint8_t> attrCache_;

    int32_t fallbackLeft_ = 0;    // characters still to skip after \uN
    bool starPending_ = false;    // \* seen: an unknown destination follows
    bool breakPending_ = false;   // a paragraph mark waiting for text
    uint8_t breakAttr_ = 0;
    bool trailBytePending_ = false; // a double-byte lead byte was seen
    bool afterHighSurrogate_ = false;
};

// Byte classes for the scanner.
enum : uint8_t { kText = 0, kBackslash, kOpen, kClose, kIgnored };

constexpr std::array<uint8_t, 256> makeClasses()
{
    std::array<uint8_t, 256> t{};
    t['\\'] = kBackslash;
    t['{'] = kOpen;
    t['}'] = kClose;
    t['\r'] = kIgnored;
    t['\n'] = kIgnored;
    t['\0'] = kIgnored;
    return t;
}
constexpr std::array<uint8_t, 256> kClass = makeClasses();

bool isAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

RichText Reader::run()
{
    st_.codePage = documentCodePage();
    doc_.text.reserve(in_.size() / 8);
    const size_t n = in_.size();
    while (pos_ < n) {
        const unsigned char c = static_cast<unsigned char>(in_[pos_]);
        switch (kClass[c]) {
        case kText:
            literalRun();
            break;
        case kIgnored:
            ++pos_;
            break;
        case kOpen:
            ++pos_;
            openGroup();
            break;
        case kClose:
            ++pos_;
            closeGroup();
            break;
        case kBackslash: {
            ++pos_;
            if (pos_ >= n)
                break;
            const unsigned char d = static_cast<unsigned char>(in_[pos_]);
            if (isAsciiLetter(d)) {
                const size_t start = pos_;
                while (pos_ < n && isAsciiLetter(static_cast<unsigned char>(in_[pos_])))
                    ++pos_;
                const std::string_view name = in_.substr(start, std::min<size_t>(pos_ - start, 32));
                bool hasParam = false;
                bool negative = false;
                int64_t value = 0;
                if (pos_ + 1 < n && in_[pos_] == '-' && isDigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
                    negative = true;
                    ++pos_;
                }
                while (pos_ < n && isDigit(static_cast<unsigned char>(in_[pos_]))) {
                    hasParam = true;
                    // Clamp as the digits come, so no parameter can overflow.
                    value = std::min<int64_t>(value * 10 + (in_[pos_] - '0'), INT32_MAX);
                    ++pos_;
                }
                if (pos_ < n && in_[pos_] == ' ')
                    ++pos_;
                controlWord(name, hasParam, static_cast<int32_t>(negative ? -value : value));
            } else if (d == '\'') {
                ++pos_;
                const int hi = pos_ < n ? hexValue(static_cast<unsigned char>(in_[pos_])) : -1;
                const int lo = pos_ + 1 < n ? hexValue(static_cast<unsigned char>(in_[pos_ + 1])) : -1;
                if (hi >= 0 && lo >= 0) {
                    pos_ += 2;
                    hexByte(static_cast<unsigned char>(hi * 16 + lo));
                }
            } else {
                ++pos_;
                controlSymbol(static_cast<char>(d));
            }
            break;
        }
        }
    }
    // A paragraph mark still pending is the document's last: it ends the text, it adds no line.
    if (doc_.text.capacity() > doc_.text.size() * 2 + 64)
        doc_.text.shrink_to_fit();
    return std::move(doc_);
}

void Reader::openGroup()
{
    fallbackLeft_ = 0;
    starPending_ = false;
    if (stack_.size() >= kMaxDepth) {
        ++overflowDepth_;
        return;
    }
    stack_.push_back(st_);
    const bool parentUpr = st_.upr;
    st_.upr = false;
    st_.uprBranch = false;
    if (parentUpr) {
        // The first branch of an \upr holds the text for readers without Unicode; the \ud
        // branch holds the same text in Unicode and is the one read.
        st_.resumeDest = st_.dest;
        st_.uprBranch = true;
        st_.dest = Dest::Skip;
    }
}

void Reader::closeGroup()
{
    fallbackLeft_ = 0;
    starPending_ = false;
    if (overflowDepth_ > 0) {
        --overflowDepth_;
        return;
    }
    if (stack_.empty())
        return; // an extra '}' closes nothing
    const Dest closing = st_.dest;
    if (closing == Dest::ColourTable && colourBeingDefined_.set && stack_.back().dest != Dest::ColourTable) {
        if (colours_.size() < kMaxColours)
            colours_.push_back(colourBeingDefined_);
        colourBeingDefined_ = Colour{};
    }
    st_ = stack_.back();
    stack_.pop_back();
    if (closing == Dest::FontTable && st_.dest != Dest::FontTable) {
        // Fonts are known now: the enclosing formatting may name one of them.
        fontBeingDefined_ = -1;
        refreshFormatting();
    }
}

const CodePage *Reader::fontCodePage(int32_t font) const
{
    auto it = fonts_.find(font < 0 ? deff_ : font);
    if (it != fonts_.end() && it->second.codePage != 0)
        return codePages().find(it->second.codePage);
    return documentCodePage();
}

int32_t Reader::colourValue(int32_t index) const
{
    // Entry 0 is the "auto" colour; an entry without components is auto too.
    if (index <= 0 || static_cast<size_t>(index) >= colours_.size())
        return kNoColour;
    const Colour &c = colours_[static_cast<size_t>(index)];
    if (!c.set)
        return kNoColour;
    return c.r | (c.g << 8) | (c.b << 16);
}

std::string Reader::faceOf(int32_t font) const
{
    // The document's default font is the pane's default face.
    if (font < 0 || font == deff_)
        return {};
    auto it = fonts_.find(font);
    if (it == fonts_.end())
        return {};
    // No longer than the pane keeps a face name, and trimmed after the cut, so a name that a
    // writer copies into a font table reads back the same.
    const std::string &s = it->second.name;
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    std::string face = s.substr(b, kMaxFaceLength);
    face.erase(face.find_last_not_of(" \t") + 1);
    return face;
}

void Reader::refreshFormatting()
{
    st_.codePage = fontCodePage(st_.font);
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(st_.font)) << 32) | static_cast<uint32_t>(st_.colour);
    if (auto it = attrCache_.find(key); it != attrCache_.end()) {
        st_.attr = it->second;
        return;
    }
    st_.attr = doc_.intern(CharAttributes{colourValue(st_.colour), faceOf(st_.font)});
    if (attrCache_.size() >= kMaxAttrCache)
        attrCache_.clear();
    attrCache_.emplace(key, st_.attr);
}

Reader::Font *Reader::definingFont()
{
    if (fontBeingDefined_ < 0)
        return nullptr;
    auto it = fonts_.find(fontBeingDefined_);
    return it == fonts_.end() ? nullptr : &it->second;
}

// After \uN the next \ucN characters are the fallback for readers without Unicode: a text
// byte, a \'hh or a control word each counts one; a brace ends the fallback early.
bool Reader::consumeFallback()
{
    if (fallbackLeft_ <= 0)
        return false;
    --fallbackLeft_;
    return true;
}

void Reader::controlWord(std::string_view name, bool hasParam, int32_t param)
{
    const bool star = starPending_;
    starPending_ = false;
    Kw kw;
    if (name.size() == 1 && name[0] == 'u')
        kw = Kw::U;
    else
        kw = keywords().find(name);
    if (kw != Kw::Bin && consumeFallback())
        return;
    if (star && kw != Kw::Ud && kw != Kw::FontTable && kw != Kw::ColourTable) {
        st_.dest = Dest::Skip;
        return;
    }
    if (st_.dest == Dest::Skip && kw != Kw::Bin && kw != Kw::Ud)
        return;

    switch (kw) {
    case Kw::Unknown:
        break;
    case Kw::FontTable:
        st_.dest = Dest::FontTable;
        break;
    case Kw::ColourTable:
        st_.dest = Dest::ColourTable;
        colourBeingDefined_ = Colour{};
        break;
    case Kw::SkipDest:
        st_.dest = Dest::Skip;
        break;
    case Kw::Upr:
        st_.upr = true;
        break;
    case Kw::Ud:
        if (st_.uprBranch)
            st_.dest = st_.resumeDest;
        break;
    case Kw::Ansi:
        docCodePage_ = 1252;
        refreshFormatting();
        break;
    case Kw::Mac:
        docCodePage_ = 10000;
        refreshFormatting();
        break;
    case Kw::Pc:
        docCodePage_ = 437;
        refreshFormatting();
        break;
    case Kw::Pca:
        docCodePage_ = 850;
        refreshFormatting();
        break;
    case Kw::AnsiCpg:
        if (hasParam && param > 0)
            docCodePage_ = param;
        refreshFormatting();
        break;
    case Kw::Deff:
        if (hasParam)
            deff_ = std::max(param, 0);
        refreshFormatting();
        break;
    case Kw::F:
        if (!hasParam)
            break;
        param = std::max(param, 0);
        if (st_.dest == Dest::FontTable) {
            fontBeingDefined_ = -1;
            if (fonts_.count(param) || fonts_.size() < kMaxFonts) {
                fontBeingDefined_ = param;
                fonts_[param] = Font{};
            }
        } else if (st_.dest == Dest::Body) {
            st_.font = param;
            refreshFormatting();
        }
        break;
    case Kw::FCharset:
        if (Font *f = definingFont(); f && st_.dest == Dest::FontTable && f->codePage == 0)
            f->codePage = codePageOfCharset(param);
        break;
    case Kw::Cpg:
        if (Font *f = definingFont(); f && st_.dest == Dest::FontTable && param > 0)
            f->codePage = param;
        break;
    case Kw::Red:
    case Kw::Green:
    case Kw::Blue:
        if (st_.dest == Dest::ColourTable) {
            const int v = std::clamp(param, 0, 255);
            (kw == Kw::Red ? colourBeingDefined_.r : kw == Kw::Green ? colourBeingDefined_.g : colourBeingDefined_.b) = v;
            colourBeingDefined_.set = true;
        }
        break;
    case Kw::Cf:
        if (st_.dest == Dest::Body) {
            st_.colour = hasParam ? std::max(param, 0) : 0;
            refreshFormatting();
        }
        break;
    case Kw::Plain:
        if (st_.dest == Dest::Body) {
            st_.font = -1;
            st_.colour = 0;
            refreshFormatting();
        }
        break;
    case Kw::Uc:
        st_.uc = hasParam ? std::clamp(param, 0, kMaxUc) : 1;
        break;
    case Kw::U: {
        unicodeChar(hasParam ? param : 0);
        fallbackLeft_ = st_.uc;
        break;
    }
    case Kw::Bin: {
        // Binary data belongs to the destination (a picture); it is never text.
        const size_t len = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
        pos_ += std::min(len, in_.size() - pos_);
        consumeFallback();
        break;
    }
    case Kw::Par:
    case Kw::Cell:
        if (st_.dest == Dest::Body)
            paragraphMark();
        break;
    case Kw::Row:
    case Kw::SoftBreak:
        if (st_.dest == Dest::Body)
            softBreak();
        break;
    case Kw::Line:
        if (st_.dest == Dest::Body) {
            flushBreak();
            putBody("\r\n", 2);
        }
        break;
    case Kw::Tab: put('\t'); break;
    case Kw::EmDash: put(0x97); break;
    case Kw::EnDash: put(0x96); break;
    case Kw::Space: put(' '); break;
    case Kw::LQuote: put(0x91); break;
    case Kw::RQuote: put(0x92); break;
    case Kw::LDblQuote: put(0x93); break;
    case Kw::RDblQuote: put(0x94); break;
    case Kw::Bullet: put(0x95); break;
    }
}

void Reader::controlSymbol(char c)
{
    if (c == '*') {
        starPending_ = true;
        return;
    }
    starPending_ = false;
    if (consumeFallback() || st_.dest == Dest::Skip)
        return;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        put(static_cast<unsigned char>(c));
        break;
    case '~':
        put(0xA0); // no-break space
        break;
    case '-':
        put(0xAD); // optional hyphen: kept as the soft hyphen, which the cleanup passes remove
        break;
    case '_':
        put('-'); // non-breaking hyphen: cp1251 has none
        break;
    case '\r':
    case '\n':
        // A backslash before a line end is a paragraph mark.
        if (st_.dest == Dest::Body)
            paragraphMark();
        break;
    case '\t':
        put('\t');
        break;
    default:
        break; // \: \| and the rest carry no text
    }
}

void Reader::hexByte(unsigned char b)
{
    starPending_ = false;
    if (consumeFallback() || st_.dest == Dest::Skip)
        return;
    literalByte(b, true);
}

// One byte of text in the current code page.
void Reader::literalByte(unsigned char b, bool escaped)
{
    const CodePage *cp = st_.codePage;
    if (st_.dest == Dest::FontTable) {
        if (const Font *f = definingFont(); f && f->codePage != 0)
            cp = codePages().find(f->codePage);
        else
            cp = documentCodePage();
    }
    if (trailBytePending_) {
        trailBytePending_ = false;
        return; // the second byte of a double-byte character already written as '?'
    }
    if (cp->isLead(b))
        trailBytePending_ = true;
    put(cp->toCp1251[b], escaped);
}

// A run of text bytes. In the body the bytes go through the code page's table in one loop;
// elsewhere (and while a fallback or a double-byte character is pending) byte by byte.
void Reader::literalRun()
{
    const size_t n = in_.size();
    starPending_ = false;
    if (st_.dest == Dest::Skip) {
        while (pos_ < n && kClass[static_cast<unsigned char>(in_[pos_])] == kText)
            ++pos_;
        return;
    }
    if (st_.dest != Dest::Body || fallbackLeft_ > 0 || trailBytePending_ || st_.codePage->doubleByte) {
        while (pos_ < n) {
            const unsigned char c = static_cast<unsigned char>(in_[pos_]);
            if (kClass[c] != kText)
                break;
            ++pos_;
            if (!consumeFallback())
                literalByte(c, false);
        }
        return;
    }
    size_t end = pos_;
    while (end < n && kClass[static_cast<unsigned char>(in_[end])] == kText)
        ++end;
    flushBreak();
    std::string &text = doc_.text;
    const size_t old = text.size();
    const size_t len = end - pos_;
    text.resize(old + len);
    const unsigned char *table = st_.codePage->toCp1251;
    const unsigned char *src = reinterpret_cast<const unsigned char *>(in_.data() + pos_);
    char *dst = text.data() + old;
    for (size_t i = 0; i < len; ++i)
        dst[i] = static_cast<char>(table[src[i]]);
    appendAttrs(len, st_.attr);
    afterHighSurrogate_ = false;
    pos_ = end;
}

void Reader::unicodeChar(int32_t n)
{
    if (st_.dest == Dest::Skip)
        return;
    trailBytePending_ = false;
    int64_t cp = n < 0 ? int64_t{n} + 65536 : n;
    if (cp >= 0xDC00 && cp <= 0xDFFF && afterHighSurrogate_) {
        afterHighSurrogate_ = false;
        return; // the second half of a pair already written as '?'
    }
    const bool high = cp >= 0xD800 && cp <= 0xDBFF;
    if (cp == 0 || cp == '\r' || cp == '\n')
        return;
    unsigned char c = '?';
    if (cp > 0 && cp < 0xD800)
        c = cp1251::fromCodePoint(static_cast<char32_t>(cp));
    else if (cp >= 0xE000 && cp <= 0xFFFF)
        c = cp1251::fromCodePoint(static_cast<char32_t>(cp));
    put(c, true);
    afterHighSurrogate_ = high;
}

void Reader::put(unsigned char c, bool escaped)
{
    afterHighSurrogate_ = false;
    switch (st_.dest) {
    case Dest::Body:
        // NUL, CR and LF never stand alone in a pane's text.
        if (c == '\0' || c == '\r' || c == '\n')
            return;
        flushBreak();
        doc_.text.push_back(static_cast<char>(c));
        appendAttrs(1, st_.attr);
        break;
    case Dest::FontTable:
        if (Font *f = definingFont()) {
            if (c == ';' && !escaped)
                f->named = true;
            else if (!f->named && f->name.size() < 256 && c != '\0' && c != '\r' && c != '\n')
                f->name.push_back(static_cast<char>(c));
        }
        break;
    case Dest::ColourTable:
        if (c == ';' && !escaped) {
            if (colours_.size() < kMaxColours)
                colours_.push_back(colourBeingDefined_);
            colourBeingDefined_ = Colour{};
        }
        break;
    case Dest::Skip:
        break;
    }
}

void Reader::putBody(const char *s, size_t n)
{
    doc_.text.append(s, n);
    appendAttrs(n, st_.attr);
}

void Reader::appendAttrs(size_t n, uint8_t attr)
{
    if (haveAttrs_) {
        doc_.attrs.insert(doc_.attrs.end(), n, attr);
    } else if (attr != 0) {
        haveAttrs_ = true;
        doc_.attrs.reserve(doc_.text.capacity());
        doc_.attrs.assign(doc_.text.size() - n, 0);
        doc_.attrs.insert(doc_.attrs.end(), n, attr);
    }
}

void Reader::paragraphMark()
{
    flushBreak();
    breakPending_ = true;
    breakAttr_ = st_.attr;
}

// \row, \sect and \page end a paragraph unless a mark already did (a row's last \cell, the
// \par before a section break).
void Reader::softBreak()
{
    if (!breakPending_ && !doc_.text.empty())
        paragraphMark();
}

void Reader::flushBreak()
{
    if (!breakPending_)
        return;
    breakPending_ = false;
    doc_.text.append("\r\n", 2);
    appendAttrs(2, breakAttr_);
}

} // namespace

std::optional<RichText> readRtf(std::string_view bytes)
{
    if (!looksLikeRtf(bytes))
        return std::nullopt;
    return Reader(bytes).run();
}

} // namespace rivavez
