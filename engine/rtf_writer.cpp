// The pane's RTF writer.
//
// The document is declared cp1251 (\ansicpg1251, every font \fcharset204), and every byte
// above 0x7F is written as \'hh, which LibreOffice and our reader both take as cp1251.
// Font 0 is the pane's default face and stands for characters whose attributes name none;
// every face a character names gets a font of its own, even when it is the default face's
// name, so reading the file back gives the attributes exactly as they were. Colour 0 is
// "auto" (no colour of its own); red is always entry 1.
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
    void controlWord(std::string_view word, int param);
    void literal(char c);

    const RichText &doc_;
    std::string_view defaultFace_;
    std::string out_;
    bool needDelimiter_ = false;

    std::vector<std::string> faces_;     // font n+1
    std::vector<int32_t> colours_;       // colour n+1
    std::array<int, 256> fontOf_{};      // per table entry
    std::array<int, 256> colourOf_{};    // per table entry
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
    const bool withAttrs = !doc_.attrs.empty();
    int colour = 0;
    int font = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (withAttrs) {
            const uint8_t a = doc_.attrs[i];
            if (colourOf_[a] != colour) {
                colour = colourOf_[a];
                controlWord("\\cf", colour);
            }
            if (fontOf_[a] != font) {
                font = fontOf_[a];
                controlWord("\\f", font);
            }
        }
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\r' || c == '\n') {
            // CR LF is one break; a stray CR or LF is written as a break of its own.
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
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
    // The mark that closes the last paragraph; a reader does not make it a line of its own.
    if (!t.empty())
        out_ += "\\par\r\n";
}

} // namespace

std::string writeRtf(const RichText &doc, std::string_view defaultFace)
{
    return Writer(doc, defaultFace).run();
}

} // namespace rivavez
