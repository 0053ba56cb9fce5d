// The pane's RTF writer.
//
// The document is declared cp1251 (\ansicpg1251, every font \fcharset204), and every byte
// above 0x7F is written as \'hh, which LibreOffice and our reader both take as cp1251.
// Font 0 is the pane's default face and stands for characters whose attributes name none;
// every face a character names gets a font of its own, even when it is the default face's
// name, so reading the file back gives the attributes exactly as they were. Colour 0 is
// "auto" (no colour of its own); red is always entry 1. Bold, italic, underline, strike-through
// and size are written where they change; a paragraph's alignment, indents and spacing after
// \pard at its start, where they differ from the paragraph before.
//
// Every CR LF is a \par; one more \par closes the last paragraph, which our reader does not
// count as a line break, so the text reads back byte for byte.
#include "formats.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace rivavez {

namespace {

const char kHex[] = "0123456789abcdef";

void appendHexByte(std::string &out, unsigned char c)
{
    out += "\\'";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// A face name inside the font table: ';' ends a name there, so it is written as \'3b.
void appendFaceName(std::string &out, std::string_view face)
{
    for (const char ch : face) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F || c == ';') {
            appendHexByte(out, c);
        } else {
            out += ch;
        }
    }
}

class Writer {
public:
    Writer(const RichText &doc, std::string_view defaultFace) : doc_(doc), defaultFace_(defaultFace) {}
    std::string run();

private:
    void planTables();
    void header();
    void body();
    void writeRange(size_t from, size_t to);
    void applyAttributes(uint8_t a);
    void controlWord(std::string_view word, int param);
    void literal(char c);

    // Notes, headers, footers and text boxes the reader brought into the text.
    struct Line {
        size_t start, end; // [start, end) without the line break
        Origin origin;
    };
    bool hasOrigins_ = false; // some character came from a note, header, footer or text box
    std::vector<Line> lines() const;
    void bodyWithOrigins();
    void writeGroup(std::string_view opening, const std::vector<Line> &ls, size_t from, size_t to);
    void writeParagraphWithNotes(const Line &p, const std::vector<Line> &ls, size_t notesFrom, size_t notesTo);
    void endParagraph(const Line &l);

    const RichText &doc_;
    std::string_view defaultFace_;
    std::string out_;
    bool needDelimiter_ = false;

    std::vector<std::string> faces_;     // font n+1
    std::vector<int32_t> colours_;       // colour n+1
    std::array<int, 256> fontOf_{};      // per table entry
    std::array<int, 256> colourOf_{};    // per table entry
    // The formatting in force at this point of the output.
    struct Written {
        int colour = 0; // \cf
        int font = 0;   // \f
        bool bold = false, italic = false, underline = false, strike = false;
        uint16_t size = 0; // 0: none written since \plain
        int entry = -1;    // the table entry these were written for; -1 none yet
        ParagraphAttributes para;
    };
    Written w_;
    void applyParagraph(size_t start);
    void flag(std::string_view word);
    int nextMark_ = 1;                   // the number a reader gives the next note's \chftn
};

std::string Writer::run()
{
    planTables();
    // Sized for the body as written (\'hh for every byte above 0x7E, so Russian text takes
    // about four bytes a character) plus the control words at colour and face changes: a
    // guess that fell short would make the string grow by doubling, holding both copies.
    size_t bodyBytes = 0;
    for (const char ch : doc_.text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        bodyBytes += c >= 0x7F || c < 0x20 ? 4 : c == '\\' || c == '{' || c == '}' ? 2 : 1;
    }
    size_t changes = 0;
    for (size_t i = 1; i < doc_.attrs.size(); ++i)
        changes += doc_.attrs[i] != doc_.attrs[i - 1];
    out_.reserve(1024 + faces_.size() * 64 + colours_.size() * 32 + bodyBytes + changes * 16);
    header();
    body();
    out_ += "}\r\n";
    return std::move(out_);
}

