#include "primitives.h"

#include "cp1251.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace rivavez {

namespace {

// How common a byte is in Russian prose, roughly: spaces most, then letters and digits, then
// the sentence marks. The rarest byte of a pattern is the one to look for with memchr.
int commonness(unsigned char c)
{
    if (c == ' ')
        return 100;
    if (cp1251::isWordChar(c))
        return 50;
    if (c == '.' || c == ',' || c == '\r' || c == '\n')
        return 30;
    if (c == '-' || c == '!' || c == '?' || c == ')' || c == '(')
        return 10;
    return 1;
}

size_t anchorIndex(std::string_view p)
{
    size_t best = 0;
    for (size_t i = 1; i < p.size(); ++i)
        if (commonness(static_cast<unsigned char>(p[i])) < commonness(static_cast<unsigned char>(p[best])))
            best = i;
    return best;
}

// First exact occurrence of `p` in `s` at or after `from`; npos when none.
size_t findExact(std::string_view s, std::string_view p, size_t from, size_t anchor)
{
    const size_t m = p.size();
    const size_t n = s.size();
    if (m == 0 || n < m || from > n - m)
        return std::string_view::npos;
    const char a = p[anchor];
    const char *base = s.data();
    const char *pat = p.data();
    size_t i = from;
    while (i + m <= n) {
        const void *hit = std::memchr(base + i + anchor, a, n - m + 1 - i);
        if (!hit)
            return std::string_view::npos;
        const size_t cand = static_cast<size_t>(static_cast<const char *>(hit) - base) - anchor;
        size_t k = 0;
        while (k < m && base[cand + k] == pat[k])
            ++k;
        if (k == m)
            return cand;
        i = cand + 1;
    }
    return std::string_view::npos;
}

// The text being edited front to back: `out` (already final), then `pend` (a few
// characters taken back from `out`), then the rest of the original text from `in`.
// Every edit happens at or near the front of the unfinished part, so the whole run of
// edits costs time linear in the text.
class ForwardEditor {
public:
    // `growth`: how much longer the result may become, so the buffer is allocated once.
    explicit ForwardEditor(const RichText &doc, size_t growth = 0)
        : src_(doc.text), srcAttrs_(doc.attrs.empty() ? nullptr : doc.attrs.data())
    {
        out_.reserve(src_.size() + growth);
        if (srcAttrs_)
            outAttrs_.reserve(src_.size() + growth);
    }

    size_t length() const { return out_.size() + pend_.size() + (src_.size() - in_); }

    // Makes the final part end at `pos`.
    void moveTo(size_t pos)
    {
        const size_t d = out_.size();
        if (pos < d) {
            pend_.insert(0, out_, pos, d - pos);
            out_.resize(pos);
            if (srcAttrs_) {
                pendAttrs_.insert(0, outAttrs_, pos, d - pos);
                outAttrs_.resize(pos);
            }
            return;
        }
        size_t need = pos - d;
        const size_t fromPend = std::min(need, pend_.size());
        if (fromPend > 0) {
            out_.append(pend_, 0, fromPend);
            pend_.erase(0, fromPend);
            if (srcAttrs_) {
                outAttrs_.append(pendAttrs_, 0, fromPend);
                pendAttrs_.erase(0, fromPend);
            }
            need -= fromPend;
        }
        if (need > 0) {
            out_.append(src_.data() + in_, need);
            if (srcAttrs_)
                outAttrs_.append(reinterpret_cast<const char *>(srcAttrs_) + in_, need);
            in_ += need;
        }
    }

    // Removes `m` characters at the end of the final part.
    void erase(size_t m)
    {
        const size_t fromPend = std::min(m, pend_.size());
        pend_.erase(0, fromPend);
        if (srcAttrs_)
            pendAttrs_.erase(0, fromPend);
        in_ += m - fromPend;
    }

    // Inserts at the end of the final part; the new characters take the attributes of the
    // character before them, or of the one after them at the start of a line (the break
    // before belongs to the paragraph it ends), or of the one before at the end of the text.
    void insert(std::string_view s)
    {
        if (srcAttrs_) {
            const bool lineStart = out_.empty() || out_.back() == '\n' || out_.back() == '\r';
            char attr = 0;
            if (!lineStart)
                attr = outAttrs_.back();
            else if (!pendAttrs_.empty())
                attr = pendAttrs_.front();
            else if (in_ < src_.size())
                attr = static_cast<char>(srcAttrs_[in_]);
            else if (!outAttrs_.empty())
                attr = outAttrs_.back();
            outAttrs_.append(s.size(), attr);
        }
        out_.append(s);
    }

