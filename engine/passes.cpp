#include "passes.h"

#include <string>

namespace rivavez {

namespace tables {

// Every sentence mark gets a space after it; a dot already followed by one gets a second,
// which the extra-spaces pass reduces again.
const SpacingStep kSpacingBeforeWebNames[2] = {
    {".", ". "},
    {",", ", "},
};

// The dot step has split web names; join "www." and the common endings again where no
// space followed the dot to begin with (where one did, two spaces stand there now).
const Replacement kWebNameFixes[8] = {
    {"www. ", "www."},
    {"WWW. ", "WWW."},
    {". ru", ".ru"},
    {". com", ".com"},
    {". \xF0\xF3", ".\xF0\xF3"}, // ". ру"
    {". RU", ".RU"},
    {". COM", ".COM"},
    {". \xD0\xD3", ".\xD0\xD3"}, // ". РУ"
};

const SpacingStep kSpacingAfterWebNames[4] = {
    {"!", "! "},
    {"?", "? "},
    {")", ") "},
    {"- ", " - "}, // a hyphen before a space becomes a dash with spaces on both sides
};

const Replacement kSmallFixes[13] = {
    {"- ?", "-"},
    {", ?", ","},
    {"-?", "-"},
    {". . . . ", ". "}, // dotted runs as the dot step leaves them shrink to one dot
    {". . . ", ". "},
    {". . ", ". "},
    {") ,", "),"},
    {") .", ")."},
    {". )", ".)"},
    {", \xA6", ","}, // "¦" (broken bar)
    {". \xA6", "."},
    {"- \xA6", "-"},
    {"\xA6", ":"},
};

const Replacement kExtraSpaces[4] = {
    {"   ", " "},
    {"  ", " "},
    {" ,", ","},
    {" .", "."},
};

} // namespace tables

void UnwantedCharactersPass(EngineState &st, TextPane &pane, std::string_view unwanted)
{
    // One character at a time, in list order; a character listed twice is removed twice.
    for (char c : unwanted)
        ReplaceAll(st, pane, std::string_view(&c, 1), {});
}

void SpacingStepRun(EngineState &st, TextPane &pane, const SpacingStep &step)
{
    st.replacedPositions.clear();
    ReplaceAllRecording(st, pane, step.mark, {});
    InsertAtRecordedPositions(st, pane, step.insert);
}

void SpacingPass(EngineState &st, TextPane &pane)
{
    for (const auto &step : tables::kSpacingBeforeWebNames)
        SpacingStepRun(st, pane, step);
    // The fixes record positions too, but nothing reads them: the list is emptied before
    // the next spacing step.
    st.replacedPositions.clear();
    for (const auto &fix : tables::kWebNameFixes)
        ReplaceAllRecording(st, pane, fix.pattern, fix.replacement);
    for (const auto &step : tables::kSpacingAfterWebNames)
        SpacingStepRun(st, pane, step);
}

void SmallFixesPass(EngineState &st, TextPane &pane)
{
    for (const auto &fix : tables::kSmallFixes)
        ReplaceAll(st, pane, fix.pattern, fix.replacement);
}

void ExtraSpacesPass(EngineState &st, TextPane &pane)
{
    for (const auto &fix : tables::kExtraSpaces)
        ReplaceAll(st, pane, fix.pattern, fix.replacement);
    // Digit pairs: "a, b" becomes "a,b" for every pair of digits, a from 0 to 9 outside,
    // b inside. A decimal comma and a list such as 1, 2, 3 are joined alike.
    // Joining only removes a space after a comma, so it never forms a new pair: a pair
    // absent from the text now cannot match later, and its call is skipped.
    bool present[10][10] = {};
    bool any = false;
    {
        const std::string &t = pane.text();
        size_t i = 0;
        while ((i = t.find(", ", i)) != std::string::npos) {
            if (i > 0 && i + 2 < t.size()) {
                const char a = t[i - 1], b = t[i + 2];
                if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
                    present[a - '0'][b - '0'] = true;
                    any = true;
                }
            }
            i += 1;
        }
    }
    if (!any)
        return;
    std::string pattern = "0, 0";
    std::string replacement = "0,0";
    for (char a = '0'; a <= '9'; ++a) {
        for (char b = '0'; b <= '9'; ++b) {
            if (!present[a - '0'][b - '0'])
                continue;
            pattern[0] = replacement[0] = a;
            pattern[3] = b;
            replacement[2] = b;
            ReplaceAll(st, pane, pattern, replacement);
        }
    }
}

void SoftHyphenPass(EngineState &st, TextPane &pane)
{
    ReplaceAll(st, pane, "\xAD", {});
}

} // namespace rivavez
