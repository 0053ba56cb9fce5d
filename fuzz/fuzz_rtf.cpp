// The RTF reader on arbitrary bytes, and the writer's promise: what we write, we read back
// with the same text and the same look (colour, face, bold, italic, underline, strike-through,
// size) on every character and the same formatting on every paragraph.
//
// Bytes that are not RTF go through the plain-text reader and get attributes from a small
// palette (faces with ';', braces, backslashes and cp1251 letters among them), so the writer
// also sees documents the RTF reader would not produce.
#include "fuzz_check.h"

#include "engine/cp1251.h"
#include "engine/formats.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

using namespace rivavez;

namespace {

void checkDocument(const RichText &doc, const char *what)
{
    FUZZ_CHECK(!doc.table.empty() && doc.table.size() <= 256, what);
    FUZZ_CHECK(doc.table[0] == CharAttributes{}, what);
    FUZZ_CHECK(doc.attrs.empty() || doc.attrs.size() == doc.text.size(), what);
    for (uint8_t a : doc.attrs)
        FUZZ_CHECK(a < doc.table.size(), what);
    const std::string &t = doc.text;
    for (size_t i = 0; i < t.size(); ++i) {
        FUZZ_CHECK(t[i] != '\0', what);
        if (t[i] == '\r')
            FUZZ_CHECK(i + 1 < t.size() && t[i + 1] == '\n', what);
        if (t[i] == '\n')
            FUZZ_CHECK(i > 0 && t[i - 1] == '\r', what);
    }
}

CharAttributes styled(bool bold, bool italic, uint16_t size, Align align)
{
    CharAttributes a;
    a.bold = bold;
    a.italic = italic;
    a.underline = bold && italic;
    a.strike = size == 7;
    a.size = size;
    a.para.align = align;
    a.para.leftIndent = size * 10;
    a.para.firstIndent = -size;
    return a;
}

void decorate(RichText &doc, std::string_view in)
{
    static const CharAttributes palette[] = {
        {kRed, ""},
        {0x00FF00, "Arial"},
        {kRed, "Times New Roman"}, // the default face's name, named explicitly
        {kNoColour, "Courier New"},
        {0x123456, cp1251::fromUtf8("Гарнитура Ё")},
        {kRed, "a;b{c}\\d"},
        {0, "Tahoma"}, // black, which is not "no colour"
        styled(true, false, 0, Align::Centre),
        styled(false, true, 28, Align::Left),
        styled(true, true, 7, Align::Justify),
    };
    if (doc.text.empty() || in.empty())
        return;
    for (const auto &p : palette)
        doc.intern(p);
    doc.attrs.resize(doc.text.size());
    for (size_t i = 0; i < doc.text.size(); ++i)
        doc.attrs[i] = static_cast<uint8_t>(static_cast<unsigned char>(in[(i * 31) % in.size()]) % doc.table.size());
    // A line break is one mark in RTF and carries one set of attributes: its CR's.
    for (size_t i = 1; i < doc.text.size(); ++i)
        if (doc.text[i] == '\n')
            doc.attrs[i] = doc.attrs[i - 1];
}

// True when the line break at `i` ends or begins a paragraph that came from a note, header,
// footer or text box.
bool besideOrigin(const RichText &doc, size_t i)
{
    const std::string &t = doc.text;
    size_t before = i;
    while (before > 0 && (t[before] == '\r' || t[before] == '\n'))
        --before;
    size_t after = i;
    while (after < t.size() && (t[after] == '\r' || t[after] == '\n'))
        ++after;
    const auto origin = [&](size_t at) { return at < t.size() ? doc.attributesAt(at).origin : Origin::Body; };
    return origin(before) != Origin::Body || origin(after) != Origin::Body || origin(i) != Origin::Body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char *>(data), size);
    RichText doc;
    if (auto rtf = readRtf(in)) {
        doc = std::move(*rtf);
        // List labels and note marks the reader makes up are capped at the input's size.
        FUZZ_CHECK(doc.text.size() <= 2 * in.size(), "the text read is never longer than twice the RTF");
    } else {
        FUZZ_CHECK(!looksLikeRtf(in), "readRtf refuses only what is not RTF");
        doc = readPlainText(in);
        decorate(doc, in);
    }
    checkDocument(doc, "document read");

    const std::string written = writeRtf(doc, "Times New Roman");
    const auto back = readRtf(written);
    FUZZ_CHECK(back.has_value(), "what we write is RTF");
    checkDocument(*back, "document read back");
    FUZZ_CHECK(back->text == doc.text, "text reads back byte for byte");
    for (size_t i = 0; i < doc.text.size(); ++i) {
        // The origin of a paragraph (note, header, text box) is written back where the text's
        // order allows it; colour and face always, but for a line break between such a
        // paragraph and another, which RTF cannot always carry (it ends a group).
        const CharAttributes &a = doc.attributesAt(i), &b = back->attributesAt(i);
        if ((doc.text[i] == '\r' || doc.text[i] == '\n') && besideOrigin(doc, i))
            continue;
        const bool same = sameCharacterLook(a, b);
        if (!same)
            std::fprintf(stderr, "at %zu: wrote colour %d face \"%s\", read colour %d face \"%s\"\n", i, a.colour,
                         a.face.c_str(), b.colour, b.face.c_str());
        FUZZ_CHECK(same, "every character's look read back");
        // A paragraph's formatting is the one its mark carries.
        if (doc.text[i] == '\r' || doc.text[i] == '\n')
            FUZZ_CHECK(a.para == b.para || a.origin != Origin::Body || b.origin != Origin::Body,
                       "every paragraph's formatting read back");
    }
    return 0;
}