    // Replaces the `m` characters that follow the final part with `r` (no longer than m): each
    // character of `r` keeps the attributes of the character it takes the place of.
    void replace(size_t m, std::string_view r)
    {
        if (srcAttrs_) {
            const size_t k = std::min(r.size(), m);
            const size_t fromPend = std::min(k, pendAttrs_.size());
            outAttrs_.append(pendAttrs_, 0, fromPend);
            outAttrs_.append(reinterpret_cast<const char *>(srcAttrs_) + in_, k - fromPend);
        }
        out_.append(r);
        erase(m);
    }

    // First exact occurrence of `p` at or after `q` in the current text, -1 when none.
    int64_t find(size_t q, std::string_view p, size_t anchor) const
    {
        const size_t m = p.size();
        const size_t d = out_.size();
        const size_t e = d + pend_.size();
        if (q < e) {
            std::string w;
            if (q < d) {
                w.assign(out_, q, d - q);
                w += pend_;
            } else {
                w.assign(pend_, q - d, std::string::npos);
            }
            const size_t starts = w.size();
            w.append(src_.data() + in_, std::min(m - 1, src_.size() - in_));
            for (size_t i = 0; i < starts && i + m <= w.size(); ++i)
                if (std::memcmp(w.data() + i, p.data(), m) == 0)
                    return static_cast<int64_t>(q + i);
            q = e;
        }
        const size_t hit = findExact(src_, p, in_ + (q - e), anchor);
        if (hit == std::string_view::npos)
            return -1;
        return static_cast<int64_t>(e + (hit - in_));
    }

    RichText finish(const RichText &old)
    {
        moveTo(length());
        RichText doc;
        doc.text = std::move(out_);
        doc.table = old.table;
        if (srcAttrs_)
            doc.attrs.assign(outAttrs_.begin(), outAttrs_.end());
        return doc;
    }

private:
    std::string_view src_;
    const uint8_t *srcAttrs_;
    size_t in_ = 0;
    std::string out_, pend_;
    std::string outAttrs_, pendAttrs_;
};

void replaceLoop(EngineState &st, TextPane &pane, std::string_view pattern, std::string_view replacement,
                 bool record)
{
    if (replacement.size() > pattern.size())
        throw std::invalid_argument("replacement longer than its pattern");
    if (pattern.empty())
        return;
    const size_t m = pattern.size();
    const size_t anchor = anchorIndex(pattern);
    // Most patterns do not occur at all: leave the pane untouched then.
    if (findExact(pane.text(), pattern, 0, anchor) == std::string_view::npos)
        return;

    pane.beginUpdate();
    ForwardEditor ed(pane.document());
    size_t start = 0; // the loop's search start
    size_t from = 0;  // where the next search may begin with the same result
    int64_t lastCaret = -1;
    int32_t count = 0;
    for (;;) {
        const int64_t found = ed.find(from, pattern, anchor);
        if (found < 0)
            break;
        const size_t pos = static_cast<size_t>(found);
        start += m;
        ed.moveTo(pos);
        ed.replace(m, replacement);
        ++count;
        lastCaret = static_cast<int64_t>(pos + replacement.size());
        if (record)
            st.replacedPositions.push_back(static_cast<int>(lastCaret));
        // No occurrence began between the old start and pos, and text before pos is
        // unchanged, so nothing can begin before pos - m + 1.
        const size_t behind = pos + 1 >= m ? pos + 1 - m : 0;
        from = std::max(start, behind);
        if (from > ed.length())
            break;
    }
    st.correctionCount += count;
    RichText doc = ed.finish(pane.document());
    if (st.setFocus)
        st.setFocus(pane);
    pane.replaceDocument(std::move(doc), static_cast<int>(lastCaret), 0);
    pane.endUpdate();
}

} // namespace

void ReplaceAll(EngineState &st, TextPane &pane, std::string_view pattern, std::string_view replacement)
{
    replaceLoop(st, pane, pattern, replacement, false);
}

void ReplaceAllRecording(EngineState &st, TextPane &pane, std::string_view pattern, std::string_view replacement)
{
    replaceLoop(st, pane, pattern, replacement, true);
}

void InsertAtRecordedPositions(EngineState &st, TextPane &pane, std::string_view insert)
{
    if (st.replacedPositions.empty())
        return;
    ForwardEditor ed(pane.document(), st.replacedPositions.size() * insert.size());
    int64_t shift = 0;
    int64_t caret = 0;
    for (int entry : st.replacedPositions) {
        int64_t at = static_cast<int64_t>(entry) + shift;
        // A caret placed outside the text goes to its end.
        if (at < 0 || at > static_cast<int64_t>(ed.length()))
            at = static_cast<int64_t>(ed.length());
        ed.moveTo(static_cast<size_t>(at));
        ed.insert(insert);
        caret = at + static_cast<int64_t>(insert.size());
        shift += static_cast<int64_t>(insert.size());
    }
    RichText doc = ed.finish(pane.document());
    pane.replaceDocument(std::move(doc), static_cast<int>(caret), 0);
}

