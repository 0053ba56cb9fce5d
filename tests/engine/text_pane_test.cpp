/*
 * Checks TextPane through its public calls: searching with whole-word, case and range options,
 * lines and caret positions, selection edits and their notifications, appending lines, nested
 * update brackets, red spans following edits, and loading and saving files. Each test builds fresh
 * panes and fills them with setText. Expected offsets count CR LF as two characters.
 */
#include "test_util.h"

#include "engine/errors.h"

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

struct FindCase {
    const char *name;
    const char *text; // UTF-8
    const char *what;
    int start, length;
    unsigned options;
    int expected;
};

TEST(TextPane, FindTextCases)
{
    // Each row gives a text and a search string, a start and length for the searched range, option
    // flags, and the expected offset or -1. For example, range [0, 4) of abcdef ends inside cde,
    // so cde is not found; length 5 finds it at 2. In "xмир мир" the search string " мир" matches
    // the space at 4, and its leading space needs no word test.
    const FindCase cases[] = {
        {"line break counts two", "ab\r\ncd", "cd", 0, 6, stMatchCase, 4},
        {"empty search string", "abc", "", 0, 3, stMatchCase, -1},
        {"whole word any case", "мирный Мир", "мир", 0, 10, stWholeWord, 7},
        {"whole word exact case", "мирный Мир", "мир", 0, 10, stWholeWord | stMatchCase, -1},
        {"range ends inside the occurrence", "abcdef", "cde", 0, 4, stMatchCase, -1},
        {"range ending right after it", "abcdef", "cde", 0, 5, stMatchCase, 2},
        {"start after the occurrence", "abcabc", "abc", 1, 10, stMatchCase, 3},
        {"word before punctuation", "Мир, труд", "мир", 0, 9, stWholeWord, 0},
        {"yo folds with YO", "ЁЖИК ёжик", "ёжик", 0, 9, 0, 0},
        {"digits are word characters", "a1мир мир", "мир", 0, 9, stWholeWord, 6},
        {"leading space: no test at that end", "xмир мир", " мир", 0, 8, stWholeWord, 4},
        {"length beyond the end is cut", "abc", "c", 0, 1000, stMatchCase, 2},
        {"negative start searches from 0", "abc", "a", -5, 10, stMatchCase, 0},
    };
    for (const auto &c : cases) {
        TextPane p;
        setText(p, cp(c.text));
        EXPECT_EQ(p.findText(cp(c.what), c.start, c.length, c.options), c.expected) << c.name;
    }
}

TEST(TextPane, LinesAndPositions)
{
    TextPane p;
    setText(p, "ab\r\ncd");
    EXPECT_EQ(p.length(), 6);
    EXPECT_EQ(p.lineFromChar(4), 1);
    EXPECT_EQ(p.lineFromChar(3), 0); // the LF of the break belongs to the line it ends
    EXPECT_EQ(p.lineIndex(1), 4);
    EXPECT_EQ(p.lineIndex(2), -1);
    EXPECT_EQ(p.lineCount(), 2);
    EXPECT_EQ(p.line(1), "cd");

    struct {
        const char *text;
        int count;
    } counts[] = {{"", 0}, {"a\r\n", 1}, {"a\r\nb", 2}, {"a\r\n\r\n", 2}, {"a\nb\rc", 3}};
    for (const auto &c : counts) {
        setText(p, c.text);
        EXPECT_EQ(p.lineCount(), c.count) << c.text;
    }
    setText(p, "a\r\n");
    EXPECT_EQ(p.lineIndex(1), 3) << "the empty last line exists for LineIndex";
    p.setSelStart(3);
    EXPECT_EQ(p.lineIndex(-1), 3) << "-1 means the caret's line";
}

TEST(TextPane, SelectionEditing)
{
    TextPane p;
    int notifications = 0;
    p.onSelectionChange([&] { ++notifications; });
    setText(p, "abcdefg");
    // Reset so that only the selection calls below are counted, not whatever setText raised.
    notifications = 0;

    p.setSelStart(2);
    p.setSelLength(3);
    EXPECT_EQ(p.selText(), "cde");
    p.setSelText("X");
    EXPECT_EQ(p.text(), "abXfg");
    // After cde at 2 to 4 is replaced by X, the caret sits right after X, at 2 + 1 = 3, with
    // nothing selected.
    EXPECT_EQ(p.selStart(), 3);
    EXPECT_EQ(p.selLength(), 0);
    // The three selection calls above raise three notifications in all.
    EXPECT_EQ(notifications, 3);

    setText(p, "abcdefg");
    p.setSelStart(2);
    p.setSelLength(3);
    p.clearSelection();
    EXPECT_EQ(p.text(), "abfg");
    // clearSelection deletes the selected cde and leaves the caret where the selection began.
    EXPECT_EQ(p.selStart(), 2);

    // A caret put before the start or beyond the end goes to the end; a length then selects nothing.
    p.setSelStart(-1);
    EXPECT_EQ(p.selStart(), 4);
    p.setSelLength(5);
    EXPECT_EQ(p.selLength(), 0);
    // Colouring an empty selection at the end makes no character red.
    p.setSelColour(kRed);
    EXPECT_TRUE(redSpans(p).empty());
    p.setSelStart(99);
    EXPECT_EQ(p.selStart(), 4);

    p.setSelStart(1);
    p.setSelLength(100);
    // From 1 in the four-character abfg only 3 characters remain, so a length of 100 becomes 3.
    EXPECT_EQ(p.selLength(), 3) << "the end is cut at the end of the text";
}

