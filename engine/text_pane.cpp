/*
 * Keeps a RichText document made of a byte string, a table of at most 256 CharAttributes, and an
 * optional per-character byte index into that table. When the index is empty, all text uses entry
 * 0. Text edits go through replaceRange, which keeps the index the same length as the text, drops
 * the cached line starts and tells the change listeners. Restyling interns each new attribute
 * combination into the table, and falls back to the closest entry once the table is full. Loading
 * parses RTF or plain text into a fresh document, and saving always writes RTF.
 */
#include "text_pane.h"

#include "cp1251.h"
#include "errors.h"
#include "file_io.h"
#include "formats.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rivavez {

// An equal entry is reused. Otherwise a new entry is appended while fewer than 256 exist, so every
// index fits a byte. Past that point the closest entry stands in.
uint8_t RichText::intern(const CharAttributes &a)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == a)
            return static_cast<uint8_t>(i);
    if (table.size() < 256) {
        table.push_back(a);
        return static_cast<uint8_t>(table.size() - 1);
    }
    return closest(a);
}

uint8_t RichText::closest(const CharAttributes &a) const
{
    // The closest entry. The colour decides first (a red mark must stay red), then what
    // the writer needs to put the text back where it came from, then the look.
    auto closeness = [&a](const CharAttributes &e) {
        // A colour match (1000) outweighs all the other weights together (500+60+50+20+20+15+10+10
        // = 685). So any entry of the same colour beats every entry of a different colour. In the
        // same way, origin (500) outweighs the 185 left.
        return (e.colour == a.colour) * 1000 + (e.origin == a.origin) * 500 + (e.face == a.face) * 60 +
               (e.para == a.para) * 50 + (e.bold == a.bold) * 20 + (e.italic == a.italic) * 20 +
               (e.size == a.size) * 15 + (e.underline == a.underline) * 10 + (e.strike == a.strike) * 10;
    };
    size_t best = 0;
    int bestScore = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        const int score = closeness(table[i]);
        // The comparison is strict, so on a tie the lowest index wins.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return static_cast<uint8_t>(best);
}

// ---------------------------------------------------------------- searching

int TextPane::findText(std::string_view s, int startPos, int length, unsigned options) const
{
    if (s.empty())
        return -1;
    const std::string &t = doc_.text;
    const int64_t n = static_cast<int64_t>(t.size());
    // The window [startPos, startPos+length) is clipped to the text, using 64-bit sums so they
    // cannot overflow. Example: text of 10 bytes, `s` of 3 bytes, startPos 8, length 5. Then `to`
    // is 10, the last start is 7, and 8 > 7 returns -1.
    int64_t from = std::max<int64_t>(startPos, 0);
    int64_t to = static_cast<int64_t>(startPos) + std::max<int64_t>(length, 0);
    to = std::min(to, n);
    const int64_t m = static_cast<int64_t>(s.size());
    if (from > to - m)
        return -1;
    const int64_t lastStart = to - m;
    const bool matchCase = options & stMatchCase;
    const bool wholeWord = options & stWholeWord;
    // The whole-word test applies only at an end of `s` that is itself a word character. So for
    // "-x", only the byte after the match is checked.
    const bool checkBefore = wholeWord && cp1251::isWordChar(static_cast<unsigned char>(s.front()));
    const bool checkAfter = wholeWord && cp1251::isWordChar(static_cast<unsigned char>(s.back()));
    const unsigned char first = static_cast<unsigned char>(s[0]);
    const unsigned char firstLo = cp1251::toLower(first);
    const unsigned char firstUp = cp1251::toUpper(first);

    auto boundaryOk = [&](int64_t p) {
        if (checkBefore && p > 0 && cp1251::isWordChar(static_cast<unsigned char>(t[static_cast<size_t>(p - 1)])))
            return false;
        if (checkAfter && p + m < n && cp1251::isWordChar(static_cast<unsigned char>(t[static_cast<size_t>(p + m)])))
            return false;
        return true;
    };

    int64_t p = from;
    while (p <= lastStart) {
        if (matchCase) {
            // memchr jumps to the next byte equal to the first byte of `s`, searching only among
            // the allowed start positions. The full comparison then runs only there.
            const void *hit = std::memchr(t.data() + p, first, static_cast<size_t>(lastStart - p + 1));
            if (!hit)
                return -1;
            p = static_cast<const char *>(hit) - t.data();
            if (std::memcmp(t.data() + p, s.data(), s.size()) == 0 && boundaryOk(p))
                return static_cast<int>(p);
        } else {
            const unsigned char c = static_cast<unsigned char>(t[static_cast<size_t>(p)]);
            // A cheap first-byte test runs before the full case-blind comparison.
            if ((c == firstLo || c == firstUp || cp1251::toLower(c) == firstLo) &&
                cp1251::equalNoCase(std::string_view(t.data() + p, s.size()), s) && boundaryOk(p))
                return static_cast<int>(p);
        }
        ++p;
    }
    return -1;
}