void Writer::planTables()
{
    std::array<bool, 256> used{};
    if (doc_.attrs.empty()) {
        used[0] = true;
    } else {
        for (const uint8_t a : doc_.attrs)
            used[a] = true;
    }
    colours_.push_back(kRed);
    for (size_t i = 0; i < doc_.table.size() && i < 256; ++i) {
        if (!used[i])
            continue;
        const CharAttributes &a = doc_.table[i];
        hasOrigins_ = hasOrigins_ || a.origin != Origin::Body;
        if (a.face.empty()) {
            fontOf_[i] = 0;
        } else {
            auto it = std::find(faces_.begin(), faces_.end(), a.face);
            if (it == faces_.end())
                it = faces_.insert(faces_.end(), a.face);
            fontOf_[i] = static_cast<int>(it - faces_.begin()) + 1;
        }
        if (a.colour == kNoColour) {
            colourOf_[i] = 0;
        } else {
            auto it = std::find(colours_.begin(), colours_.end(), a.colour);
            if (it == colours_.end())
                it = colours_.insert(colours_.end(), a.colour);
            colourOf_[i] = static_cast<int>(it - colours_.begin()) + 1;
        }
    }
}

void Writer::header()
{
    out_ += "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\r\n{\\fonttbl";
    auto font = [&](size_t n, std::string_view face) {
        out_ += "{\\f" + std::to_string(n) + "\\fnil\\fcharset204 ";
        appendFaceName(out_, face);
        out_ += ";}";
    };
    font(0, defaultFace_);
    for (size_t i = 0; i < faces_.size(); ++i)
        font(i + 1, faces_[i]);
    out_ += "}\r\n{\\colortbl ;";
    for (const int32_t c : colours_) {
        out_ += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
                std::to_string((c >> 16) & 0xFF) + ";";
    }
    out_ += "}\r\n\\pard\\plain";
    needDelimiter_ = true;
}

void Writer::applyAttributes(uint8_t a)
{
    if (a == w_.entry)
        return;
    w_.entry = a;
    const CharAttributes &e = doc_.table[a];
    if (e.size == 0 && w_.size != 0) {
        // No word gives the size back to the default: start from plain text, and write the
        // colour and face again whatever they are.
        flag("\\plain");
        const ParagraphAttributes para = w_.para;
        w_ = Written{};
        w_.colour = w_.font = -1;
        w_.entry = a;
        w_.para = para;
    }
    if (colourOf_[a] != w_.colour) {
        w_.colour = colourOf_[a];
        controlWord("\\cf", w_.colour);
    }
    if (fontOf_[a] != w_.font) {
        w_.font = fontOf_[a];
        controlWord("\\f", w_.font);
    }
    auto toggle = [&](bool want, bool &now, std::string_view on, std::string_view off) {
        if (want != now) {
            now = want;
            flag(want ? on : off);
        }
    };
    toggle(e.bold, w_.bold, "\\b", "\\b0");
    toggle(e.italic, w_.italic, "\\i", "\\i0");
    toggle(e.underline, w_.underline, "\\ul", "\\ulnone");
    toggle(e.strike, w_.strike, "\\strike", "\\strike0");
    if (e.size != w_.size) {
        w_.size = e.size;
        controlWord("\\fs", e.size);
    }
}

// At the start of a paragraph: its formatting, taken from the line break that ends it (from
// its last character when no break ends it).
void Writer::applyParagraph(size_t start)
{
    const std::string &t = doc_.text;
    if (doc_.attrs.empty() || start >= t.size())
        return;
    size_t end = start;
    while (end < t.size() && t[end] != '\r' && t[end] != '\n')
        ++end;
    const ParagraphAttributes &p = doc_.table[doc_.attrs[end < t.size() ? end : end - 1]].para;
    if (p == w_.para)
        return;
    w_.para = p;
    flag("\\pard");
    static const char *const kAlign[] = {"", "\\qc", "\\qr", "\\qj"};
    if (p.align != Align::Left)
        flag(kAlign[static_cast<int>(p.align)]);
    auto length = [&](std::string_view word, int32_t v) {
        if (v != 0)
            controlWord(word, v);
    };
    length("\\li", p.leftIndent);
    length("\\ri", p.rightIndent);
    length("\\fi", p.firstIndent);
    length("\\sb", p.spaceBefore);
    length("\\sa", p.spaceAfter);
}

void Writer::flag(std::string_view word)
{
    out_ += word;
    needDelimiter_ = true;
}

void Writer::controlWord(std::string_view word, int param)
{
    out_ += word;
    out_ += std::to_string(param);
    needDelimiter_ = true;
}

void Writer::literal(char c)
{
    if (needDelimiter_) {
        out_ += ' ';
        needDelimiter_ = false;
    }
    out_ += c;
}

void Writer::body()
{
    const std::string &t = doc_.text;
    if (hasOrigins_) {
        bodyWithOrigins();
        return;
    }
    writeRange(0, t.size());
    // The mark that closes the last paragraph; a reader does not make it a line of its own.
    if (!t.empty())
        out_ += "\\par\r\n";
}

