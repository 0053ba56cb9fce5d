/*
 * Gives slow reference versions of the engine's replace, mark, spacing, cleanup and spell-check
 * steps, each built from single TextPane calls. ReplaceAll, MarkAll and MarkAllWords share one
 * match loop, which advances its start by the pattern length on each pass rather than past the
 * match, so crowded or newly formed occurrences can be passed over. ReplaceAll adds to the
 * EngineState's correctionCount and can record positions into replacedPositions. SpacingStep
 * clears, fills and reads back those positions. SpellCheck drives MarkFirstWord and MarkAll
 * through wordFound, clearing it after each word.
 */
#include "literal_reference.h"

#include "engine/cp1251.h"
#include "engine/passes.h"
#include "engine/string_list.h"

namespace rivavez::literal {

namespace {

// Calls act once per pass with the first match at or after start; the pane's search takes a start
// and a length. The loop test reuses the length computed in the previous pass (the whole text on
// the first pass), while pos comes from a second search that reaches the current end. Example with
// ReplaceAll deleting "." from "...": pos 0, start 1, text ".."; pos 1, start 2, text "."; the
// search from 2 then fails, so one dot stays.
void matchLoop(TextPane &pane, const std::string &pattern, unsigned options, bool bracket,
               const std::function<void(int)> &act)
{
    int start = 0;
    int limit = pane.length();
    // MarkAll passes false here, so it runs unbracketed; ReplaceAll and MarkAllWords pass true.
    if (bracket)
        pane.beginUpdate();
    while (pane.findText(pattern, start, limit, options) != -1) {
        // act may change the text length, so the window is measured again from the current length.
        limit = pane.length() - start;
        const int pos = pane.findText(pattern, start, limit, options);
        // Occurrences that start inside the stretch skipped since the previous start are passed
        // over, while a match lying further ahead can come up again on the next pass.
        start += static_cast<int>(pattern.size());
        act(pos);
    }
    if (bracket)
        pane.endUpdate();
}

} // namespace

void ReplaceAll(EngineState &st, TextPane &pane, const std::string &pattern, const std::string &replacement, bool record)
{
    // With an empty pattern the start would not advance, so the call returns without touching the
    // pane.
    if (pattern.empty())
        return;
    matchLoop(pane, pattern, stMatchCase, true, [&](int pos) {
        pane.setSelStart(pos);
        pane.setSelLength(static_cast<int>(pattern.size()));
        // Typing over the selection: the text is the same as deleting it and then inserting,
        // and the replacement keeps the attributes of the characters it replaces.
        pane.setSelText(replacement);
        ++st.correctionCount;
        // selStart is now the caret after the inserted text, which is pos plus the replacement
        // length: 2 and then 3 for "  " to " " over "a    b".
        if (record)
            st.replacedPositions.push_back(pane.selStart());
    });
}

void MarkAll(EngineState &st, TextPane &pane, const std::string &pattern)
{
    matchLoop(pane, pattern, stMatchCase, false, [&](int pos) {
        pane.setSelStart(pos);
        pane.setSelLength(static_cast<int>(pattern.size()));
        pane.setSelColour(kRed);
        // Set on any match and never cleared here, so SpellCheck resets it itself between words.
        st.wordFound = true;
    });
}

void MarkAllWords(EngineState &, TextPane &pane, const std::string &word)
{
    // Whole-word search; wordFound is left as it was.
    matchLoop(pane, word, stWholeWord, true, [&](int pos) {
        pane.setSelStart(pos);
        pane.setSelLength(static_cast<int>(word.size()));
        pane.setSelColour(kRed);
    });
}

void MarkFirstWord(EngineState &st, TextPane &pane, const std::string &word)
{
    // One whole-word search over the full text. The selection and colour calls run whether or not
    // it found anything, and the flag is overwritten rather than only set.
    const int pos = pane.findText(word, 0, pane.length(), stWholeWord);
    pane.setSelStart(pos);
    pane.setSelLength(static_cast<int>(word.size()));
    pane.setSelColour(kRed);
    st.wordFound = pos >= 0;
}

// Deletes every occurrence of mark, then puts insert where each one was. Each recorded position is
// offset by the total length inserted before it, in recorded order. Example: positions 1 and 2
// with a three-character insert land at 1 and 5.
void SpacingStep(EngineState &st, TextPane &pane, const std::string &mark, const std::string &insert)
{
    st.replacedPositions.clear();
    ReplaceAll(st, pane, mark, "", true);
    int shift = 0;
    for (int entry : st.replacedPositions) {
        pane.setSelStart(entry + shift);
        pane.setSelText(insert);
        shift += static_cast<int>(insert.size());
    }
}

void CleanupPasses(EngineState &st, TextPane &pane)
{
    // One deleting pass per listed character, in list order; a character listed twice runs twice.
    for (char c : kDefaultUnwanted)
        ReplaceAll(st, pane, std::string(1, c), "", false);
    for (const auto &s : tables::kSpacingBeforeWebNames)
        SpacingStep(st, pane, std::string(s.mark), std::string(s.insert));
    // The web-name fixes record into an emptied list; the next spacing step clears it again before
    // its own use.
    st.replacedPositions.clear();
    for (const auto &f : tables::kWebNameFixes)
        ReplaceAll(st, pane, std::string(f.pattern), std::string(f.replacement), true);
    for (const auto &s : tables::kSpacingAfterWebNames)
        SpacingStep(st, pane, std::string(s.mark), std::string(s.insert));
    for (const auto &f : tables::kSmallFixes)
        ReplaceAll(st, pane, std::string(f.pattern), std::string(f.replacement), false);
    for (const auto &f : tables::kExtraSpaces)
        ReplaceAll(st, pane, std::string(f.pattern), std::string(f.replacement), false);
    // Each digit pair gets its own pass, 100 in all, and every "d, d" it joins adds to the count.
    for (char a = '0'; a <= '9'; ++a)
        for (char b = '0'; b <= '9'; ++b)
            ReplaceAll(st, pane, std::string{a, ',', ' ', b}, std::string{a, ',', b}, false);
    ReplaceAll(st, pane, "\xAD", "", false);
}

// Builds the error list in text order with duplicates kept and hands it out through listed before
// any colouring. Stage one colours one occurrence per listed entry. Stage two colours every
// occurrence of each word listed more than once.
void SpellCheck(EngineState &st, TextPane &pane, const std::function<bool(const std::string &)> &accepted,
                std::vector<std::string> &listed)
{
    // Split: spaces become CR, lower-case, split at CR, LF and CR LF.
    std::string t = pane.text();
    // Only spaces become breaks, so tabs and other separators stay inside a word.
    for (char &c : t)
        if (c == ' ')
            c = '\r';
    cp1251::lowerInPlace(t);
    StringList wordList;
    wordList.setText(t);
    // Strip.
    std::vector<std::string> words;
    for (const auto &w : wordList.items())
        words.emplace_back(stripWord(w));
    // Judge.
    StringList errorList;
    for (const auto &w : words)
        if (!w.empty() && !accepted(w))
            errorList.add(w);
    listed = errorList.items();
    // Stage one.
    const char *endings = " .,:;!?";
    for (const auto &w : errorList.items()) {
        pane.beginUpdate();
        // The word is tried between a space and each of the seven endings in turn, stopping at the
        // first form found. The bare whole-word search is the last resort, for example for a word
        // at the start of the text with no space before it.
        MarkFirstWord(st, pane, " " + w + endings[0]);
        for (int k = 1; k < 7 && !st.wordFound; ++k)
            MarkFirstWord(st, pane, " " + w + endings[k]);
        if (!st.wordFound)
            MarkFirstWord(st, pane, w);
        // Left false after each word, so stage two starts from a cleared flag, which MarkAll only
        // ever sets.
        st.wordFound = false;
        pane.endUpdate();
    }
    // Repeated words.
    StringList distinct;
    distinct.setSortedUnique(true);
    for (const auto &w : errorList.items())
        distinct.add(w);
    // Removing one copy of each distinct word leaves only second and later occurrences; three
    // listed "ъъ" leave two, so "ъъ" becomes a repeat.
    for (const auto &d : distinct.items()) {
        for (int i = 0; i < errorList.count(); ++i)
            if (errorList[i] == d) {
                errorList.remove(i);
                break;
            }
    }
    // No errors at all, so there is nothing left to colour.
    if (distinct.empty())
        return;
    StringList repeats;
    repeats.setSortedUnique(true);
    for (const auto &w : errorList.items())
        repeats.add(w);
    // Stage two.
    for (const auto &r : repeats.items()) {
        pane.beginUpdate();
        // Matches case, unlike stage one. Once one ending form matches anywhere the others are not
        // tried, so " ъъ," stays uncoloured when " ъъ " was found.
        MarkAll(st, pane, " " + r + endings[0]);
        for (int k = 1; k < 7 && !st.wordFound; ++k)
            MarkAll(st, pane, " " + r + endings[k]);
        if (!st.wordFound)
            MarkAllWords(st, pane, r);
        st.wordFound = false;
        pane.endUpdate();
    }
}

} // namespace rivavez::literal