std::string TextPane::selText() const
{
    return doc_.text.substr(static_cast<size_t>(selStart_), static_cast<size_t>(selLength_));
}

// ---------------------------------------------------------------- lines

const std::vector<int> &TextPane::lineStarts() const
{
    // Line starts are rebuilt lazily after invalidateLines. Entry 0 is always 0, and each later
    // entry is the offset just past a break.
    if (linesValid_)
        return lineStarts_;
    lineStarts_.clear();
    lineStarts_.push_back(0);
    const std::string &t = doc_.text;
    const char *base = t.data();
    const size_t n = t.size();
    // A line break is CR LF; a lone CR or a lone LF also ends a line.
    for (size_t i = 0; i < n;) {
        const char *nl = static_cast<const char *>(std::memchr(base + i, '\n', n - i));
        // The CR search is limited to bytes before the next LF, so the earlier break wins.
        // Example: "a\rb\nc" gives starts 0, 2, 4.
        const char *cr = static_cast<const char *>(std::memchr(base + i, '\r', (nl ? static_cast<size_t>(nl - base) : n) - i));
        if (cr) {
            size_t j = static_cast<size_t>(cr - base) + 1;
            if (j < n && base[j] == '\n')
                ++j;
            lineStarts_.push_back(static_cast<int>(j));
            i = j;
        } else if (nl) {
            const size_t j = static_cast<size_t>(nl - base) + 1;
            lineStarts_.push_back(static_cast<int>(j));
            i = j;
        } else {
            break;
        }
    }
    linesValid_ = true;
    return lineStarts_;
}

int TextPane::lineFromChar(int pos) const
{
    const auto &starts = lineStarts();
    pos = std::clamp(pos, 0, length());
    // upper_bound minus one finds the last start at or before `pos`. Because `pos` is clamped, the
    // result is a valid line.
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

int TextPane::lineIndex(int line) const
{
    // -1 picks the line that holds the selection start.
    if (line == -1)
        line = lineFromChar(selStart_);
    const auto &starts = lineStarts();
    if (line < 0 || line >= static_cast<int>(starts.size()))
        return -1;
    return starts[static_cast<size_t>(line)];
}

int TextPane::lineCount() const
{
    const auto &starts = lineStarts();
    const int physical = static_cast<int>(starts.size());
    // The last physical line is empty when the text is empty or ends with a break.
    return starts.back() == length() ? physical - 1 : physical;
}

std::string TextPane::line(int i) const
{
    const auto &starts = lineStarts();
    if (i < 0 || i >= lineCount())
        return {};
    const size_t b = static_cast<size_t>(starts[static_cast<size_t>(i)]);
    // The line runs up to the next start. Its trailing LF is removed first and then a CR, so each
    // of CR LF, CR and LF is removed.
    size_t e = static_cast<size_t>(i + 1 < static_cast<int>(starts.size()) ? starts[static_cast<size_t>(i) + 1] : length());
    const std::string &t = doc_.text;
    if (e > b && t[e - 1] == '\n')
        --e;
    if (e > b && t[e - 1] == '\r')
        --e;
    return t.substr(b, e - b);
}

// ---------------------------------------------------------------- selecting and changing

void TextPane::notifySelection()
{
    // Bulk line adding raises this counter so that listeners do not see a selection move for every
    // line.
    if (suppressSelection_ > 0)
        return;
    for (auto &l : selectionListeners_)
        l();
}

void TextPane::notifyChange(const PaneChange &c)
{
    for (auto &l : changeListeners_)
        l(c);
}

void TextPane::setSelStart(int pos)
{
    // An out-of-range position puts the caret at the end of the text, not at 0.
    if (pos < 0 || pos > length())
        pos = length();
    selStart_ = pos;
    selLength_ = 0;
    notifySelection();
}

void TextPane::setSelLength(int count)
{
    // The 64-bit sum keeps selStart_ + count from overflowing before it is capped at the length.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(selStart_) + std::max(count, 0), length());
    selLength_ = static_cast<int>(end - selStart_);
    notifySelection();
}

void TextPane::select(int start, int count)
{
    if (start < 0 || start > length())
        start = length();
    selStart_ = start;
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + std::max(count, 0), length());
    selLength_ = static_cast<int>(end - start);
    notifySelection();
}

