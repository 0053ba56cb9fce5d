// The pane's RTF reader: text, paragraph breaks and the formatting (colour, face, bold, italic,
// underline, strike-through, size, paragraph alignment, indents and spacing) and origin of every
// character.
//
// One forward pass over the bytes with an explicit group stack, so no input can recurse,
// loop or grow memory beyond a small multiple of its own size:
// - the group stack is capped; groups nested deeper share the state of the deepest kept one;
// - numeric parameters are clamped while their digits are read;
// - \bin skips at most the bytes that are left;
// - the text read is never longer than the input, the text the reader makes up (list labels,
//   note marks) never longer than the input either, and the font, colour and list tables and
//   the attribute cache are capped; sinks of notes and the like are reused once read.
//
// Paragraph marks are held back until text follows them: the document's last paragraph mark
// ends the text instead of adding an empty line, so a document of the paragraphs "a" and "b"
// reads as "a" CR LF "b", and an empty document (one empty paragraph) as no text at all.
// Our writer adds that closing mark, so writing and reading back gives the same bytes.
//
// Every word a reader of the document sees reaches the text: a footnote's or endnote's
// paragraphs follow the paragraph that holds its mark, headers come first and footers last, a
// text box stands at its anchor, and a list paragraph without a \listtext gets the label its
// list table gives it. Each such paragraph carries its origin in its attributes (see Origin).
// \'hh bytes are in the code page of their font's \fcharset, else the document's \ansicpg,
// else cp1251.
#include "cp1251.h"
#include "formats.h"
#include "rtf_code_pages.h"
#include "rtf_lists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