// Characters [from, to) with their formatting; every line break a \par.
void Writer::writeRange(size_t from, size_t to)
{
    const std::string &t = doc_.text;
    const bool withAttrs = !doc_.attrs.empty();
    auto paragraphStart = [&](size_t i) { return i == 0 || t[i - 1] == '\n' || t[i - 1] == '\r'; };
    if (withAttrs && paragraphStart(from))
        applyParagraph(from);
    for (size_t i = from; i < to; ++i) {
        if (withAttrs) {
            if (i > from && paragraphStart(i))
                applyParagraph(i);
            applyAttributes(doc_.attrs[i]);
        }
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\r' || c == '\n') {
            // CR LF is one break; a stray CR or LF is written as a break of its own.
            if (c == '\r' && i + 1 < to && t[i + 1] == '\n')
                ++i;
            out_ += "\\par\r\n";
            needDelimiter_ = false;
        } else if (c == '\t') {
            out_ += "\\tab";
            needDelimiter_ = true;
        } else if (c == '\\' || c == '{' || c == '}') {
            out_ += '\\';
            out_ += static_cast<char>(c);
            needDelimiter_ = false;
        } else if (c < 0x20 || c >= 0x7F) {
            appendHexByte(out_, c);
            needDelimiter_ = false;
        } else {
            literal(static_cast<char>(c));
        }
    }
}

// ---------------------------------------------------------------- notes, headers, footers, text boxes
//
// What the reader brought into the text from a note, header, footer or text box is written
// back as one: headers and footers (each run of paragraphs of one kind in one) before the text; a
// note's paragraphs inside the paragraph of its mark, in place of the mark (its number is
// \chftn again); a text box as a shape at the start of the paragraph that follows it. A note
// whose mark is gone, and a mark whose note is gone or that is not the number a reader would
// give it, are written as the plain paragraphs and text they now are, so the text always
// reads back as it was.

namespace {

bool isNote(Origin o) { return o >= Origin::FootnoteStart && o <= Origin::Endnote; }
bool isTextBox(Origin o) { return o == Origin::TextBoxStart || o == Origin::TextBox; }
bool startsBlock(Origin o)
{
    return o == Origin::FootnoteStart || o == Origin::EndnoteStart || o == Origin::TextBoxStart;
}

const char *destinationWord(Origin o)
{
    switch (o) {
    case Origin::HeaderLeft: return "{\\headerl ";
    case Origin::HeaderRight: return "{\\headerr ";
    case Origin::HeaderFirst: return "{\\headerf ";
    case Origin::Footer: return "{\\footer ";
    case Origin::FooterLeft: return "{\\footerl ";
    case Origin::FooterRight: return "{\\footerr ";
    case Origin::FooterFirst: return "{\\footerf ";
    default: return "{\\header ";
    }
}

} // namespace

