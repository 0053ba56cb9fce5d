// TextPane: the model of one rich-text pane, the single source of truth for its text,
// character attributes, selection and flags. Views (Qt) mirror it; the engine, the tests
// and the command line work on it alone.
//
// Positions count bytes of the cp1251 text; a line break is CR LF and counts two.
#pragma once

#include "rich_text.h"
#include "string_list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rivavez {

enum SearchOption : unsigned {
    stWholeWord = 1u,
    stMatchCase = 2u,
};

// What changed in the text, for views that mirror the pane.
struct PaneChange {
    enum Kind { Edit, Attributes, Reset } kind = Reset;
    int pos = 0;      // Edit: where; Attributes: first character
    int removed = 0;  // Edit: characters removed at pos
    int inserted = 0; // Edit: characters inserted at pos; Attributes: number of characters
};

class TextPane {
public:
    static constexpr int kLoadedTextLimit = 2147483632;

    TextPane() = default;
    TextPane(const TextPane &) = delete;
    TextPane &operator=(const TextPane &) = delete;

    // ---- reading and searching
    // The whole text, lines joined by CR LF. A reference, never a copy.
    const std::string &text() const { return doc_.text; }
    int length() const { return static_cast<int>(doc_.text.size()); }
    const RichText &document() const { return doc_; }

    // First position p in [startPos, startPos + length) (cut at the end of the text) where
    // `s` lies wholly inside the range; -1 when none or when `s` is empty.
    int findText(std::string_view s, int startPos, int length, unsigned options) const;

    int selStart() const { return selStart_; }
    int selLength() const { return selLength_; }
    std::string selText() const;

    // Line 0-based; -1 means the caret's line. -1 when the line does not exist.
    int lineIndex(int line) const;
    int lineFromChar(int pos) const;
    // Lines as the pane's Lines list counts them: an empty last line is not counted.
    int lineCount() const;
    std::string line(int i) const;

    bool modified() const { return modified_; }
    bool readOnly() const { return readOnly_; }
    int textLimit() const { return textLimit_; }
    int updateDepth() const { return updateDepth_; }

    // ---- selecting and changing
    void setSelStart(int pos);
    void setSelLength(int count);
    void select(int start, int length); // setSelStart then setSelLength, one notification
    void setSelText(std::string_view s);
    void clearSelection();
    void setSelColour(int32_t colour);
    void setSelFaceName(std::string_view face);
    void setDefFaceName(std::string_view face);
    const std::string &defFaceName() const { return defFace_; }
    void clear();

    void linesAdd(std::string_view s);
    // Adds the lines of `source`, each with its characters' attributes.
    void linesAddStrings(const TextPane &source);
    void linesAddStrings(const StringList &source);

    void beginUpdate();
    void endUpdate();

    void setModified(bool m) { modified_ = m; }
    void setReadOnly(bool r) { readOnly_ = r; }
    void setTextLimit(int limit) { textLimit_ = limit; }

    // ---- files
    // RTF first, plain text when the content is not RTF. A failure leaves the pane as it was.
    void loadFromFile(const std::string &path);
    void loadFromBytes(std::string_view bytes);
    void saveToFile(const std::string &path) const;
    std::string saveToBytes() const;

    // ---- bulk operations for the engine and the views
    // Replaces the whole content and sets the selection; raises one change and one
    // selection notification.
    void replaceDocument(RichText doc, int selStart, int selLength);
    // Gives the characters new attributes: `attrs` holds an index into `table` for each
    // character (missing ones are plain). The text and the selection stay as they are.
    void setAttributes(std::vector<CharAttributes> table, std::vector<uint8_t> attrs);
    // Gives [start, start + count) the look of `look` (colour, face, bold, italic, underline,
    // strike-through, size); their paragraph and origin stay. The selection is not touched.
    void setLook(int start, int count, const CharAttributes &look);
    // Colours [start, start + count) without touching the selection.
    void colourRange(int start, int count, int32_t colour);
    // Applies an edit made by the user in a view: no text limit, sets the modified flag.
    void applyUserEdit(int pos, int removed, std::string_view inserted);
    // Sets the selection without raising the notification (views syncing their caret).
    void setSelectionSilently(int start, int length);

    // ---- notifications, raised synchronously inside the operation that caused them
    using Listener = std::function<void()>;
    using ChangeListener = std::function<void(const PaneChange &)>;
    void onSelectionChange(Listener l) { selectionListeners_.push_back(std::move(l)); }
    void onChange(ChangeListener l) { changeListeners_.push_back(std::move(l)); }
    // Raised when the outermost update bracket closes.
    void onUpdateEnded(Listener l) { updateEndedListeners_.push_back(std::move(l)); }

    // Line starts (position of the first character of each physical line).
    const std::vector<int> &lineStarts() const;

private:
    void notifySelection();
    void notifyChange(const PaneChange &c);
    void replaceRange(int pos, int removed, std::string_view inserted, bool honourLimit);
    void invalidateLines() { linesValid_ = false; }
    // Changes the attributes of [start, start + count) with `change`, once per table entry.
    template <class Change> void restyle(int start, int count, Change change);

    RichText doc_;
    std::string defFace_;
    int selStart_ = 0;
    int selLength_ = 0;
    bool modified_ = false;
    bool readOnly_ = false;
    int textLimit_ = kLoadedTextLimit;
    int updateDepth_ = 0;
    int suppressSelection_ = 0;

    mutable std::vector<int> lineStarts_;
    mutable bool linesValid_ = false;

    std::vector<Listener> selectionListeners_;
    std::vector<ChangeListener> changeListeners_;
    std::vector<Listener> updateEndedListeners_;
};

} // namespace rivavez