std::vector<int> reachedByMarkingLoop(const std::vector<int> &occ, int m)
{
    std::vector<int> reached;
    if (occ.empty() || m <= 0)
        return reached;
    reached.push_back(occ[0]);
    for (size_t j = 1; j < occ.size(); ++j)
        if (occ[j] / m > occ[j - 1] / m)
            reached.push_back(occ[j]);
    return reached;
}

std::vector<int> allOccurrences(const std::string &text, std::string_view s, unsigned options)
{
    std::vector<int> out;
    const size_t m = s.size();
    const size_t n = text.size();
    if (m == 0 || n < m)
        return out;
    if (options & stMatchCase) {
        const bool wholeWord = options & stWholeWord;
        const size_t anchor = anchorIndex(s);
        size_t i = 0;
        for (;;) {
            const size_t hit = findExact(text, s, i, anchor);
            if (hit == std::string_view::npos)
                break;
            bool ok = true;
            if (wholeWord) {
                if (cp1251::isWordChar(static_cast<unsigned char>(s.front())) && hit > 0 &&
                    cp1251::isWordChar(static_cast<unsigned char>(text[hit - 1])))
                    ok = false;
                if (cp1251::isWordChar(static_cast<unsigned char>(s.back())) && hit + m < n &&
                    cp1251::isWordChar(static_cast<unsigned char>(text[hit + m])))
                    ok = false;
            }
            if (ok)
                out.push_back(static_cast<int>(hit));
            i = hit + 1;
        }
        return out;
    }
    // Case-blind: compare folded bytes.
    const bool wholeWord = options & stWholeWord;
    const bool checkBefore = wholeWord && cp1251::isWordChar(static_cast<unsigned char>(s.front()));
    const bool checkAfter = wholeWord && cp1251::isWordChar(static_cast<unsigned char>(s.back()));
    const std::string folded = cp1251::lower(s);
    const unsigned char lo = static_cast<unsigned char>(folded[0]);
    const unsigned char up = cp1251::toUpper(lo);
    const char *t = text.data();
    const size_t last = n - m; // last possible start
    // Next position of each spelling of the first letter, found lazily.
    auto next = [&](unsigned char c, size_t from) -> size_t {
        if (from > last)
            return std::string::npos;
        const void *h = std::memchr(t + from, c, last - from + 1);
        return h ? static_cast<size_t>(static_cast<const char *>(h) - t) : std::string::npos;
    };
    size_t nextLo = next(lo, 0);
    size_t nextUp = up != lo ? next(up, 0) : std::string::npos;
    for (;;) {
        const size_t p = std::min(nextLo, nextUp);
        if (p == std::string::npos)
            break;
        if (p == nextLo)
            nextLo = next(lo, p + 1);
        else
            nextUp = next(up, p + 1);
        if (!cp1251::equalNoCase(std::string_view(t + p, m), folded))
            continue;
        if (checkBefore && p > 0 && cp1251::isWordChar(static_cast<unsigned char>(t[p - 1])))
            continue;
        if (checkAfter && p + m < n && cp1251::isWordChar(static_cast<unsigned char>(t[p + m])))
            continue;
        out.push_back(static_cast<int>(p));
    }
    return out;
}

namespace {

void markReached(EngineState &st, TextPane &pane, std::string_view s, unsigned options, bool setsWordFound)
{
    const std::vector<int> reached = reachedByMarkingLoop(allOccurrences(pane.text(), s, options), static_cast<int>(s.size()));
    if (reached.empty())
        return;
    for (int p : reached)
        pane.colourRange(p, static_cast<int>(s.size()), kRed);
    pane.select(reached.back(), static_cast<int>(s.size()));
    if (setsWordFound)
        st.wordFound = true;
}

} // namespace

void MarkAll(EngineState &st, TextPane &pane, std::string_view pattern)
{
    markReached(st, pane, pattern, stMatchCase, true);
}

void MarkAllWords(EngineState &st, TextPane &pane, std::string_view word)
{
    pane.beginUpdate();
    markReached(st, pane, word, stWholeWord, false);
    pane.endUpdate();
}

void MarkFirstWord(EngineState &st, TextPane &result, std::string_view word)
{
    const int pos = result.findText(word, 0, result.length(), stWholeWord);
    result.setSelStart(pos);
    result.setSelLength(static_cast<int>(word.size()));
    result.setSelColour(kRed);
    st.wordFound = pos >= 0;
}

} // namespace rivavez