TEST(TextPane, LinesAdd)
{
    TextPane p;
    int notifications = 0;
    p.onSelectionChange([&] { ++notifications; });
    p.linesAdd("x");
    EXPECT_EQ(p.text(), "x\r\n");
    p.linesAdd("y");
    EXPECT_EQ(p.text(), "x\r\ny\r\n");
    // When the text ends with CR LF, a new line goes after it with its own CR LF. When it ends
    // without a break, as in the setText case below, the break goes before the line and none after
    // it.
    EXPECT_EQ(p.selStart(), 6);
    setText(p, "x");
    p.linesAdd("y");
    EXPECT_EQ(p.text(), "x\r\ny");
    p.linesAdd("a\r\nb"); // a string holding breaks goes in whole
    EXPECT_EQ(p.text(), "x\r\ny\r\na\r\nb");
    EXPECT_GT(notifications, 0);

    // A pane that does not take the whole string reports it.
    TextPane small;
    small.setTextLimit(4);
    // A limit of 4 has no room for six characters. The inner catch checks the message and rethrows
    // so that EXPECT_THROW still sees StreamError.
    EXPECT_THROW(
        {
            try {
                small.linesAdd("abcdef");
            } catch (const StreamError &e) {
                EXPECT_STREQ(e.what(), "RichEdit line insertion error");
                throw;
            }
        },
        StreamError);
}

TEST(TextPane, AddStringsRaisesNoSelectionChange)
{
    TextPane from, to;
    setText(from, "one\r\ntwo\r\n");
    int notifications = 0;
    to.onSelectionChange([&] { ++notifications; });
    to.linesAddStrings(from);
    EXPECT_EQ(to.text(), "one\r\ntwo\r\n");
    // Unlike linesAdd, copying every line from another pane raises no selection notification.
    EXPECT_EQ(notifications, 0);
}

TEST(TextPane, LongLinesTravelWhole)
{
    // A paragraph longer than 4096 characters is copied whole, not cut.
    TextPane from, to;
    const std::string longLine(10000, 'a');
    setText(from, longLine + "\r\nb");
    to.linesAddStrings(from);
    // The copy gains a CR LF after its last line although the source ends without one.
    EXPECT_EQ(to.text(), longLine + "\r\nb\r\n");
}

TEST(TextPane, UpdateBracketNests)
{
    TextPane p;
    int redraws = 0;
    p.onUpdateEnded([&] { ++redraws; });
    p.beginUpdate();
    p.beginUpdate();
    EXPECT_EQ(p.updateDepth(), 2);
    p.endUpdate();
    // The inner close leaves depth 1, so the redraw callback waits for the outermost close.
    EXPECT_EQ(redraws, 0);
    p.endUpdate();
    EXPECT_EQ(redraws, 1);
    p.endUpdate(); // an unmatched close is harmless
    EXPECT_EQ(p.updateDepth(), 0);
}

TEST(TextPane, ClearResetsModified)
{
    TextPane p;
    // A user edit sets the modified flag; clear must drop the flag as well as the text.
    p.applyUserEdit(0, 0, "typed");
    EXPECT_TRUE(p.modified());
    p.clear();
    EXPECT_FALSE(p.modified());
    EXPECT_EQ(p.text(), "");
}

TEST(TextPane, ColoursFollowEdits)
{
    TextPane p;
    setText(p, "abcdef");
    p.colourRange(2, 2, kRed);
    // colourRange(2, 2, …) colours the two characters from 2, the span [2, 4).
    EXPECT_EQ(redSpans(p), (std::vector<std::pair<int, int>>{{2, 4}}));
    p.select(0, 1);
    p.clearSelection();
    // Deleting the character at 0 moves the red span one place left.
    EXPECT_EQ(redSpans(p), (std::vector<std::pair<int, int>>{{1, 3}}));
    p.select(2, 0);
    p.setSelText("xy"); // typed inside a red word: takes the colour before it
    // The two characters typed at 2, inside red [1, 3), stretch it to [1, 5).
    EXPECT_EQ(redSpans(p), (std::vector<std::pair<int, int>>{{1, 5}}));
}

TEST(TextPane, LoadingPlainText)
{
    struct {
        const char *name;
        std::string bytes;
        // Bytes as read from a file against the text the pane must then hold.
        std::string text;
    } cases[] = {
        {"lone LF", "a\nb\n", "a\r\nb\r\n"},
        {"lone CR", "a\rb", "a\r\nb"},
        {"CR LF kept", "a\r\nb", "a\r\nb"},
        {"cp1251 kept", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"UTF-8 decoded", "\xD0\x9F\xD1\x80\xD0\xB8", "\xCF\xF0\xE8"},
        {"UTF-8 with BOM", "\xEF\xBB\xBFok", "ok"},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        TextPane p;
        p.loadFromBytes(c.bytes);
        EXPECT_EQ(p.text(), c.text) << c.name;
        // Each load sets the text limit to kLoadedTextLimit, whatever the content.
        EXPECT_EQ(p.textLimit(), TextPane::kLoadedTextLimit);
    }
}

TEST(TextPane, FailedLoadKeepsContent)
{
    TextPane p;
    setText(p, "keep me");
    try {
        p.loadFromFile("/nonexistent/x.txt");
        FAIL() << "no error";
    } catch (const FileError &e) {
        // The message carries the quoted path and the system's reason.
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"/nonexistent/x.txt\". No such file or directory");
    }
    // The failed load leaves the earlier text in place.
    EXPECT_EQ(p.text(), "keep me");
    EXPECT_THROW(p.loadFromFile("/tmp"), FileError) << "a folder is not a document";
    EXPECT_EQ(p.text(), "keep me");
    // Saving into a folder that does not exist fails with FileError as well.
    EXPECT_THROW(p.saveToFile("/nonexistent/dir/out.rtf"), FileError);
}