namespace rivavez {

bool looksLikeRtf(std::string_view bytes)
{
    return bytes.substr(0, 5) == "{\\rtf";
}

namespace {

using rtf::CodePage;
using rtf::codePageOfCharset;
using rtf::findCodePage;

// ---------------------------------------------------------------- control words

enum class Kw : uint8_t {
    Unknown,
    // destinations
    FontTable, ColourTable, Upr, Ud, SkipDest,
    // destinations whose text the reader shows apart from the running text
    Footnote, Header, HeaderL, HeaderR, HeaderF, Footer, FooterL, FooterR, FooterF, TextBox,
    Container, ListTable, ListOverrideTable,
    // notes and lists
    Chftn, FtnAlt, FtnStart, List, ListId, ListLevel, LevelNfc, LevelStartAt, LevelFollow, LevelText,
    ListOverride, Ls, Ilvl, Pard, ListText,
    // document and font properties
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, F, FCharset, Cpg, Red, Green, Blue,
    // character formatting
    Cf, Plain, Uc, U, Bin, Bold, Italic, Underline, UnderlineNone, Strike, FontSize,
    // paragraph formatting
    AlignLeft, AlignCentre, AlignRight, AlignJustify, LeftIndent, RightIndent, FirstIndent,
    SpaceBefore, SpaceAfter,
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
    {"nonshppict", Kw::SkipDest}, {"shprslt", Kw::SkipDest}, {"objdata", Kw::SkipDest},
    {"objclass", Kw::SkipDest}, {"objname", Kw::SkipDest}, {"ftnsep", Kw::SkipDest}, {"ftnsepc", Kw::SkipDest}, {"ftncn", Kw::SkipDest},
    {"aftnsep", Kw::SkipDest}, {"aftnsepc", Kw::SkipDest}, {"aftncn", Kw::SkipDest},
    {"annotation", Kw::SkipDest}, {"atnid", Kw::SkipDest}, {"atnauthor", Kw::SkipDest},
    {"atndate", Kw::SkipDest}, {"atntime", Kw::SkipDest}, {"atnicn", Kw::SkipDest},
    {"atnref", Kw::SkipDest}, {"atrfstart", Kw::SkipDest}, {"atrfend", Kw::SkipDest},
    {"fldinst", Kw::SkipDest}, {"xe", Kw::SkipDest}, {"tc", Kw::SkipDest},
    {"txe", Kw::SkipDest}, {"rxe", Kw::SkipDest}, {"template", Kw::SkipDest},
    {"private", Kw::SkipDest}, {"generator", Kw::SkipDest}, {"userprops", Kw::SkipDest},
    {"pgdsctbl", Kw::SkipDest}, {"revtbl", Kw::SkipDest}, {"rsidtbl", Kw::SkipDest},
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
    {"docvar", Kw::SkipDest}, {"listname", Kw::SkipDest}, {"levelnumbers", Kw::SkipDest},
    // Text the reader shows apart from the running text: notes after the paragraph of their
    // mark, headers first, footers last, text boxes at their anchor. A shape and an old
    // drawing object show only their text box; \shprslt, the same shape for readers without
    // shapes, is skipped.
    {"footnote", Kw::Footnote}, {"header", Kw::Header}, {"headerl", Kw::HeaderL},
    {"headerr", Kw::HeaderR}, {"headerf", Kw::HeaderF}, {"footer", Kw::Footer},
    {"footerl", Kw::FooterL}, {"footerr", Kw::FooterR}, {"footerf", Kw::FooterF},
    {"shptxt", Kw::TextBox}, {"dptxbxtext", Kw::TextBox}, {"shp", Kw::Container},
    {"shpinst", Kw::Container}, {"do", Kw::Container},
    {"listtable", Kw::ListTable}, {"listoverridetable", Kw::ListOverrideTable},
    // notes and lists
    {"chftn", Kw::Chftn}, {"ftnalt", Kw::FtnAlt}, {"ftnstart", Kw::FtnStart}, {"list", Kw::List},
    {"listid", Kw::ListId}, {"listlevel", Kw::ListLevel}, {"levelnfc", Kw::LevelNfc},
    {"levelnfcn", Kw::LevelNfc}, {"levelstartat", Kw::LevelStartAt},
    {"levelfollow", Kw::LevelFollow}, {"leveltext", Kw::LevelText},
    {"listoverride", Kw::ListOverride}, {"ls", Kw::Ls}, {"ilvl", Kw::Ilvl}, {"pard", Kw::Pard},
    {"listtext", Kw::ListText}, {"pntext", Kw::ListText},
    // code pages
    {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca},
    {"ansicpg", Kw::AnsiCpg}, {"deff", Kw::Deff}, {"f", Kw::F}, {"fcharset", Kw::FCharset},
    {"cpg", Kw::Cpg}, {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
    // character formatting
    {"cf", Kw::Cf}, {"plain", Kw::Plain}, {"uc", Kw::Uc}, {"u", Kw::U}, {"bin", Kw::Bin},
    {"b", Kw::Bold}, {"i", Kw::Italic}, {"strike", Kw::Strike}, {"striked", Kw::Strike},
    {"fs", Kw::FontSize}, {"ulnone", Kw::UnderlineNone},
    // every kind of underline is shown as one (\ulc, its colour, is not among them)
    {"ul", Kw::Underline}, {"uld", Kw::Underline}, {"uldb", Kw::Underline}, {"ulw", Kw::Underline},
    {"ulth", Kw::Underline}, {"uldash", Kw::Underline}, {"uldashd", Kw::Underline},
    {"uldashdd", Kw::Underline}, {"ulwave", Kw::Underline}, {"ulhwave", Kw::Underline},
    {"ululdbwave", Kw::Underline}, {"ulldash", Kw::Underline}, {"ulthd", Kw::Underline},
    {"ulthdash", Kw::Underline}, {"ulthdashd", Kw::Underline}, {"ulthdashdd", Kw::Underline},
    {"ulthldash", Kw::Underline},
    // paragraph formatting
    {"ql", Kw::AlignLeft}, {"qc", Kw::AlignCentre}, {"qr", Kw::AlignRight}, {"qj", Kw::AlignJustify},
    {"qd", Kw::AlignJustify}, {"li", Kw::LeftIndent}, {"ri", Kw::RightIndent}, {"fi", Kw::FirstIndent},
    {"sb", Kw::SpaceBefore}, {"sa", Kw::SpaceAfter},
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

// Body is any text the pane shows, written to the group's sink. A container (a shape, a
// drawing object) shows no text of its own but may hold a text box; the list tables show none.
enum class Dest : uint8_t { Body, Skip, FontTable, ColourTable, Container, Lists, LevelText };

// Where text goes: the running text, or a note, header, footer or text box being read, which
// becomes a block of paragraphs placed into the text when its group closes.
struct Sink {
    std::string text;
    std::vector<uint8_t> attrs;
    bool haveAttrs = false;
    bool breakPending = false;  // a paragraph mark waiting for text
    uint8_t breakAttr = 0;
    bool paragraphEmpty = true; // nothing written since the last paragraph mark
    bool labelled = false;      // the paragraph has its list label (\listtext or ours)
    bool counted = false;       // the paragraph has advanced its list's numbers
    Origin kind = Origin::Body; // Footnote, Endnote, TextBox, Header..., Footer...
    struct Block {
        std::string text;
        std::vector<uint8_t> attrs;
    };
    std::vector<Block> after; // blocks waiting for the end of the current paragraph
};

// Formatting and destination of one group. Copied on '{', restored on '}'.
struct GroupState {
    Dest dest = Dest::Body;
    Dest resumeDest = Dest::Body; // where an \upr group's \ud branch writes
    bool upr = false;             // this group is an \upr: its subgroups are skipped but \ud
    bool uprBranch = false;       // this group is a subgroup of an \upr
    uint8_t attr = 0;             // index into the document's attribute table
    bool attrStale = false;       // the formatting changed since `attr` was found
    int32_t font = -1;            // \f number; -1 until a font is chosen
    int32_t colour = 0;           // \cf number
    bool bold = false, italic = false, underline = false, strike = false;
    uint16_t size = 0;            // \fs, half-points; 0 until one is given
    ParagraphAttributes para;
    int32_t uc = 1;               // fallback characters after \uN
    const CodePage *codePage = nullptr;
    Sink *sink = nullptr;         // where Body text goes
    Origin origin = Origin::Body; // of the text written here
    int32_t ls = 0;               // the paragraph's list override; 0 for none
    int32_t ilvl = 0;             // and its level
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
    static constexpr int32_t kMaxUc = 1000;
    static constexpr int kAnsiCharset = -1;

    struct Font {
        std::string name;
        int codePage = 0; // 0: the document's code page; kAnsiCharset: \fcharset0
        bool named = false;
    };
    using Block = Sink::Block;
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
    void flushBreak(Sink &s);
    void appendAttrs(Sink &s, size_t n, uint8_t attr);
    // Before text is written to a sink: the held-back paragraph mark, then the list label of
    // a paragraph that starts.
    void prepareWrite(Sink &s)
    {
        if (s.breakPending | s.paragraphEmpty)
            startParagraph(s);
    }
    void startParagraph(Sink &s);
    void putGenerated(Sink &s, std::string_view text, uint8_t attr);
    void listLabel(Sink &s, bool atStart);

    // Notes, headers, footers and text boxes.
    void openSink(Origin kind);
    void endSinkOfThisGroup();
    void closeSink(Sink &closing, Sink &parent);
    void placeBlocksAfterParagraph(Sink &s);
    void placeBlock(Sink &s, Block &&b);
    Block takeBlock(Sink &s);
    void noteMark(Sink &s);
    uint8_t withOrigin(uint8_t attr, Origin origin);
    void assembleDocument();
    bool notesOrListsWord(Kw kw, bool hasParam, int32_t param);

    const CodePage *documentCodePage() const { return findCodePage(docCodePage_ > 0 ? docCodePage_ : 1251); }
    const CodePage *fontCodePage(int32_t font) const;
    const CodePage *codePageOf(const Font &f) const;
    void refreshFormatting();
    uint8_t attr(); // the attribute entry of the current formatting
    void formatting(Kw kw, bool hasParam, int32_t param);
    int32_t colourValue(int32_t index) const;
    std::string faceOf(int32_t font) const;
    Font *definingFont();
    bool consumeFallback();

    std::string_view in_;
    size_t pos_ = 0;
    RichText doc_;
    std::deque<Sink> sinks_; // [0] is the running text
    std::vector<Sink *> freeSinks_;
    std::vector<Block> headers_, footers_;
    rtf::ListNumbering lists_;
    int32_t noteNumber_ = 1;
    const Sink *markSink_ = nullptr; // where the last \chftn wrote its number, and up to where
    size_t markEnd_ = 0;
    size_t generatedLeft_ = 0;        // bytes of labels and marks still allowed

    GroupState st_;
    std::vector<GroupState> stack_;
    size_t overflowDepth_ = 0;

    // 0 until the document declares one (\ansicpgN, \mac, \pc, \pca): then cp1251, as a
    // Russian system reads such a document; a font's \fcharset may still name another.
    int docCodePage_ = 0;
    int32_t deff_ = 0;
    std::unordered_map<int32_t, Font> fonts_;
    int32_t fontBeingDefined_ = -1;
    std::vector<Colour> colours_;
    Colour colourBeingDefined_;
    // Everything an attribute entry is made of, as the group state holds it.
    using FormatKey = std::array<int32_t, 8>;
    struct FormatKeyHash {
        size_t operator()(const FormatKey &k) const
        {
            uint64_t h = 1469598103934665603ull;
            for (const int32_t v : k)
                h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };
    std::unordered_map<FormatKey, uint8_t, FormatKeyHash> attrCache_;

    int32_t fallbackLeft_ = 0;    // characters still to skip after \uN
    bool starPending_ = false;    // \* seen: an unknown destination follows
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
    st_.sink = &sinks_.emplace_back();
    st_.sink->text.reserve(in_.size() / 8);
    generatedLeft_ = in_.size();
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
    assembleDocument();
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
    Sink *closingSink = st_.sink;
    st_ = stack_.back();
    stack_.pop_back();
    if (closingSink != st_.sink)
        closeSink(*closingSink, *st_.sink);
    if (closing == Dest::FontTable && st_.dest != Dest::FontTable) {
        // Fonts are known now: the enclosing formatting may name one of them.
        fontBeingDefined_ = -1;
        refreshFormatting();
    }
}

const CodePage *Reader::fontCodePage(int32_t font) const
{
    auto it = fonts_.find(font < 0 ? deff_ : font);
    return it == fonts_.end() ? documentCodePage() : codePageOf(it->second);
}

const CodePage *Reader::codePageOf(const Font &f) const
{
    if (f.codePage == 0)
        return documentCodePage();
    // An ANSI font is in the document's declared code page; with none declared it is cp1252.
    if (f.codePage == kAnsiCharset)
        return docCodePage_ > 0 ? documentCodePage() : findCodePage(1252);
    return findCodePage(f.codePage);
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
    // The entry is looked up when text arrives: a run of formatting words before a character
    // makes one entry, not one for every word.
    st_.attrStale = true;
}

uint8_t Reader::attr()
{
    if (!st_.attrStale)
        return st_.attr;
    st_.attrStale = false;
    // Colour numbers beyond the table's cap all mean "no colour", so they may share a key.
    const uint32_t colour = std::min<uint32_t>(static_cast<uint32_t>(st_.colour), 0xFFFFFF);
    const ParagraphAttributes &p = st_.para;
    const FormatKey key{st_.font,
                        static_cast<int32_t>(colour << 8 | static_cast<uint8_t>(st_.origin)),
                        st_.bold | st_.italic << 1 | st_.underline << 2 | st_.strike << 3 |
                            static_cast<int32_t>(p.align) << 4 | st_.size << 8,
                        p.leftIndent, p.rightIndent, p.firstIndent, p.spaceBefore, p.spaceAfter};
    if (auto it = attrCache_.find(key); it != attrCache_.end()) {
        st_.attr = it->second;
        return st_.attr;
    }
    CharAttributes a{colourValue(st_.colour), faceOf(st_.font), st_.origin};
    a.bold = st_.bold;
    a.italic = st_.italic;
    a.underline = st_.underline;
    a.strike = st_.strike;
    a.size = st_.size;
    a.para = st_.para;
    st_.attr = doc_.intern(a);
    if (attrCache_.size() >= kMaxAttrCache)
        attrCache_.clear();
    attrCache_.emplace(key, st_.attr);
    return st_.attr;
}

// Character and paragraph formatting words. A toggle without a parameter, or with one other
// than 0, switches on. Lengths are clamped to what a page can hold.
void Reader::formatting(Kw kw, bool hasParam, int32_t param)
{
    constexpr int32_t kMaxTwips = 31680; // 22 inches
    const bool on = !hasParam || param != 0;
    const int32_t twips = hasParam ? std::clamp(param, -kMaxTwips, kMaxTwips) : 0;
    ParagraphAttributes &p = st_.para;
    switch (kw) {
    case Kw::Bold: st_.bold = on; break;
    case Kw::Italic: st_.italic = on; break;
    case Kw::Underline: st_.underline = on; break;
    case Kw::UnderlineNone: st_.underline = false; break;
    case Kw::Strike: st_.strike = on; break;
    case Kw::FontSize:
        // Half-points; \fs alone is the standard 12 points.
        st_.size = static_cast<uint16_t>(hasParam ? std::clamp(param, 1, 3276) : 24);
        break;
    case Kw::AlignLeft: p.align = Align::Left; break;
    case Kw::AlignCentre: p.align = Align::Centre; break;
    case Kw::AlignRight: p.align = Align::Right; break;
    case Kw::AlignJustify: p.align = Align::Justify; break;
    case Kw::LeftIndent: p.leftIndent = twips; break;
    case Kw::RightIndent: p.rightIndent = twips; break;
    case Kw::FirstIndent: p.firstIndent = twips; break;
    case Kw::SpaceBefore: p.spaceBefore = std::max(twips, 0); break;
    case Kw::SpaceAfter: p.spaceAfter = std::max(twips, 0); break;
    default: break;
    }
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

// Destinations written with \* that the reader knows and reads.
bool knownUnderStar(Kw kw)
{
    switch (kw) {
    case Kw::Ud: case Kw::FontTable: case Kw::ColourTable: case Kw::Footnote: case Kw::TextBox:
    case Kw::Container: case Kw::ListTable: case Kw::ListOverrideTable:
        return true;
    default:
        return false;
    }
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
    if (star && !knownUnderStar(kw)) {
        st_.dest = Dest::Skip;
        return;
    }
    if (st_.dest == Dest::Skip && kw != Kw::Bin && kw != Kw::Ud)
        return;

    if (notesOrListsWord(kw, hasParam, param))
        return;
    switch (kw) {
    case Kw::Unknown:
    default: // notes and lists: notesOrListsWord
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
        break; // ANSI names no code page: \ansicpg does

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
            f->codePage = param == 0 ? kAnsiCharset : codePageOfCharset(param);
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
            st_.bold = st_.italic = st_.underline = st_.strike = false;
            st_.size = 0;
            refreshFormatting();
        }
        break;
    case Kw::Bold: case Kw::Italic: case Kw::Underline: case Kw::UnderlineNone: case Kw::Strike:
    case Kw::FontSize:
    case Kw::AlignLeft: case Kw::AlignCentre: case Kw::AlignRight: case Kw::AlignJustify:
    case Kw::LeftIndent: case Kw::RightIndent: case Kw::FirstIndent: case Kw::SpaceBefore:
    case Kw::SpaceAfter:
        if (st_.dest == Dest::Body) {
            formatting(kw, hasParam, param);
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
            prepareWrite(*st_.sink);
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
        const Font *f = definingFont();
        cp = f ? codePageOf(*f) : documentCodePage();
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
    if (st_.dest == Dest::Skip || st_.dest == Dest::Container || st_.dest == Dest::Lists) {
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
    Sink &sink = *st_.sink;
    prepareWrite(sink);
    std::string &text = sink.text;
    const size_t old = text.size();
    const size_t len = end - pos_;
    text.resize(old + len);
    const unsigned char *table = st_.codePage->toCp1251;
    const unsigned char *src = reinterpret_cast<const unsigned char *>(in_.data() + pos_);
    char *dst = text.data() + old;
    for (size_t i = 0; i < len; ++i)
        dst[i] = static_cast<char>(table[src[i]]);
    appendAttrs(sink, len, attr());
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
    if (st_.dest == Dest::LevelText && cp >= 0 && cp < 9) {
        lists_.appendLevelText(static_cast<unsigned char>(cp)); // a length or a level number
        return;
    }
    if (cp == 0 || cp == '\r' || cp == '\n')
        return;
    unsigned char c = '?';
    if (st_.dest == Dest::LevelText && cp >= 0xF000 && cp <= 0xF0FF)
        c = 0x95; // a symbol font's bullet: the bullet
    else if ((cp > 0 && cp < 0xD800) || (cp >= 0xE000 && cp <= 0xFFFF))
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
        prepareWrite(*st_.sink);
        st_.sink->text.push_back(static_cast<char>(c));
        appendAttrs(*st_.sink, 1, attr());
        break;
    case Dest::LevelText:
        lists_.appendLevelText(c);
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
    case Dest::Container:
    case Dest::Lists:
        break;
    }
}

void Reader::putBody(const char *s, size_t n)
{
    st_.sink->text.append(s, n);
    appendAttrs(*st_.sink, n, attr());
}

void Reader::appendAttrs(Sink &s, size_t n, uint8_t attr)
{
    if (s.haveAttrs) {
        // Most calls add one character (\'hh text is all of a Russian document): a push then,
        // which costs a fraction of an insert.
        if (n == 1)
            s.attrs.push_back(attr);
        else
            s.attrs.insert(s.attrs.end(), n, attr);
    } else if (attr != 0) {
        s.haveAttrs = true;
        s.attrs.reserve(s.text.capacity());
        s.attrs.assign(s.text.size() - n, 0);
        s.attrs.insert(s.attrs.end(), n, attr);
    }
}

void Reader::paragraphMark()
{
    Sink &s = *st_.sink;
    // An empty paragraph of a list still shows its number; one labelled by a \listtext, read
    // before the paragraph's own list took effect, still counts.
    listLabel(s, s.paragraphEmpty);
    flushBreak(s);
    s.breakPending = true;
    s.breakAttr = attr();
    s.paragraphEmpty = true;
    s.labelled = false;
    s.counted = false;
    if (!s.after.empty())
        placeBlocksAfterParagraph(s);
}

// \row, \sect and \page end a paragraph unless a mark already did (a row's last \cell, the
// \par before a section break).
void Reader::softBreak()
{
    const Sink &s = *st_.sink;
    if (!s.breakPending && !s.text.empty())
        paragraphMark();
}

void Reader::flushBreak(Sink &s)
{
    if (!s.breakPending)
        return;
    s.breakPending = false;
    s.text.append("\r\n", 2);
    appendAttrs(s, 2, s.breakAttr);
}

void Reader::startParagraph(Sink &s)
{
    flushBreak(s);
    if (s.paragraphEmpty) {
        s.paragraphEmpty = false;
        listLabel(s, true);
    }
}

// Text the reader makes up (list labels, note marks), within a budget of the input's size so
// that the text stays within a small multiple of it.
void Reader::putGenerated(Sink &s, std::string_view text, uint8_t attr)
{
    if (text.size() > generatedLeft_)
        return;
    generatedLeft_ -= text.size();
    s.text.append(text);
    appendAttrs(s, text.size(), attr);
}

// ---------------------------------------------------------------- lists and notes

// The label of a list paragraph: every paragraph of a list advances its numbers; one without
// a \listtext of its own gets the label the list table gives it.
void Reader::listLabel(Sink &s, bool atStart)
{
    if (st_.ls <= 0 || s.counted)
        return;
    s.counted = true;
    const std::string label = lists_.nextLabel(st_.ls, st_.ilvl);
    if (!s.labelled && atStart)
        putGenerated(s, label, attr());
    s.labelled = true;
}

// The control words of notes and lists; true when `kw` was one of them.
bool Reader::notesOrListsWord(Kw kw, bool hasParam, int32_t param)
{
    const bool body = st_.dest == Dest::Body;
    const bool lists = st_.dest == Dest::Lists;
    switch (kw) {
    case Kw::Footnote:
        if (body) {
            endSinkOfThisGroup();
            noteMark(*st_.sink);
            markSink_ = nullptr;
            openSink(Origin::Footnote);
        }
        return true;
    case Kw::Header: case Kw::HeaderL: case Kw::HeaderR: case Kw::HeaderF:
    case Kw::Footer: case Kw::FooterL: case Kw::FooterR: case Kw::FooterF: {
        static constexpr Origin kKinds[] = {Origin::Header, Origin::HeaderLeft, Origin::HeaderRight,
                                            Origin::HeaderFirst, Origin::Footer, Origin::FooterLeft,
                                            Origin::FooterRight, Origin::FooterFirst};
        if (body)
            openSink(kKinds[static_cast<int>(kw) - static_cast<int>(Kw::Header)]);
        return true;
    }
    case Kw::TextBox:
        if (body || st_.dest == Dest::Container) {
            st_.dest = Dest::Body;
            openSink(Origin::TextBox);
        }
        return true;
    case Kw::Container:
        if (body)
            st_.dest = Dest::Container;
        return true;
    case Kw::ListTable:
    case Kw::ListOverrideTable:
        st_.dest = Dest::Lists;
        return true;
    case Kw::Chftn:
        // In a note the mark repeats its number: the note's paragraphs follow the mark's own
        // paragraph, so it is left out there.
        if (body && st_.sink->kind != Origin::Footnote && st_.sink->kind != Origin::Endnote) {
            noteMark(*st_.sink);
            markSink_ = st_.sink;
            markEnd_ = st_.sink->text.size();
        }
        return true;
    case Kw::FtnAlt:
        if (body && st_.sink->kind == Origin::Footnote) {
            st_.sink->kind = Origin::Endnote;
            st_.origin = Origin::Endnote;
            refreshFormatting();
        }
        return true;
    case Kw::FtnStart:
        if (hasParam)
            noteNumber_ = param;
        return true;
    case Kw::Ls:
        if (lists)
            lists_.setOverrideNumber(param);
        else if (body)
            st_.ls = hasParam ? param : 0;
        return true;
    case Kw::Ilvl:
        if (body)
            st_.ilvl = std::clamp(param, 0, 8);
        return true;
    case Kw::Pard:
        if (body) {
            st_.ls = 0;
            st_.ilvl = 0;
            if (!(st_.para == ParagraphAttributes{})) {
                st_.para = ParagraphAttributes{};
                refreshFormatting();
            }
        }
        return true;
    case Kw::ListText:
        if (body)
            st_.sink->labelled = true;
        return true;
    case Kw::List:
        if (lists)
            lists_.beginList();
        return true;
    case Kw::ListOverride:
        if (lists)
            lists_.beginOverride();
        return true;
    case Kw::ListId:
        if (lists) {
            lists_.setListId(param);
            lists_.setOverrideListId(param);
        }
        return true;
    case Kw::ListLevel:
        if (lists)
            lists_.beginLevel();
        return true;
    case Kw::LevelNfc:
        if (lists)
            lists_.setLevelFormat(param);
        return true;
    case Kw::LevelStartAt:
        if (lists)
            lists_.setLevelStart(param);
        return true;
    case Kw::LevelFollow:
        if (lists)
            lists_.setLevelFollow(param);
        return true;
    case Kw::LevelText:
        if (lists) {
            st_.dest = Dest::LevelText;
            lists_.beginLevelText();
        }
        return true;
    default:
        return false;
    }
}

// The mark of the note that follows: the number a \chftn just wrote, or else the note's
// number written where the note stands, as Word and LibreOffice number a note without one.
void Reader::noteMark(Sink &s)
{
    if (markSink_ == &s && markEnd_ == s.text.size())
        return;
    prepareWrite(s);
    putGenerated(s, std::to_string(noteNumber_), withOrigin(attr(), Origin::NoteMark));
}

uint8_t Reader::withOrigin(uint8_t attr, Origin origin)
{
    if (doc_.table[attr].origin == origin)
        return attr;
    CharAttributes a = doc_.table[attr];
    a.origin = origin;
    return doc_.intern(a);
}

// A second destination in one group ends the first, so no sink is left open.
void Reader::endSinkOfThisGroup()
{
    Sink &parent = stack_.empty() ? sinks_.front() : *stack_.back().sink;
    if (st_.sink == &parent)
        return;
    closeSink(*st_.sink, parent);
    st_.sink = &parent;
    st_.origin = stack_.empty() ? Origin::Body : stack_.back().origin;
    refreshFormatting();
}

void Reader::openSink(Origin kind)
{
    endSinkOfThisGroup();
    // Sinks are reused once read, so memory stays within the text however many notes there are.
    Sink *reused = nullptr;
    if (!freeSinks_.empty()) {
        reused = freeSinks_.back();
        freeSinks_.pop_back();
    }
    Sink &s = reused ? *reused : sinks_.emplace_back();
    s.kind = kind;
    st_.sink = &s;
    st_.origin = kind;
    st_.ls = 0;
    st_.ilvl = 0;
    refreshFormatting();
}

// A note, header, footer or text box is read: its paragraphs go where the reader shows them.
void Reader::closeSink(Sink &closing, Sink &parent)
{
    const Origin kind = closing.kind;
    if (kind == Origin::Footnote || kind == Origin::Endnote)
        ++noteNumber_;
    Block b = takeBlock(closing);
    if (b.text.empty())
        return;
    switch (kind) {
    case Origin::Footnote:
    case Origin::Endnote:
        parent.after.push_back(std::move(b));
        break;
    case Origin::TextBox:
        // At the start of a paragraph the box comes before it; inside one, after it.
        if (parent.paragraphEmpty)
            placeBlock(parent, std::move(b));
        else
            parent.after.push_back(std::move(b));
        break;
    case Origin::Header: case Origin::HeaderLeft: case Origin::HeaderRight: case Origin::HeaderFirst:
        headers_.push_back(std::move(b));
        break;
    default:
        footers_.push_back(std::move(b));
        break;
    }
}

// The text of a finished sink as a block: notes inside it placed, no empty paragraphs at its
// end, and its first paragraph marked as the start of a note or text box.
Sink::Block Reader::takeBlock(Sink &s)
{
    if (!s.after.empty()) {
        s.breakPending = false;
        placeBlocksAfterParagraph(s);
    }
    s.breakPending = false;
    Block b{std::move(s.text), std::move(s.attrs)};
    s = Sink{};
    if (&s != &sinks_.front())
        freeSinks_.push_back(&s);
    if (markSink_ == &s)
        markSink_ = nullptr;
    while (b.text.size() >= 2 && b.text.compare(b.text.size() - 2, 2, "\r\n") == 0)
        b.text.resize(b.text.size() - 2);
    b.attrs.resize(b.text.size(), 0);
    if (b.text.empty())
        return b;
    const size_t first = std::min(b.text.find("\r\n"), b.text.size() - 2) + 2;
    for (size_t i = 0; i < first && i < b.attrs.size(); ++i) {
        const Origin o = doc_.table[b.attrs[i]].origin;
        if (o == Origin::Footnote || o == Origin::Endnote || o == Origin::TextBox)
            b.attrs[i] = withOrigin(b.attrs[i], static_cast<Origin>(static_cast<uint8_t>(o) - 1));
    }
    return b;
}

// After a paragraph mark: the notes and text boxes whose mark or anchor the paragraph holds,
// each as paragraphs of its own.
void Reader::placeBlocksAfterParagraph(Sink &s)
{
    std::vector<Block> blocks = std::move(s.after);
    s.after.clear();
    for (Block &b : blocks)
        placeBlock(s, std::move(b));
}

void Reader::placeBlock(Sink &s, Block &&b)
{
    flushBreak(s);
    const uint8_t last = b.attrs.empty() ? 0 : b.attrs.back();
    if (!s.haveAttrs) {
        s.haveAttrs = true;
        s.attrs.assign(s.text.size(), 0);
    }
    s.text += b.text;
    s.attrs.insert(s.attrs.end(), b.attrs.begin(), b.attrs.end());
    // The paragraph that follows starts after a line break that ends the block's last paragraph.
    s.breakPending = true;
    s.breakAttr = last;
    s.paragraphEmpty = true;
    s.labelled = false;
    s.counted = false;
}

// Headers first, then the running text, then footers; notes still waiting for the end of the
// last paragraph go after it.
void Reader::assembleDocument()
{
    Sink &body = sinks_.front();
    if (!body.after.empty()) {
        const bool hadText = !body.text.empty() || body.breakPending;
        if (!body.breakPending && hadText) {
            body.breakPending = true;
            body.breakAttr = 0;
        }
        placeBlocksAfterParagraph(body);
    }
    if (headers_.empty() && footers_.empty()) {
        doc_.text = std::move(body.text);
        if (body.haveAttrs)
            doc_.attrs = std::move(body.attrs);
        return;
    }
    Sink all;
    all.haveAttrs = true; // attributes kept for every character from the start
    all.paragraphEmpty = false;
    for (Block &h : headers_)
        placeBlock(all, std::move(h));
    if (!body.text.empty()) {
        flushBreak(all);
        all.text += body.text;
        all.attrs.insert(all.attrs.end(), body.attrs.begin(), body.attrs.end());
        all.attrs.resize(all.text.size(), 0);
        // The text's last paragraph mark, held back, ends it before the footers.
        all.breakPending = true;
        all.breakAttr = body.breakPending ? body.breakAttr : all.attrs.back();
    }
    for (Block &f : footers_)
        placeBlock(all, std::move(f));
    doc_.text = std::move(all.text);
    doc_.attrs = std::move(all.attrs);
}

} // namespace

std::optional<RichText> readRtf(std::string_view bytes)
{
    if (!looksLikeRtf(bytes))
        return std::nullopt;
    return Reader(bytes).run();
}

} // namespace rivavez