// The paragraphs of the text; each has the origin of its first character, or of the line
// break that ends it when it is empty.
std::vector<Writer::Line> Writer::lines() const
{
    const std::string &t = doc_.text;
    std::vector<Line> ls;
    size_t start = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && t[i] != '\r' && t[i] != '\n')
            continue;
        const Origin o = start < t.size() ? doc_.table[doc_.attrs[start]].origin : Origin::Body;
        ls.push_back(Line{start, i, o});
        if (i + 1 < t.size() && t[i] == '\r' && t[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return ls;
}

// Paragraphs [from, to) of `ls` inside a group that starts with `opening`; the formatting in
// force before the group is in force again after it.
void Writer::writeGroup(std::string_view opening, const std::vector<Line> &ls, size_t from, size_t to)
{
    const Written before = w_;
    out_ += opening;
    out_ += "\\pard\\plain";
    needDelimiter_ = true;
    w_ = Written{};
    for (size_t i = from; i < to; ++i) {
        if (i > from)
            endParagraph(ls[i - 1]);
        writeRange(ls[i].start, ls[i].end);
    }
    out_ += '}';
    needDelimiter_ = false;
    w_ = before;
}

// Paragraph `p` with its notes, paragraphs [notesFrom, notesTo): each run of mark characters
// takes the next note.
void Writer::writeParagraphWithNotes(const Line &p, const std::vector<Line> &ls, size_t notesFrom, size_t notesTo)
{
    size_t next = notesFrom;
    size_t i = p.start;
    while (i < p.end) {
        size_t j = i;
        while (j < p.end && doc_.table[doc_.attrs[j]].origin != Origin::NoteMark)
            ++j;
        writeRange(i, j);
        if (j == p.end)
            break;
        size_t markEnd = j;
        while (markEnd < p.end && doc_.table[doc_.attrs[markEnd]].origin == Origin::NoteMark)
            ++markEnd;
        // A reader numbers \chftn marks 1, 2, ...: a mark that is not the next number, or whose
        // note is gone, stays the text it is.
        if (next >= notesTo || std::string_view(doc_.text).substr(j, markEnd - j) != std::to_string(nextMark_)) {
            writeRange(j, markEnd);
        } else {
            size_t blockEnd = next + 1;
            while (blockEnd < notesTo && !startsBlock(ls[blockEnd].origin))
                ++blockEnd;
            const bool endnote = ls[next].origin == Origin::EndnoteStart || ls[next].origin == Origin::Endnote;
            applyAttributes(doc_.attrs[j]); // the mark's own colour and face
            out_ += "{\\super\\chftn}";
            writeGroup(endnote ? "{\\footnote\\ftnalt {\\super\\chftn}" : "{\\footnote {\\super\\chftn}", ls, next,
                       blockEnd);
            next = blockEnd;
            ++nextMark_;
        }
        i = markEnd;
    }
    endParagraph(p);
    for (; next < notesTo; ++next) { // notes whose marks are gone
        writeRange(ls[next].start, ls[next].end);
        endParagraph(ls[next]);
    }
}

// The \par after a paragraph, with the formatting of the line break that ends it.
void Writer::endParagraph(const Line &l)
{
    if (l.end < doc_.text.size())
        applyAttributes(doc_.attrs[l.end]);
    out_ += "\\par\r\n";
    needDelimiter_ = false;
}

void Writer::bodyWithOrigins()
{
    const std::vector<Line> ls = lines();
    // A reader puts headers first and footers last: only the leading run of header paragraphs
    // and the trailing run of footer paragraphs go back as such, so the text keeps its order.
    size_t headEnd = 0;
    while (headEnd < ls.size() && ls[headEnd].origin >= Origin::Header && ls[headEnd].origin <= Origin::HeaderFirst)
        ++headEnd;
    size_t tailStart = ls.size();
    while (tailStart > headEnd && ls[tailStart - 1].origin >= Origin::Footer)
        --tailStart;
    bool facing = false, titlePage = false;
    for (size_t i = 0; i < ls.size(); ++i) {
        if (i >= headEnd && i < tailStart)
            continue;
        const Origin o = ls[i].origin;
        facing = facing || o == Origin::HeaderLeft || o == Origin::HeaderRight || o == Origin::FooterLeft ||
                 o == Origin::FooterRight;
        titlePage = titlePage || o == Origin::HeaderFirst || o == Origin::FooterFirst;
    }
    if (facing)
        out_ += "\\facingp";
    if (titlePage)
        out_ += "\\titlepg";
    needDelimiter_ = true;
    // Each run of paragraphs of one kind is one header or footer, in the order of the text.
    auto destinations = [&](size_t from, size_t to) {
        for (size_t i = from; i < to;) {
            size_t end = i + 1;
            while (end < to && ls[end].origin == ls[i].origin)
                ++end;
            writeGroup(destinationWord(ls[i].origin), ls, i, end);
            i = end;
        }
    };
    destinations(0, headEnd);
    destinations(tailStart, ls.size());
    for (size_t i = headEnd; i < tailStart;) {
        const Origin o = ls[i].origin;
        if (isTextBox(o)) {
            size_t end = i + 1;
            while (end < tailStart && isTextBox(ls[end].origin) && !startsBlock(ls[end].origin))
                ++end;
            writeGroup("{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn fFitShapeToText}{\\sv 1}}"
                       "{\\shptxt ",
                       ls, i, end);
            out_ += "}}";
            i = end;
        } else {
            size_t end = i + 1;
            while (end < tailStart && isNote(ls[end].origin))
                ++end;
            if (!isNote(o)) {
                writeParagraphWithNotes(ls[i], ls, i + 1, end);
                i = end;
                continue;
            }
            for (; i < end; ++i) { // notes that follow no paragraph: plain paragraphs
                writeRange(ls[i].start, ls[i].end);
                endParagraph(ls[i]);
            }
        }
    }
}

} // namespace

std::string writeRtf(const RichText &doc, std::string_view defaultFace)
{
    return Writer(doc, defaultFace).run();
}

} // namespace rivavez
