#include "spell_check.h"

#include "cp1251.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

namespace rivavez {

// Space ( ) < > ? : " ; , . / + - * / ! » « „, TAB, then the first twenty again.
const std::string_view kStripSet = " ()<>?:\";,./+-*/!\xBB\xAB\x84\t ()<>?:\";,./+-*/!\xBB\xAB\x84";

namespace {

struct StripTable {
    bool member[256] = {};
    StripTable()
    {
        for (char c : kStripSet)
            member[static_cast<unsigned char>(c)] = true;
    }
};
const StripTable kStripTable;

} // namespace

std::string_view stripWord(std::string_view w)
{
    // Most words begin and end with a letter: nothing to walk then.
    if (w.empty() || (!kStripTable.member[static_cast<unsigned char>(w.front())] &&
                      !kStripTable.member[static_cast<unsigned char>(w.back())]))
        return w;
    // One walk through the set: after a deletion the new first character is compared only
    // with the characters that follow in the set.
    for (char c : kStripSet)
        if (!w.empty() && w.front() == c)
            w.remove_prefix(1);
    for (char c : kStripSet)
        if (!w.empty() && w.back() == c)
            w.remove_suffix(1);
    return w;
}

namespace {

inline bool isSeparator(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

inline bool isWord(char c)
{
    return cp1251::isWordChar(static_cast<unsigned char>(c));
}

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Calls f(start, end) for every run of characters between spaces and line breaks.
template <typename F>
void forEachToken(const std::string &t, F f)
{
    const size_t n = t.size();
    for (size_t i = 0; i < n;) {
        if (isSeparator(t[i])) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < n && !isSeparator(t[e]))
            ++e;
        f(i, e);
        i = e;
    }
}

constexpr uint64_t kHashBase = 0x100000001B3ull;

// The scans offer events to the host after about this many bytes (the host throttles).
constexpr size_t kBytesBetweenEvents = size_t{1} << 16;

uint64_t hashOf(std::string_view s)
{
    uint64_t h = 0;
    for (unsigned char c : s)
        h = h * kHashBase + c + 1;
    return h;
}

// The context forms " w" + c tried before the bare word, c in this order.
constexpr char kFormEndings[7] = {' ', '.', ',', ':', ';', '!', '?'};

int formOfEnding(char c)
{
    for (int k = 0; k < 7; ++k)
        if (kFormEndings[k] == c)
            return k;
    return -1;
}

// Every place of a repeated error word that the second stage may mark.
struct Places {
    std::vector<int> exact[7]; // every case-exact position of forms 1 to 7
    std::vector<int> whole;    // every case-blind whole-word position
};

struct ErrorWord {
    std::string text;         // lower-cased, stripped
    bool repeated = false;    // listed at least twice
    int first[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // first case-blind position of each form
    std::unique_ptr<Places> places; // repeated words only
    int segmentOffset = -1;         // where its first run of word characters starts
    int segmentLength = 0;          // and its length; 0 when it has no word character
    uint64_t segmentHash = 0;       // hashOf that run
    uint64_t hash = 0;              // hashOf(text)
};

struct Span {
    int start;
    int length;
};

} // namespace

void SpellCheckPass(EngineState &st, TextPane &result, const SpellCheckIo &io)
{
    const std::string &t = result.text();
    const size_t n = t.size();
    auto yield = [&] {
        if (io.processEvents)
            io.processEvents();
    };

    // Split and strip, collecting each distinct word once; then judge the distinct words.
    // A word's verdict is asked once: the dictionary cannot change while the pass runs.
    std::vector<std::string> distinct;
    // Open addressing over `distinct`: slot holds index + 1, 0 when free. Far smaller than a
    // node-based map when a book has a few hundred thousand distinct words.
    std::vector<uint32_t> table(1024, 0);
    std::vector<uint32_t> sequence; // one distinct-word index per non-empty word, in text order
    std::string lowered;
    auto indexOf = [&](std::string_view w) -> uint32_t {
        size_t mask = table.size() - 1;
        size_t slot = std::hash<std::string_view>{}(w) & mask;
        while (table[slot] != 0) {
            if (distinct[table[slot] - 1] == w)
                return table[slot] - 1;
            slot = (slot + 1) & mask;
        }
        distinct.emplace_back(w);
        table[slot] = static_cast<uint32_t>(distinct.size());
        if (distinct.size() * 2 > table.size()) {
            std::vector<uint32_t> bigger(table.size() * 2, 0);
            mask = bigger.size() - 1;
            for (uint32_t k = 0; k < distinct.size(); ++k) {
                size_t sl = std::hash<std::string_view>{}(distinct[k]) & mask;
                while (bigger[sl] != 0)
                    sl = (sl + 1) & mask;
                bigger[sl] = k + 1;
            }
            table.swap(bigger);
        }
        return static_cast<uint32_t>(distinct.size() - 1);
    };
    size_t split = 0;
    forEachToken(t, [&](size_t i, size_t e) {
        split += e - i + 1;
        if (split >= kBytesBetweenEvents) {
            split = 0;
            yield();
        }
        lowered.assign(t, i, e - i);
        cp1251::lowerInPlace(lowered);
        const std::string_view w = stripWord(lowered);
        if (w.empty())
            return;
        sequence.push_back(indexOf(w));
    });
    std::vector<uint32_t>().swap(table);
    yield();

    std::vector<char> accepted(distinct.size(), 0);
    if (io.lookupMany) {
        io.lookupMany(distinct, accepted);
    } else {
        for (size_t k = 0; k < distinct.size(); ++k) {
            const SpellVerdict v = io.lookup(distinct[k]);
            accepted[k] = v.accepted;
            if (v.readFile)
                yield();
        }
    }
    // Counted first: a text of many unknown words lists millions of entries, and a vector
    // grown by doubling would hold the old and the new array at once.
    size_t errorCount = 0;
    for (uint32_t k : sequence)
        errorCount += !accepted[k];
    std::vector<std::string> errors;
    errors.reserve(errorCount);
    // The distinct error words, in the order they are first listed, and which of them are
    // listed more than once: a distinct word of the split is one error word.
    std::vector<ErrorWord> words;
    std::vector<uint32_t> order; // the error word of each listed entry
    order.reserve(errorCount);
    {
        std::vector<int32_t> wordOf(distinct.size(), -1);
        for (uint32_t k : sequence) {
            if (accepted[k])
                continue;
            if (wordOf[k] < 0) {
                wordOf[k] = static_cast<int32_t>(words.size());
                words.emplace_back();
                words.back().text = std::move(distinct[k]);
            } else {
                words[static_cast<size_t>(wordOf[k])].repeated = true;
            }
            order.push_back(static_cast<uint32_t>(wordOf[k]));
            errors.push_back(words[static_cast<size_t>(wordOf[k])].text);
        }
    }
    // Give the memory back before the index is built.
    std::vector<std::string>().swap(distinct);
    std::vector<uint32_t>().swap(sequence);
    std::vector<char>().swap(accepted);

    if (io.listErrors)
        io.listErrors(errors);
    std::vector<std::string>().swap(errors);
    if (words.empty()) {
        st.wordFound = false;
        return;
    }
    yield();

    // Index of the error words: every marking call becomes a look-up instead of a scan.
    // All words are found by the hash of their whole text, taken from prefix hashes of the
    // lower-cased token, so a place costs one look-up however many words look alike.
    // Forms " w" + c: a token after a space whose lower-cased prefix is w, followed by c.
    // Bare words are anchored at their first run of word characters: the text's runs are
    // looked up by the hash of their own text, giving the (offset of the run in w, length of
    // w) shapes of the words that begin with that run; each shape is one more look-up.
    struct Shape {
        uint64_t segmentHash;
        int offset;
        int length;
        bool operator<(const Shape &o) const
        {
            return std::tie(segmentHash, offset, length) < std::tie(o.segmentHash, o.offset, o.length);
        }
        bool operator==(const Shape &o) const
        {
            return segmentHash == o.segmentHash && offset == o.offset && length == o.length;
        }
    };
    std::vector<Shape> shapes;
    std::vector<int> noWordLengths; // lengths of the words without a letter or digit
    for (ErrorWord &w : words) {
        if (w.repeated)
            w.places = std::make_unique<Places>();
        const std::string &s = w.text;
        w.hash = hashOf(s);
        size_t a = 0;
        while (a < s.size() && !isWord(s[a]))
            ++a;
        if (a == s.size()) {
            noWordLengths.push_back(static_cast<int>(s.size()));
            continue;
        }
        size_t b = a;
        while (b < s.size() && isWord(s[b]))
            ++b;
        w.segmentOffset = static_cast<int>(a);
        w.segmentLength = static_cast<int>(b - a);
        w.segmentHash = hashOf(std::string_view(s).substr(a, b - a));
        shapes.push_back(Shape{w.segmentHash, w.segmentOffset, static_cast<int>(s.size())});
    }
    std::sort(shapes.begin(), shapes.end());
    shapes.erase(std::unique(shapes.begin(), shapes.end()), shapes.end());
    // A shape stays live while one of its words can still record a place: a repeated word
    // always can, any other word until its first place is found. Dead shapes are skipped
    // through `nextLive` (with path halving), so places crowded with words that were found
    // already cost nothing. `lengthsEnd` is where the shapes of the same segment hash and
    // offset end: they are sorted by length, so once one is too long the rest are too.
    std::vector<uint32_t> liveWords(shapes.size(), 0);
    std::vector<uint32_t> shapeOfWord(words.size(), 0);
    for (size_t k = 0; k < words.size(); ++k) {
        const ErrorWord &w = words[k];
        if (w.segmentLength == 0)
            continue;
        const Shape key{w.segmentHash, w.segmentOffset, static_cast<int>(w.text.size())};
        shapeOfWord[k] = static_cast<uint32_t>(std::lower_bound(shapes.begin(), shapes.end(), key) - shapes.begin());
        ++liveWords[shapeOfWord[k]];
    }
    std::vector<uint32_t> nextLive(shapes.size() + 1);
    for (size_t k = 0; k <= shapes.size(); ++k)
        nextLive[k] = static_cast<uint32_t>(k);
    std::vector<uint32_t> lengthsEnd(shapes.size());
    for (size_t k = shapes.size(); k-- > 0;) {
        const bool sameGroup = k + 1 < shapes.size() && shapes[k + 1].segmentHash == shapes[k].segmentHash &&
                               shapes[k + 1].offset == shapes[k].offset;
        lengthsEnd[k] = sameGroup ? lengthsEnd[k + 1] : static_cast<uint32_t>(k + 1);
    }
    auto liveFrom = [&](size_t k) -> size_t {
        while (nextLive[k] != k) {
            nextLive[k] = nextLive[nextLive[k]];
            k = nextLive[k];
        }
        return k;
    };
    std::sort(noWordLengths.begin(), noWordLengths.end());
    noWordLengths.erase(std::unique(noWordLengths.begin(), noWordLengths.end()), noWordLengths.end());
    yield();

    // Open addressing, slot = index + 1 (0 free): the words by their hash, and the first
    // shape of each segment hash (the shapes of one segment hash are consecutive).
    auto tableFor = [](size_t count) {
        size_t cap = 16;
        while (cap < count * 2)
            cap <<= 1;
        return std::vector<uint32_t>(cap, 0);
    };
    std::vector<uint32_t> wordTable = tableFor(words.size());
    const size_t wordMask = wordTable.size() - 1;
    for (size_t k = 0; k < words.size(); ++k) {
        size_t slot = words[k].hash & wordMask;
        while (wordTable[slot] != 0)
            slot = (slot + 1) & wordMask;
        wordTable[slot] = static_cast<uint32_t>(k + 1);
    }
    std::vector<uint32_t> shapeTable = tableFor(shapes.size());
    const size_t shapeMask = shapeTable.size() - 1;
    for (size_t k = 0; k < shapes.size(); ++k) {
        if (k > 0 && shapes[k - 1].segmentHash == shapes[k].segmentHash)
            continue;
        size_t slot = shapes[k].segmentHash & shapeMask;
        while (shapeTable[slot] != 0)
            slot = (slot + 1) & shapeMask;
        shapeTable[slot] = static_cast<uint32_t>(k + 1);
    }
    // Calls f(word) for every error word whose text hashes to h.
    auto forWordsWithHash = [&](uint64_t h, auto f) {
        for (size_t slot = h & wordMask; wordTable[slot] != 0; slot = (slot + 1) & wordMask) {
            ErrorWord &w = words[wordTable[slot] - 1];
            if (w.hash == h)
                f(&w);
        }
    };
    // The index of the first shape whose segment hashes to h, or shapes.size().
    auto firstShape = [&](uint64_t h) -> size_t {
        for (size_t slot = h & shapeMask; shapeTable[slot] != 0; slot = (slot + 1) & shapeMask)
            if (shapes[shapeTable[slot] - 1].segmentHash == h)
                return shapeTable[slot] - 1;
        return shapes.size();
    };

    auto recordForm = [&](ErrorWord *w, int form, int pos, size_t tokenStart) {
        if (w->first[form] < 0)
            w->first[form] = pos;
        if (w->repeated && std::memcmp(t.data() + tokenStart, w->text.data(), w->text.size()) == 0)
            w->places->exact[form].push_back(pos);
    };
    // Only the first place in each stretch of m characters can be reached by the marking
    // loop, so later places in the same stretch need neither a comparison nor a record.
    auto wholeNeeded = [](const ErrorWord *w, size_t pos) {
        if (w->first[7] < 0)
            return true;
        if (!w->repeated)
            return false;
        const size_t m = w->text.size();
        return pos / m > static_cast<size_t>(w->places->whole.back()) / m;
    };
    auto recordWhole = [&](ErrorWord *w, int pos) {
        if (w->first[7] < 0) {
            w->first[7] = pos;
            const size_t k = static_cast<size_t>(w - words.data());
            if (!w->repeated && w->segmentLength > 0 && --liveWords[shapeOfWord[k]] == 0)
                nextLive[shapeOfWord[k]] = shapeOfWord[k] + 1;
        }
        if (w->repeated)
            w->places->whole.push_back(pos);
    };

    std::vector<uint64_t> prefix{0}; // hash of the first k lower-cased characters of the token
    std::vector<uint64_t> power{1};  // kHashBase^k
    size_t scanned = 0;
    forEachToken(t, [&](size_t i, size_t e) {
        const size_t len = e - i;
        lowered.assign(t, i, len);
        cp1251::lowerInPlace(lowered);
        prefix.resize(len + 1);
        for (size_t k = 0; k < len; ++k)
            prefix[k + 1] = prefix[k] * kHashBase + static_cast<unsigned char>(lowered[k]) + 1;
        while (power.size() <= len)
            power.push_back(power.back() * kHashBase);
        auto hashAt = [&](size_t p, size_t m) { return prefix[p + m] - prefix[p] * power[m]; };

        if (i > 0 && t[i - 1] == ' ') {
            for (size_t k = 1; k <= len; ++k) {
                int form = -1;
                if (k == len)
                    form = (e < n && t[e] == ' ') ? 0 : -1;
                else if (lowered[k] != ' ')
                    form = formOfEnding(lowered[k]);
                if (form < 0)
                    continue;
                forWordsWithHash(prefix[k], [&](ErrorWord *w) {
                    if (w->text.size() == k && std::memcmp(w->text.data(), lowered.data(), k) == 0)
                        recordForm(w, form, static_cast<int>(i - 1), i);
                });
            }
        }

        for (size_t a = 0; a < len;) {
            if (!isWord(lowered[a])) {
                // A stretch without word characters holds the places of the words that have none.
                size_t b = a;
                while (b < len && !isWord(lowered[b]))
                    ++b;
                for (size_t p = a; p < b && !noWordLengths.empty(); ++p)
                    for (int m : noWordLengths) {
                        if (p + m > b)
                            break;
                        forWordsWithHash(hashAt(p, m), [&](ErrorWord *w) {
                            if (w->segmentLength == 0 && w->text.size() == static_cast<size_t>(m) &&
                                wholeNeeded(w, i + p) && std::memcmp(w->text.data(), lowered.data() + p, m) == 0)
                                recordWhole(w, static_cast<int>(i + p));
                        });
                    }
                a = b;
                continue;
            }
            size_t b = a;
            while (b < len && isWord(lowered[b]))
                ++b;
            const uint64_t segmentHash = hashAt(a, b - a);
            for (size_t k = liveFrom(firstShape(segmentHash)); k < shapes.size() && shapes[k].segmentHash == segmentHash;
                 k = liveFrom(k + 1)) {
                const size_t off = static_cast<size_t>(shapes[k].offset);
                const size_t m = static_cast<size_t>(shapes[k].length);
                if (off > a)
                    break; // the shapes of a segment are sorted by offset
                const size_t p = a - off;
                if (p + m > len) {
                    k = lengthsEnd[k] - 1; // the longer shapes of this offset do not fit either
                    continue;
                }
                forWordsWithHash(hashAt(p, m), [&](ErrorWord *w) {
                    if (w->segmentOffset != static_cast<int>(off) || w->segmentLength != static_cast<int>(b - a) ||
                        w->text.size() != m || !wholeNeeded(w, i + p) ||
                        std::memcmp(w->text.data(), lowered.data() + p, m) != 0)
                        return;
                    const size_t up = i + p;
                    if (isWord(w->text.front()) && up > 0 && isWord(t[up - 1]))
                        return;
                    if (isWord(w->text.back()) && up + m < n && isWord(t[up + m]))
                        return;
                    recordWhole(w, static_cast<int>(up));
                });
            }
            a = b;
        }
        scanned += len + 1;
        if (scanned >= kBytesBetweenEvents) {
            scanned = 0;
            yield();
        }
    });

    std::vector<Span> spans;
    Span selection{result.selStart(), result.selLength()};

    // Stage one: the first place of the first form found, once per listed entry.
    for (uint32_t k : order) {
        const ErrorWord *w = &words[k];
        const int m = static_cast<int>(w->text.size());
        selection = Span{static_cast<int>(n), 0}; // a form not found leaves the caret at the end
        for (int form = 0; form < 8; ++form) {
            const int p = w->first[form];
            if (p < 0)
                continue;
            selection = Span{p, form < 7 ? m + 2 : m};
            spans.push_back(selection);
            break;
        }
        yield();
    }

    // Stage two: all places of the repeated words, in the sorted order of the list.
    std::vector<ErrorWord *> repeated;
    for (ErrorWord &w : words)
        if (w.repeated)
            repeated.push_back(&w);
    std::sort(repeated.begin(), repeated.end(),
              [](const ErrorWord *a, const ErrorWord *b) { return cp1251::compareNoCase(a->text, b->text) < 0; });
    for (ErrorWord *w : repeated) {
        const int m = static_cast<int>(w->text.size());
        bool found = false;
        for (int form = 0; form < 7 && !found; ++form) {
            if (w->places->exact[form].empty())
                continue;
            const std::vector<int> reached = reachedByMarkingLoop(w->places->exact[form], m + 2);
            for (int p : reached)
                spans.push_back(Span{p, m + 2});
            selection = Span{reached.back(), m + 2};
            found = true;
        }
        if (!found) {
            const std::vector<int> reached = reachedByMarkingLoop(w->places->whole, m);
            for (int p : reached)
                spans.push_back(Span{p, m});
            if (!reached.empty())
                selection = Span{reached.back(), m};
        }
        yield();
    }

    for (const Span &s : spans)
        result.colourRange(s.start, s.length, kRed);
    result.select(selection.start, selection.length);
    st.wordFound = false;
}

} // namespace rivavez