void TextPane::setSelectionSilently(int start, int count)
{
    // Clamps the same way as select, but tells no listener.
    start = std::clamp(start, 0, length());
    selStart_ = start;
    selLength_ = std::clamp(count, 0, length() - start);
}

void TextPane::replaceRange(int pos, int removed, std::string_view inserted, bool honourLimit)
{
    RichText &d = doc_;
    const int oldLen = length();
    if (honourLimit) {
        // `room` is the limit minus the text that remains after the removal, and the insertion is
        // cut to it, never below zero. Example: limit 10, length 8, removing 2 gives a room of 4.
        const int64_t room = static_cast<int64_t>(textLimit_) - (oldLen - removed);
        if (room < static_cast<int64_t>(inserted.size()))
            inserted = inserted.substr(0, static_cast<size_t>(std::max<int64_t>(room, 0)));
    }
    if (!d.attrs.empty()) {
        // A replacement keeps the attributes of what it replaces, character by character (its
        // characters beyond the replaced ones take the last one's). Inserted text takes those
        // of the character before it, or of the one after it at the start of a line.
        const auto p = static_cast<size_t>(pos);
        std::vector<uint8_t> ins(inserted.size());
        // Example: replacing two characters with attributes A, B by "xyz" gives A, B, B.
        if (removed > 0) {
            for (size_t i = 0; i < ins.size(); ++i)
                ins[i] = d.attrs[p + std::min(i, static_cast<size_t>(removed) - 1)];
        } else if (!ins.empty() && oldLen > 0) {
            // When the insertion is at a line start and not at the end, the following character's
            // attributes are taken. Appending after a final break takes the attributes of that
            // break instead.
            const bool lineStart = pos == 0 || d.text[p - 1] == '\n' || d.text[p - 1] == '\r';
            std::fill(ins.begin(), ins.end(), d.attrs[lineStart && pos < oldLen ? p : p - 1]);
        }
        // Erasing `removed` slots and inserting ins.size() slots mirrors the text.replace below,
        // so the index stays the same length as the text.
        d.attrs.erase(d.attrs.begin() + pos, d.attrs.begin() + pos + removed);
        d.attrs.insert(d.attrs.begin() + pos, ins.begin(), ins.end());
    }
    d.text.replace(static_cast<size_t>(pos), static_cast<size_t>(removed), inserted);
    invalidateLines();
    // A no-op edit sends no change notice.
    if (removed > 0 || !inserted.empty())
        notifyChange(PaneChange{PaneChange::Edit, pos, removed, static_cast<int>(inserted.size())});
}

void TextPane::setSelText(std::string_view s)
{
    const int pos = selStart_;
    const int before = length();
    replaceRange(pos, selLength_, s, true);
    // Counts what was actually inserted, which may be fewer bytes than `s` when the limit cut it.
    const int inserted = length() - (before - selLength_);
    selStart_ = pos + inserted;
    selLength_ = 0;
    notifySelection();
}

void TextPane::clearSelection()
{
    if (selLength_ > 0)
        replaceRange(selStart_, selLength_, {}, false);
    selLength_ = 0;
    notifySelection();
}

template <class Change> void TextPane::restyle(int start, int count, Change change)
{
    RichText &d = doc_;
    if (d.attrs.empty())
        d.attrs.assign(d.text.size(), 0);
    // Maps each old slot to its new index, so each distinct combination in the range is changed
    // and interned once.
    int mapping[256];
    std::fill(std::begin(mapping), std::end(mapping), -1);
    for (int i = start; i < start + count; ++i) {
        uint8_t &slot = d.attrs[static_cast<size_t>(i)];
        if (mapping[slot] < 0) {
            CharAttributes a = d.table[slot];
            change(a);
            mapping[slot] = d.intern(a);
        }
        slot = static_cast<uint8_t>(mapping[slot]);
    }
    notifyChange(PaneChange{PaneChange::Attributes, start, 0, count});
}

void TextPane::colourRange(int start, int count, int32_t colour)
{
    start = std::clamp(start, 0, length());
    count = std::clamp(count, 0, length() - start);
    if (count == 0)
        return;
    // When all text is plain and the new colour leaves entry 0 unchanged, intern returns 0 and
    // there is nothing to colour. Otherwise restyle creates the index.
    if (doc_.attrs.empty()) {
        CharAttributes a = doc_.table[0];
        a.colour = colour;
        if (doc_.intern(a) == 0)
            return;
    }
    restyle(start, count, [colour](CharAttributes &a) { a.colour = colour; });
}

