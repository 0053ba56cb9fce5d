/*
 * Sorts the words a spell check reported into classes, turns them into ranked rows with fix
 * candidates, and rewrites their occurrences in a pane's text. classify splits each word into
 * prefix, core and suffix and runs its tests in a fixed order, filling fixes and a yo form.
 * buildRows counts duplicates, classifies each distinct word once and sorts the rows; candidates
 * and suggestFor merge those fixes with dictionary suggestions. findOccurrences or
 * findAllOccurrences locate stripped tokens, planReplace turns them into edits that keep the
 * original's case and attributes but drop the red colour, and appliedDocument or applyPlan build
 * the new document, while followEdits moves other occurrence lists past the edits. The plan steps
 * expect occurrences and edits in ascending text order without overlaps.
 */
#include "triage.h"

#include "cp1251.h"
#include "spell_check.h"

#include <algorithm>
#include <unordered_map>

namespace rivavez::triage {

namespace {

// Indexed by the integer value of WordClass in className and classFromName, so the order here must
// follow the enum's order.
constexpr std::string_view kClassNames[kClassCount] = {"typo", "mixed", "joined", "latin", "number", "compound", "marks"};

// Bytes above 0x7F are compared and used as indices only after this conversion, so cp1251 codes
// keep their unsigned values.
inline unsigned char u8(char c)
{
    return static_cast<unsigned char>(c);
}
// Folds case through cp1251::toLower first, so upper-case ASCII letters count as Latin too.
inline bool isLatin(char c)
{
    const unsigned char b = u8(cp1251::toLower(u8(c)));
    return b >= 'a' && b <= 'z';
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
// Anything cp1251::isWordChar accepts that is neither an ASCII letter nor a digit counts as
// Cyrillic here.
inline bool isCyrillic(char c)
{
    return cp1251::isWordChar(u8(c)) && !isLatin(c) && !isDigit(c);
}
inline bool isLetter(char c)
{
    return cp1251::isWordChar(u8(c)) && !isDigit(c);
}
// Letters stay together across an apostrophe (д'Артаньян) and a hyphen belongs to compounds:
// neither joins two words.
inline bool isWordPart(char c)
{
    return cp1251::isWordChar(u8(c)) || c == '\'' || c == '\x92' || c == '-';
}

// The two letters the yo rules swap; knownYoSpelling compares core bytes with them unfolded, while
// equalButYo and collate fold case first.
constexpr char kYo = '\xB8', kYe = '\xE5';

// Latin letters and the Cyrillic letters they pass for, the likeliest first.
struct LookAlike {
    char latin;
    const char *cyrillic;
};
constexpr LookAlike kLookAlikes[] = {
    {'a', "\xE0"},     {'b', "\xE2\xFC"}, {'c', "\xF1"}, {'e', "\xE5"}, {'h', "\xED"}, {'k', "\xEA"},
    {'m', "\xEC"},     {'n', "\xED\xEF"}, {'o', "\xEE"}, {'p', "\xF0"}, {'r', "\xE3"}, {'t', "\xF2"},
    {'u', "\xE8"},     {'x', "\xF5"},     {'y', "\xF3"},
};

// Linear search over kLookAlikes; null when the letter has no entry, which makes cyrillicSpellings
// give up.
const char *cyrillicFor(char latin)
{
    for (const LookAlike &l : kLookAlikes)
        if (l.latin == latin)
            return l.cyrillic;
    return nullptr;
}

// Matches only the leading alternative of each entry, and the first match wins, so a byte that
// leads two entries maps to the earlier Latin letter; 0 when none matches.
char latinFor(char cyrillic)
{
    for (const LookAlike &l : kLookAlikes)
        if (l.cyrillic[0] == cyrillic)
            return l.latin;
    return 0;
}

// True only when a single run of letters holds both scripts; any non-letter ends the run and
// resets both flags, so the two scripts on either side of a mark do not count.
bool hasMixedRun(std::string_view w)
{
    bool latin = false, cyrillic = false;
    for (char c : w) {
        if (!isLetter(c)) {
            latin = cyrillic = false;
            continue;
        }
        (isLatin(c) ? latin : cyrillic) = true;
        if (latin && cyrillic)
            return true;
    }
    return false;
}

// The all-Cyrillic spellings of a mixed core: a known one first, else the likeliest.
std::vector<std::string> cyrillicSpellings(std::string_view core, const KnownFn &known)
{
    // Starts from one empty form and extends every partial form with every alternative; the cap of
    // 32 drops later combinations, so forms.front() is always the one built from each letter's
    // first alternative.
    std::vector<std::string> forms{std::string()};
    for (char c : core) {
        const char *alts = isLatin(c) ? cyrillicFor(c) : nullptr;
        // A Latin letter with no look-alike means there is no all-Cyrillic spelling at all.
        if (isLatin(c) && !alts)
            return {};
        // Non-Latin characters are kept as they stand, as a one-character choice.
        const std::string_view choices = alts ? std::string_view(alts) : std::string_view(&c, 1);
        std::vector<std::string> next;
        for (const std::string &f : forms)
            for (char a : choices)
                if (next.size() < 32)
                    next.push_back(f + a);
        forms.swap(next);
    }
    // The first known form wins; when none is known, the front form, made of the likeliest
    // look-alikes, is returned.
    for (const std::string &f : forms)
        if (known(f))
            return {f};
    return {forms.front()};
}

std::string latinSpelling(std::string_view core)
{
    // Swaps each Cyrillic letter for its Latin look-alike and copies everything else; one Cyrillic
    // letter without a look-alike empties the result.
    std::string out;
    for (char c : core) {
        if (isCyrillic(c)) {
            const char l = latinFor(c);
            if (!l)
                return {};
            out += l;
        } else {
            out += c;
        }
    }
    return out;
}

// Before: the mark belongs to the word after it; After: to the word before it; Blank: a deliberate
// blank; Both: stands apart from both words.
enum class Joiner { Before, After, Both, Blank };

Joiner joinerKind(char c)
{
    switch (c) {
    case '(': case '[': case '{': case '"': case '\xAB': case '\x84': case '\x93': case '\x91':
        return Joiner::Before;
    case ')': case ']': case '}': case '.': case ',': case ';': case ':': case '!': case '?': case '\xBB': case '\x94':
        return Joiner::After;
    case '\t': case '\xA0':
        return Joiner::Blank;
    default:
        return Joiner::Both;
    }
}

// Both views point into the core passed to splitAtJoiners, which must outlive the pieces.
struct Piece {
    std::string_view text;
    std::string_view joiner; // the marks after it (empty for the last piece)
};

// Alternates a run of word parts with the run of marks after it; for example "cat,dog" gives
// {"cat", ","} and {"dog", ""}. A core starting with a mark yields a first piece with empty text.
std::vector<Piece> splitAtJoiners(std::string_view core)
{
    std::vector<Piece> pieces;
    size_t i = 0;
    while (i < core.size()) {
        size_t e = i;
        while (e < core.size() && isWordPart(core[e]))
            ++e;
        size_t j = e;
        while (j < core.size() && !isWordPart(core[j]))
            ++j;
        pieces.push_back(Piece{core.substr(i, e - i), core.substr(e, j - e)});
        i = j;
    }
    return pieces;
}

// Spell-check form of a piece: lower-cased and stripped as the check would list it.
bool pieceKnown(std::string_view piece, const KnownFn &known)
{
    // An empty result after stripping counts as unknown, so a piece made only of strippable marks
    // never passes.
    const std::string lowered = cp1251::lower(piece);
    const std::string_view w = stripWord(lowered);
    return !w.empty() && known(w);
}

// Joined or marks when every piece between the marks is a known word; fills the fix.
std::optional<WordClass> classifyPieces(std::string_view core, const KnownFn &known, std::string &fix)
{
    // Fewer than two pieces means nothing joined the core, and an empty or unknown piece rejects
    // the whole split.
    const std::vector<Piece> pieces = splitAtJoiners(core);
    if (pieces.size() < 2)
        return std::nullopt;
    bool blanksOnly = true;
    for (const Piece &p : pieces) {
        if (p.text.empty() || !pieceKnown(p.text, known))
            return std::nullopt;
        for (char c : p.joiner)
            blanksOnly = blanksOnly && joinerKind(c) == Joiner::Blank;
    }
    // A no-break space or a TAB between known words is the writer's choice: nothing to fix.
    if (blanksOnly)
        return WordClass::Marks;
    // Only the first mark of each joiner decides the spacing: "cat,dog" becomes "cat, dog",
    // "cat(dog" becomes "cat (dog", and other marks get a space on both sides. The fix is appended
    // to, so callers pass an empty string.
    for (const Piece &p : pieces) {
        fix += p.text;
        if (p.joiner.empty())
            continue;
        switch (joinerKind(p.joiner.front())) {
        case Joiner::Before: fix += ' '; fix += p.joiner; break;
        case Joiner::After: fix += p.joiner; fix += ' '; break;
        default: fix += ' '; fix += p.joiner; fix += ' '; break;
        }
    }
    return WordClass::Joined;
}

// Needs at least one hyphen and a known, non-empty part between every pair of hyphens; "ab-" and
// "a--b" fail on the empty part. Parts are checked as written, not lower-cased.
bool compoundOfKnownParts(std::string_view core, const KnownFn &known)
{
    if (core.find('-') == std::string_view::npos)
        return false;
    size_t i = 0;
    for (;;) {
        const size_t e = std::min(core.find('-', i), core.size());
        if (e == i || !known(core.substr(i, e - i)))
            return false;
        if (e == core.size())
            return true;
        i = e + 1;
    }
}

// With kYo already present, every kYo is turned into kYe and the result is kept only when known.
// Otherwise single substitutions are tried: one kYe at a time, up to the first six, with each
// tried byte restored before the next.
std::string knownYoSpelling(std::string_view core, const KnownFn &known)
{
    if (core.find(kYo) != std::string_view::npos) {
        std::string plain(core);
        std::replace(plain.begin(), plain.end(), kYo, kYe);
        return known(plain) ? plain : std::string();
    }
    std::string variant(core);
    int tried = 0;
    for (size_t i = 0; i < variant.size() && tried < 6; ++i) {
        if (variant[i] != kYe)
            continue;
        ++tried;
        variant[i] = kYo;
        if (known(variant))
            return variant;
        variant[i] = kYe;
    }
    return {};
}

// Equal only at the same length, comparing bytes after folding case and treating kYo as kYe.
bool equalButYo(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = u8(cp1251::toLower(u8(a[i]))), y = u8(cp1251::toLower(u8(b[i])));
        x = x == kYo ? kYe : x;
        y = y == kYo ? kYe : y;
        if (x != y)
            return false;
    }
    return true;
}

// Collation key of one byte: ё sorts right after е, everything else by its folded byte.
inline int collate(char c)
{
    const unsigned char b = cp1251::toLower(u8(c));
    return b == u8(kYo) ? 2 * 0xE5 + 1 : 2 * b;
}

} // namespace

// c must be one of the kClassCount classes, since the value indexes kClassNames directly.
std::string_view className(WordClass c)
{
    return kClassNames[static_cast<int>(c)];
}

// Exact, case-sensitive match against the class names; nullopt for any other name.
std::optional<WordClass> classFromName(std::string_view name)
{
    for (int i = 0; i < kClassCount; ++i)
        if (kClassNames[i] == name)
            return static_cast<WordClass>(i);
    return std::nullopt;
}

bool shownByDefault(WordClass c)
{
    return c == WordClass::Typo || c == WordClass::Mixed || c == WordClass::Joined;
}

// Trims non-word characters from both ends into prefix and suffix; the tests then run in order (no
// core, digits, mixed scripts, known once trimmed, joined pieces, compound, Latin, typo), and the
// first that holds decides.
Classified classify(std::string_view word, const KnownFn &known)
{
    Classified r;
    size_t a = 0, b = word.size();
    while (a < b && !cp1251::isWordChar(u8(word[a])))
        ++a;
    while (b > a && !cp1251::isWordChar(u8(word[b - 1])))
        --b;
    r.prefix = std::string(word.substr(0, a));
    r.core = std::string(word.substr(a, b - a));
    r.suffix = std::string(word.substr(b));
    // Puts the trimmed marks back, so each fix replaces the whole token as the check reported it.
    auto wrap = [&](std::string_view core) { return r.prefix + std::string(core) + r.suffix; };

    if (r.core.empty()) {
        r.cls = WordClass::Marks;
        return r;
    }
    // Digits are tested before mixed scripts, so a core such as "a1" is a Number and gets no
    // fixes.
    if (std::any_of(r.core.begin(), r.core.end(), isDigit)) {
        r.cls = WordClass::Number;
        return r;
    }
    // The Cyrillic spelling goes first, so suggestFor and the candidate order favour it over the
    // Latin one.
    if (hasMixedRun(r.core)) {
        r.cls = WordClass::Mixed;
        for (const std::string &f : cyrillicSpellings(r.core, known))
            r.fixes.push_back(wrap(f));
        const std::string latin = latinSpelling(r.core);
        if (!latin.empty())
            r.fixes.push_back(wrap(latin));
        return r;
    }
    // Something was trimmed and the bare core is known, so only the surrounding marks made the
    // word an error.
    if ((a > 0 || b < word.size()) && known(r.core)) {
        r.cls = WordClass::Marks;
        return r;
    }
    // Filled before the remaining tests and kept whatever class follows, so Joined, Compound,
    // Latin and Typo rows can all offer a yo form.
    r.yoForm = knownYoSpelling(r.core, known);
    if (!r.yoForm.empty())
        r.yoForm = wrap(r.yoForm);
    std::string joinedFix;
    if (std::optional<WordClass> c = classifyPieces(r.core, known, joinedFix)) {
        r.cls = *c;
        // A Marks result from classifyPieces leaves the fix empty, so no fix is added for it.
        if (!joinedFix.empty())
            r.fixes.push_back(wrap(joinedFix));
        return r;
    }
    if (compoundOfKnownParts(r.core, known))
        r.cls = WordClass::Compound;
    else if (std::any_of(r.core.begin(), r.core.end(), isLatin))
        r.cls = WordClass::Latin;
    else
        r.cls = WordClass::Typo;
    return r;
}

// Higher counts first, then collation byte by byte, then the shorter word when one is a prefix of
// the other; the raw byte comparison last gives a strict order to words that collate alike, such
// as "Cat" and "cat".
bool rowBefore(const Row &a, const Row &b)
{
    if (a.count != b.count)
        return a.count > b.count;
    const size_t n = std::min(a.word.size(), b.word.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = collate(a.word[i]), y = collate(b.word[i]);
        if (x != y)
            return x < y;
    }
    if (a.word.size() != b.word.size())
        return a.word.size() < b.word.size();
    return a.word < b.word;
}

std::vector<Row> buildRows(const std::vector<std::string> &errors, const KnownFn &known)
{
    // Keys are views into the strings of errors, which stay alive for the whole call; rows keep
    // first-seen order until the sort, and duplicates are counted case-sensitively.
    std::unordered_map<std::string_view, size_t> index;
    std::vector<Row> rows;
    for (const std::string &e : errors) {
        auto [it, added] = index.emplace(e, rows.size());
        if (added) {
            rows.emplace_back();
            rows.back().word = e;
        }
        ++rows[it->second].count;
    }
    // Each distinct word is classified once, however often it was reported.
    for (Row &r : rows)
        r.info = classify(r.word, known);
    std::sort(rows.begin(), rows.end(), rowBefore);
    return rows;
}

std::vector<std::string> candidates(const Row &row, bool yoFirst, size_t max)
{
    std::vector<std::string> out;
    // Skips empty strings, the word itself and anything already listed, so a candidate appears
    // once at its first place.
    auto add = [&](const std::string &s) {
        if (!s.empty() && s != row.word && std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(s);
    };
    if (yoFirst)
        add(row.info.yoForm);
    for (const std::string &f : row.info.fixes)
        add(f);
    if (!yoFirst)
        add(row.info.yoForm);
    for (const std::string &s : row.suggestions)
        add(s);
    // Moves candidates that differ from the word only in case or yo to the front; the stable
    // partition keeps the order within each group.
    if (yoFirst)
        std::stable_partition(out.begin(), out.end(), [&](const std::string &s) { return equalButYo(s, row.word); });
    if (out.size() > max)
        out.resize(max);
    return out;
}

std::vector<std::string> suggestFor(const Classified &info, const SuggestFn &suggest, size_t max)
{
    // Only Typo, Latin and Compound words, and Mixed words with a fix, are sent to the suggester;
    // an empty suggester or a max of 0 gives nothing.
    if (!suggest || max == 0)
        return {};
    std::string base;
    switch (info.cls) {
    case WordClass::Typo:
    case WordClass::Latin:
    case WordClass::Compound:
        base = info.core;
        break;
    case WordClass::Mixed:
        if (info.fixes.empty())
            return {};
        // Each look-alike swap is one byte for one byte, so the first fix has the core's length
        // and this cut recovers its core without the marks.
        base = info.fixes.front().substr(info.prefix.size(), info.core.size());
        break;
    default:
        return {};
    }
    std::vector<std::string> out = suggest(base, max);
    for (std::string &s : out)
        s = info.prefix + s + info.suffix;
    return out;
}

// ---------------------------------------------------------------- occurrences and replacing

std::vector<Occurrence> findOccurrences(const std::string &text, std::string_view word)
{
    // Tokens are split only at space, CR and LF, and each is matched after stripWord; the results
    // point at the stripped core, not at the whole token.
    std::vector<Occurrence> out;
    const size_t n = text.size(), m = word.size();
    if (m == 0)
        return out;
    // Built once on first use: byte lookup tables for the separators and for kStripSet.
    static const struct Tables {
        bool separator[256] = {};
        bool strip[256] = {};
        Tables()
        {
            for (unsigned char c : {' ', '\r', '\n'})
                separator[c] = true;
            for (char c : kStripSet)
                strip[u8(c)] = true;
        }
    } tables;
    // A token whose first character outside the strip set is not the word's first letter
    // cannot strip to the word: most tokens are passed over on that test alone.
    const bool firstLetterTest = !tables.strip[u8(word[0])];
    const unsigned char first = u8(word[0]);
    const char *t = text.data();
    for (size_t i = 0; i < n;) {
        if (tables.separator[u8(t[i])]) {
            ++i;
            continue;
        }
        size_t e = i + 1;
        while (e < n && !tables.separator[u8(t[e])])
            ++e;
        if (e - i >= m && firstLetterTest) {
            size_t a = i;
            while (a < e && tables.strip[u8(t[a])])
                ++a;
            // A token made only of strippable bytes, or starting with another letter, is passed
            // over without calling stripWord.
            if (a == e || cp1251::toLower(u8(t[a])) != first) {
                i = e;
                continue;
            }
        }
        // Tokens shorter than the word can never strip to it and are skipped.
        if (e - i >= m) {
            // The strip set holds no letters, so stripping the text as written finds the same
            // ends as stripping it lower-cased.
            const std::string_view core = stripWord(std::string_view(t + i, e - i));
            if (core.size() == m && cp1251::equalNoCase(core, word))
                out.push_back(Occurrence{static_cast<int>(core.data() - t), static_cast<int>(m)});
        }
        i = e;
    }
    return out;
}

// One pass over the text for many words. Lookup is by the lower-cased core, so only lower-case
// words match; a duplicate word keeps the first index and its own list stays empty.
std::vector<std::vector<Occurrence>> findAllOccurrences(const std::string &text, const std::vector<std::string> &words)
{
    std::vector<std::vector<Occurrence>> out(words.size());
    std::unordered_map<std::string_view, size_t> index;
    size_t longest = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        index.emplace(words[i], i);
        longest = std::max(longest, words[i].size());
    }
    const size_t n = text.size();
    const char *t = text.data();
    std::string lowered;
    for (size_t i = 0; i < n;) {
        if (t[i] == ' ' || t[i] == '\r' || t[i] == '\n') {
            ++i;
            continue;
        }
        size_t e = i + 1;
        while (e < n && t[e] != ' ' && t[e] != '\r' && t[e] != '\n')
            ++e;
        const std::string_view core = stripWord(std::string_view(t + i, e - i));
        // Cores longer than the longest word cannot match, so the lowering and lookup are skipped
        // for them.
        if (!core.empty() && core.size() <= longest) {
            // The buffer is reused across tokens, so lowering does not allocate per token.
            lowered.assign(core);
            cp1251::lowerInPlace(lowered);
            const auto it = index.find(lowered);
            if (it != index.end())
                out[it->second].push_back(Occurrence{static_cast<int>(core.data() - t), static_cast<int>(core.size())});
        }
        i = e;
    }
    return out;
}

// Edits must be sorted by position and disjoint, as partition_point needs. An occurrence that
// overlaps an edit is dropped; the others move by what the edits before them added.
void followEdits(std::vector<std::vector<Occurrence>> &lists, const ReplacePlan &plan)
{
    const std::vector<Edit> &edits = plan.edits;
    if (edits.empty())
        return;
    // shift[k]: what edits 0 .. k-1 added, so each occurrence needs one search, not a walk.
    std::vector<long> shift(edits.size() + 1, 0);
    // Example: edits at 10 (remove 3, insert 5) and 30 (remove 4, insert 2) give shift [0, 2, 0];
    // an occurrence at 20 of length 3 gets k = 1 and moves to 22, while one at 31 overlaps the
    // second edit and is dropped.
    for (size_t k = 0; k < edits.size(); ++k)
        shift[k + 1] = shift[k] + static_cast<long>(edits[k].inserted.size()) - edits[k].removed;
    for (std::vector<Occurrence> &occurrences : lists) {
        size_t kept = 0;
        for (const Occurrence &o : occurrences) {
            // The first edit that does not end at or before the occurrence.
            const size_t k = static_cast<size_t>(
                std::partition_point(edits.begin(), edits.end(), [&](const Edit &e) { return e.pos + e.removed <= o.start; }) -
                edits.begin());
            if (k < edits.size() && edits[k].pos < o.start + o.length)
                continue; // replaced
            occurrences[kept++] = Occurrence{static_cast<int>(o.start + shift[k]), o.length};
        }
        occurrences.resize(kept);
    }
}

// A replacement with any upper-case letter is kept as written; otherwise the original's case is
// copied: "CAT" with "dog" gives "DOG", "Cat" gives "Dog", and the one-letter "A" gives "Dog"
// because all capitals need at least two letters.
std::string followCase(std::string_view original, std::string_view replacement)
{
    std::string out(replacement);
    if (std::any_of(out.begin(), out.end(), [](char c) { return cp1251::toLower(u8(c)) != u8(c); }))
        return out;
    int letters = 0, upper = 0;
    bool firstUpper = false;
    for (char c : original) {
        if (!isLetter(c))
            continue;
        const bool up = cp1251::toLower(u8(c)) != u8(c);
        if (letters == 0)
            firstUpper = up;
        ++letters;
        upper += up;
    }
    if (letters >= 2 && upper == letters) {
        for (char &c : out)
            c = static_cast<char>(cp1251::toUpper(u8(c)));
    } else if (firstUpper) {
        for (char &c : out) {
            if (isLetter(c)) {
                c = static_cast<char>(cp1251::toUpper(u8(c)));
                break;
            }
        }
    }
    return out;
}

ReplacePlan planReplace(const RichText &doc, const std::vector<Occurrence> &occurrences, std::string_view replacement)
{
    ReplacePlan plan;
    const std::string &t = doc.text;
    const int n = static_cast<int>(t.size());
    // Both helpers return false outside the text, so the neighbour tests below need no separate
    // bounds checks.
    auto red = [&](int p) { return p >= 0 && p < n && doc.attributesAt(static_cast<size_t>(p)).colour == kRed; };
    auto word = [&](int p) { return p >= 0 && p < n && cp1251::isWordChar(u8(t[static_cast<size_t>(p)])); };
    for (const Occurrence &o : occurrences) {
        // Occurrences outside the text or with no length are skipped instead of producing edits.
        if (o.start < 0 || o.length <= 0 || o.start + o.length > n)
            continue;
        const std::string_view original = std::string_view(t).substr(static_cast<size_t>(o.start), static_cast<size_t>(o.length));
        Edit e;
        e.pos = o.start;
        e.removed = o.length;
        e.inserted = followCase(original, replacement);
        // The inserted text takes the attributes of the replaced word's first character without
        // its colour.
        e.attrs = doc.attributesAt(static_cast<size_t>(o.start));
        e.attrs.colour = kNoColour;
        const bool wasRed = red(o.start);
        // An edit that changes nothing is still made when the word is red, so that the red colour
        // is removed.
        if (e.inserted == original && !wasRed)
            continue;
        if (wasRed) {
            // The check coloured " w" + mark with the word. The space is shared with the word
            // before when that word's mark ended on it (its last letter is red).
            const int before = o.start - 1;
            // The max guards the index when the word starts the text; red(-1) is false there
            // anyway. A red space is uncoloured unless the character before it is a red word
            // character, whose mark owns the space.
            if (t[static_cast<size_t>(std::max(before, 0))] == ' ' && red(before) && !(red(before - 1) && word(before - 1)))
                plan.uncolour.emplace_back(before, 1);
            const int after = o.start + o.length;
            // A red space or mark after the word is uncoloured, except a space followed by a red
            // word character, which starts the next word's mark. Uncolour entries are single
            // characters at positions in the unedited text.
            if (after < n && red(after) && std::string_view(" .,:;!?").find(t[static_cast<size_t>(after)]) != std::string_view::npos &&
                !(t[static_cast<size_t>(after)] == ' ' && red(after + 1) && word(after + 1)))
                plan.uncolour.emplace_back(after, 1);
        }
        plan.edits.push_back(std::move(e));
    }
    return plan;
}

RichText appliedDocument(const RichText &doc, const ReplacePlan &plan)
{
    RichText out;
    // The table is copied whole, so the old slot numbers stay valid in the new attrs; new looks
    // are interned after them.
    out.table = doc.table;
    const std::string &t = doc.text;
    size_t grown = t.size();
    for (const Edit &e : plan.edits)
        grown = grown - static_cast<size_t>(e.removed) + e.inserted.size();
    out.text.reserve(grown);
    // With no attrs in the source, every character is plain, and when every edit also uses
    // table[0], the result keeps an empty attrs array.
    const bool plain = doc.attrs.empty() && std::all_of(plan.edits.begin(), plan.edits.end(), [&](const Edit &e) {
                           return e.attrs == doc.table[0];
                       });
    if (!plain)
        out.attrs.reserve(grown);

    // Old slots with their colour taken off, interned on demand.
    int uncoloured[256];
    std::fill(std::begin(uncoloured), std::end(uncoloured), -1);
    auto withoutColour = [&](uint8_t slot) {
        if (uncoloured[slot] < 0) {
            CharAttributes a = out.table[slot];
            a.colour = kNoColour;
            uncoloured[slot] = out.intern(a);
        }
        return static_cast<uint8_t>(uncoloured[slot]);
    };
    auto copy = [&](size_t from, size_t to) {
        out.text.append(t, from, to - from);
        if (plain)
            return;
        if (doc.attrs.empty())
            out.attrs.insert(out.attrs.end(), to - from, 0);
        else
            out.attrs.insert(out.attrs.end(), doc.attrs.begin() + static_cast<ptrdiff_t>(from), doc.attrs.begin() + static_cast<ptrdiff_t>(to));
    };

    size_t at = 0;
    for (const Edit &e : plan.edits) {
        // Copies from the end of the previous edit to this edit's start, so edits must be sorted
        // and disjoint.
        copy(at, static_cast<size_t>(e.pos));
        out.text += e.inserted;
        if (!plain)
            out.attrs.insert(out.attrs.end(), e.inserted.size(), out.intern(e.attrs));
        at = static_cast<size_t>(e.pos + e.removed);
    }
    copy(at, t.size());

    if (!plain && !plan.uncolour.empty()) {
        // Uncolour ranges lie outside the edits: shift each by what the edits before it added.
        size_t k = 0;
        long shift = 0;
        for (const auto &[start, count] : plan.uncolour) {
            // Uncolour ranges lie outside the edits, so every edit starting before a range also
            // ends before it: an edit at 5 that removes 3 and inserts 1 moves a range at 9 to 7.
            while (k < plan.edits.size() && plan.edits[k].pos < start) {
                shift += static_cast<long>(plan.edits[k].inserted.size()) - plan.edits[k].removed;
                ++k;
            }
            for (int p = start; p < start + count; ++p)
                out.attrs[static_cast<size_t>(p + shift)] = withoutColour(out.attrs[static_cast<size_t>(p + shift)]);
        }
    }
    return out;
}

void applyPlan(TextPane &pane, const ReplacePlan &plan)
{
    if (plan.edits.empty() && plan.uncolour.empty())
        return;
    // Without edits the selection stays where it was, and only the colours change.
    int selStart = pane.selStart(), selLength = pane.selLength();
    if (!plan.edits.empty()) {
        long shift = 0;
        // The selection lands on the last inserted text: edits (10, remove 3, "abcde") and (30,
        // remove 4, "xy") shift it by 2, to start 32 with length 2.
        for (size_t i = 0; i + 1 < plan.edits.size(); ++i)
            shift += static_cast<long>(plan.edits[i].inserted.size()) - plan.edits[i].removed;
        selStart = static_cast<int>(plan.edits.back().pos + shift);
        selLength = static_cast<int>(plan.edits.back().inserted.size());
    }
    pane.replaceDocument(appliedDocument(pane.document(), plan), selStart, selLength);
    pane.setModified(true);
}

} // namespace rivavez::triage