void TextPane::setLook(int start, int count, const CharAttributes &look)
{
    start = std::clamp(start, 0, length());
    count = std::clamp(count, 0, length() - start);
    if (count == 0)
        return;
    restyle(start, count, [&look](CharAttributes &a) {
        a.colour = look.colour;
        a.face = look.face.substr(0, kMaxFaceLength);
        a.bold = look.bold;
        a.italic = look.italic;
        a.underline = look.underline;
        a.strike = look.strike;
        a.size = look.size;
    });
}

void TextPane::setSelColour(int32_t colour)
{
    colourRange(selStart_, selLength_, colour);
}

void TextPane::setSelFaceName(std::string_view face)
{
    if (selLength_ == 0)
        return;
    // There is no clamping here, so the selection must already lie within the text.
    restyle(selStart_, selLength_, [face](CharAttributes &a) { a.face = std::string(face.substr(0, kMaxFaceLength)); });
}

void TextPane::setAttributes(std::vector<CharAttributes> table, std::vector<uint8_t> attrs)
{
    RichText &d = doc_;
    // The table must hold at least entry 0, and no more than a byte index can address.
    if (table.empty())
        table.push_back(CharAttributes{});
    if (table.size() > 256)
        table.resize(256);
    attrs.resize(d.text.size(), 0);
    // Entry 0 is always plain: a table that starts otherwise has that entry moved.
    uint8_t first = 0;
    // A non-plain entry 0 is copied to the end, dropping the last entry when the table is full,
    // and index 0 is remapped to that copy. Indices past the table, including ones to a dropped
    // entry, become plain 0.
    if (!(table[0] == CharAttributes{})) {
        if (table.size() == 256)
            table.pop_back();
        table.push_back(table[0]);
        table[0] = CharAttributes{};
        first = static_cast<uint8_t>(table.size() - 1);
    }
    for (uint8_t &a : attrs)
        if (a >= table.size())
            a = 0;
        else if (a == 0)
            a = first;
    d.table = std::move(table);
    d.attrs = std::move(attrs);
    notifyChange(PaneChange{PaneChange::Attributes, 0, 0, length()});
}

void TextPane::setDefFaceName(std::string_view face)
{
    defFace_ = std::string(face.substr(0, kMaxFaceLength));
    notifyChange(PaneChange{PaneChange::Attributes, 0, 0, length()});
}

void TextPane::clear()
{
    doc_ = RichText{};
    invalidateLines();
    selStart_ = 0;
    selLength_ = 0;
    modified_ = false;
    notifyChange(PaneChange{PaneChange::Reset, 0, 0, 0});
    notifySelection();
}

void TextPane::linesAdd(std::string_view s)
{
    const std::string &t = doc_.text;
    // After a final break, the line is appended followed by CR LF. Otherwise a CR LF first ends
    // the current last line, and the new line gets no trailing break. Example: "a" plus "b" gives
    // "a\r\nb".
    const bool lastLineEmpty = t.empty() || t.back() == '\n' || t.back() == '\r';
    std::string ins;
    ins.reserve(s.size() + 2);
    if (lastLineEmpty) {
        ins.append(s);
        ins.append("\r\n");
    } else {
        ins.append("\r\n");
        ins.append(s);
    }
    const int at = length();
    selStart_ = at;
    selLength_ = 0;
    setSelText(ins);
    // setSelText may cut the insertion at the text limit, and a shortened insertion is reported as
    // an error.
    if (static_cast<int64_t>(selStart_) != static_cast<int64_t>(at) + static_cast<int64_t>(ins.size()))
        throw StreamError(kLineInsertionError);
}

void TextPane::linesAddStrings(const TextPane &source)
{
    // Each exit path, the throwing one included, lowers the counter once.
    ++suppressSelection_;
    try {
        const RichText &src = source.document();
        const std::vector<int> &starts = source.lineStarts();
        int mapping[256];
        std::fill(std::begin(mapping), std::end(mapping), -1);
        const int n = source.lineCount();
        for (int i = 0; i < n; ++i) {
            const std::string line = source.line(i);
            const std::string &t = doc_.text;
            const bool lastLineEmpty = t.empty() || t.back() == '\n' || t.back() == '\r';
            const size_t at = t.size();
            linesAdd(line);
            if (src.attrs.empty())
                continue;
            // The line keeps its characters' attributes. A break added after it takes those of
            // the break that ends it in `source` (of its last character when none does); a break
            // added before it ends the line before and keeps that line's.
            RichText &d = doc_;
            if (d.attrs.empty())
                d.attrs.assign(d.text.size(), 0);
            auto mapped = [&](size_t k) {
                const uint8_t a = src.attrs[k];
                if (mapping[a] < 0)
                    mapping[a] = d.intern(src.table[a]);
                return static_cast<uint8_t>(mapping[a]);
            };
            const size_t from = static_cast<size_t>(starts[static_cast<size_t>(i)]);
            // The line begins after the two-byte break when linesAdd put one before it.
            const size_t lineAt = lastLineEmpty ? at : at + 2;
            for (size_t k = 0; k < line.size(); ++k)
                d.attrs[lineAt + k] = mapped(from + k);
            // This is the source offset of the break after the line. For a final line with no
            // break, it is the line's last character.
            const size_t breakFrom = from + line.size() < src.text.size() ? from + line.size() : from + line.size() - 1;
            // Only when the break follows the line do both of its CR LF bytes take that attribute.
            if (lastLineEmpty && breakFrom < src.text.size())
                d.attrs[at + line.size()] = d.attrs[at + line.size() + 1] = mapped(breakFrom);
        }
        if (!src.attrs.empty())
            notifyChange(PaneChange{PaneChange::Attributes, 0, 0, length()});
    } catch (...) {
        --suppressSelection_;
        throw;
    }
    --suppressSelection_;
}

void TextPane::linesAddStrings(const StringList &source)
{
    ++suppressSelection_;
    try {
        for (int i = 0; i < source.count(); ++i)
            linesAdd(source[i]);
    } catch (...) {
        --suppressSelection_;
        throw;
    }
    --suppressSelection_;
}

void TextPane::beginUpdate()
{
    ++updateDepth_;
}

void TextPane::endUpdate()
{
    // An unmatched endUpdate is ignored. Listeners run only when the outermost update ends.
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ == 0)
        for (auto &l : updateEndedListeners_)
            l();
}

void TextPane::replaceDocument(RichText doc, int selStart, int selLength)
{
    doc_ = std::move(doc);
    if (doc_.table.empty())
        doc_.table.push_back(CharAttributes{});
    // A non-empty index of the wrong length is cut or padded with plain 0 to match the text.
    if (!doc_.attrs.empty() && doc_.attrs.size() != doc_.text.size())
        doc_.attrs.resize(doc_.text.size(), 0);
    invalidateLines();
    selStart_ = std::clamp(selStart, 0, length());
    selLength_ = std::clamp(selLength, 0, length() - selStart_);
    notifyChange(PaneChange{PaneChange::Reset, 0, 0, 0});
    notifySelection();
}

void TextPane::applyUserEdit(int pos, int removed, std::string_view inserted)
{
    // User edits are clamped, ignore the text limit, and mark the pane modified.
    pos = std::clamp(pos, 0, length());
    removed = std::clamp(removed, 0, length() - pos);
    replaceRange(pos, removed, inserted, false);
    modified_ = true;
}

// ---------------------------------------------------------------- files

void TextPane::loadFromBytes(std::string_view bytes)
{
    RichText doc;
    try {
        std::optional<RichText> rtf;
        // RTF is tried only when the bytes look like it. When readRtf returns nothing, the bytes
        // are read as plain text.
        if (looksLikeRtf(bytes))
            rtf = readRtf(bytes);
        doc = rtf ? std::move(*rtf) : readPlainText(bytes);
    } catch (const std::bad_alloc &) {
        throw StreamError(kFailedToLoadStream);
    } catch (const std::length_error &) {
        throw StreamError(kFailedToLoadStream);
    }
    if (doc.text.size() > static_cast<size_t>(kLoadedTextLimit))
        throw StreamError(kFailedToLoadStream);
    replaceDocument(std::move(doc), 0, 0);
    // The text limit is raised only after a successful load.
    textLimit_ = kLoadedTextLimit;
}

void TextPane::loadFromFile(const std::string &path)
{
    // A file larger than the pane can hold is refused before it is read.
    const std::string bytes = readWholeFile(path, static_cast<size_t>(kLoadedTextLimit));
    loadFromBytes(bytes);
}

std::string TextPane::saveToBytes() const
{
    // An empty default face is written as "Times New Roman".
    return writeRtf(doc_, defFace_.empty() ? std::string_view("Times New Roman") : std::string_view(defFace_));
}

void TextPane::saveToFile(const std::string &path) const
{
    std::string bytes;
    try {
        // Running out of memory while building the bytes is reported as StreamError, and the file
        // is left untouched.
        bytes = saveToBytes();
    } catch (const std::bad_alloc &) {
        throw StreamError(kFailedToSaveStream);
    }
    replaceFileAtomically(path, bytes);
}

} // namespace rivavez
