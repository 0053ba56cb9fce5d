/*
 * Keeps a QPlainTextEdit in step with a TextPane model in both directions. Model notifications
 * mark the view pending and defer a full render, which sets the plain text and then applies the
 * formats, until the model's update depth is zero. User edits arrive through contentsChange, are
 * mapped from document positions (one paragraph separator per line) to pane positions (CR LF), and
 * are applied to the model, and the formats of inserted text are pulled back as attributes.
 * syncing_, applyingEdit_ and pushingSelection_ stop each side from echoing the other's changes.
 * Program edits go through the document's undo stack together with a model snapshot, so an undo
 * can restore the model.
 */
#include "mainwindow/pane_view.h"

#include "engine/cp1251.h"
#include "mainwindow/pane_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractUndoItem>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace rivavez::gui {

namespace {

// Document positions of increasing pane positions in one pass: every CR LF pair that ends
// before a pane position makes its document position one smaller.
class DocumentPositions {
public:
    // Holds a reference to the text, which must outlive this object.
    explicit DocumentPositions(const std::string &text) : text_(text) {}

    // Calls must come with non-decreasing positions: pos_ and pairs_ carry the scan forward. For
    // "ab\r\ncd", position 4 ('c') finds the LF at 3 preceded by CR, counts one pair and returns
    // 3, which is where 'c' sits after "ab" and one separator.
    int at(int panePos)
    {
        const char *base = text_.data();
        while (pos_ < panePos) {
            const void *lf = std::memchr(base + pos_, '\n', static_cast<size_t>(panePos - pos_));
            if (!lf) {
                pos_ = panePos;
                break;
            }
            const int i = static_cast<int>(static_cast<const char *>(lf) - base);
            // A lone LF is one character on both sides, so only an LF preceded by CR shifts later
            // positions.
            if (i > 0 && base[i - 1] == '\r')
                ++pairs_;
            pos_ = i + 1;
        }
        return panePos - pairs_;
    }

private:
    const std::string &text_;
    int pos_ = 0;
    int pairs_ = 0;
};

int32_t colourOf(const QTextCharFormat &f)
{
    // An unset or empty foreground counts as no colour, so the default text colour is never stored
    // as a real colour.
    if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.foreground().style() == Qt::NoBrush)
        return kNoColour;
    return fromQColor(f.foreground().color());
}

QString faceOf(const QTextCharFormat &f)
{
    if (!f.hasProperty(QTextFormat::FontFamilies))
        return {};
    return f.fontFamilies().toStringList().value(0);
}

CharAttributes attributesOf(const QTextCharFormat &f)
{
    CharAttributes a{colourOf(f), toPaneText(faceOf(f))};
    // Bold only when a weight was set explicitly and reaches Bold.
    a.bold = f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::Bold;
    a.italic = f.fontItalic();
    a.underline = f.fontUnderline();
    a.strike = f.fontStrikeOut();
    if (f.hasProperty(QTextFormat::FontPointSize))
        a.size = static_cast<uint16_t>(std::clamp(std::lround(f.fontPointSize() * 2), 0L, 3276L));
    return a;
}

bool sameLook(const QTextCharFormat &a, const QTextCharFormat &b)
{
    return sameCharacterLook(attributesOf(a), attributesOf(b));
}

// True when typed text holds a character the pane cannot keep as it is.
bool needsPaneSafe(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters such as Return, Tab or Backspace text pass through untouched, so key
        // handling is unchanged.
        if (u < 0x20)
            continue;
        // A typed '?' maps to '?' legitimately and needs no rewrite.
        if (u != u'?' && cp1251::fromCodePoint(u) == '?')
            return true;
    }
    return false;
}

} // namespace

PaneView::PaneView(TextPane &model, QWidget *parent)
    : QPlainTextEdit(parent), model_(model), alive_(std::make_shared<bool>(true))
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    baseFont_ = font();

    // The callbacks capture a weak pointer, so once the view drops alive_ they do nothing.
    std::weak_ptr<bool> alive = alive_;
    model_.onChange([this, alive](const PaneChange &c) {
        if (alive.lock())
            onModelChange(c);
    });
    model_.onSelectionChange([this, alive] {
        if (alive.lock())
            onModelSelection();
    });
    model_.onUpdateEnded([this, alive] {
        if (alive.lock())
            flush();
    });

    connect(document(), &QTextDocument::contentsChange, this, &PaneView::onContentsChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PaneView::pushSelectionToModel);
    connect(this, &QPlainTextEdit::selectionChanged, this, &PaneView::pushSelectionToModel);

    // Forces the first render; render clears the flag.
    pending_ = true;
    render();
}

PaneView::~PaneView()
{
    // Dropping alive_ silences the model callbacks, and raising syncing_ makes onContentsChange
    // ignore any change raised while the widget is torn down.
    alive_.reset();
    ++syncing_;
    disconnect(document(), nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
}

void PaneView::setBaseFont(const QFont &font)
{
    baseFont_ = font;
    applyBaseFont();
}

void PaneView::applyBaseFont()
{
    QFont f = baseFont_;
    // The model's default face overrides the family of the base font.
    if (!model_.defFaceName().empty())
        f.setFamilies({toQString(model_.defFaceName())});
    // The font is set only when it differs, which avoids a relayout.
    if (!(font() == f))
        setFont(f);
}

void PaneView::setSideMargins(int pixels)
{
    sideMargin_ = pixels;
    setViewportMargins(pixels, 0, pixels, 0);
    // The margins are part of the pane's white area, not of its frame.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // The document margin is zeroed only when side margins are in use; otherwise it keeps its
    // value.
    if (pixels > 0)
        document()->setDocumentMargin(0);
}

// ---------------------------------------------------------------- model -> view

void PaneView::onModelChange(const PaneChange &)
{
    // Changes the view itself pushed into the model are already in the document.
    if (applyingEdit_)
        return;
    pending_ = true;
    // While the model is inside an update, the view goes read-only until it is rendered again;
    // otherwise one flush runs on the next event loop turn.
    if (model_.updateDepth() > 0)
        syncReadOnly(); // a stale view takes no edits until it has been rendered again
    else
        scheduleFlush();
}

void PaneView::onModelSelection()
{
    // This change came from the view's own push, so the cursor is already there.
    if (pushingSelection_)
        return;
    // While a render is due, the render places the cursor; during an update, onUpdateEnded
    // triggers the flush.
    if (pending_ || model_.updateDepth() > 0) {
        selectionPending_ = true;
        if (model_.updateDepth() == 0)
            scheduleFlush();
        return;
    }
    setCursorFromModel();
}

void PaneView::scheduleFlush()
{
    // Many notifications in one event loop turn post a single flush; the timer is bound to this
    // view.
    if (flushPosted_)
        return;
    flushPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        flushPosted_ = false;
        flush();
    });
}

void PaneView::flush()
{
    // The update's end triggers flush again through onUpdateEnded.
    if (model_.updateDepth() > 0)
        return;
    // An explicitly hidden pane (the import buffer) renders only when shown.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        return;
    // render also places the cursor, so a pending selection needs nothing more.
    if (pending_)
        render();
    else if (selectionPending_)
        setCursorFromModel();
}

void PaneView::render()
{
    // syncing_ makes onContentsChange and pushSelectionToModel ignore the signals that
    // setPlainText and the format pass raise.
    ++syncing_;
    auto done = qScopeGuard([this] { --syncing_; });
    QTextDocument *doc = document();
    // No undo records for the program's fill (this also empties the stack): the user's undo
    // must never take back text or colours the program put there.
    doc->setUndoRedoEnabled(false);
    applyBaseFont();
    setTextCursor(QTextCursor(doc));
    doc->setPlainText(toQString(model_.text()));
    applyFormats();
    doc->setModified(false);
    doc->setUndoRedoEnabled(true);
    // docLength_ is the document length excluding its final separator; it is later compared
    // against the document to detect drift from the model.
    docLength_ = doc->characterCount() - 1;
    pending_ = false;
    // pending_ is already false here, so the read-only state set while the view was stale is
    // lifted.
    syncReadOnly();
    setCursorFromModel();
}

void PaneView::applyFormats()
{
    const RichText &d = model_.document();
    // Empty attrs means every character has default attributes, which setPlainText already gives.
    if (d.attrs.empty())
        return;
    const size_t n = d.text.size();
    DocumentPositions positions(d.text);
    QTextCursor c(document());
    c.beginEditBlock(); // essential: formats applied one by one outside a block cost seconds
    size_t i = 0;
    // Each pass takes the run [i, j) of equal attribute slots; runs with the default look are
    // skipped, and runs with another look get one setCharFormat.
    while (i < n) {
        const uint8_t idx = d.attrs[i];
        size_t j = i + 1;
        while (j < n && d.attrs[j] == idx)
            ++j;
        if (!sameCharacterLook(d.table[idx], CharAttributes{})) {
            // i and then j only grow, which keeps DocumentPositions valid in one pass.
            const int a = positions.at(static_cast<int>(i));
            const int b = positions.at(static_cast<int>(j));
            // A run holding only the LF of a CR LF maps to no document characters, because a and b
            // come out equal.
            if (b > a) {
                c.setPosition(a);
                c.setPosition(b, QTextCursor::KeepAnchor);
                c.setCharFormat(formatFor(d.table[idx]));
            }
        }
        i = j;
    }
    c.endEditBlock();
}

QTextCharFormat PaneView::formatFor(const CharAttributes &a)
{
    // Only non-default attributes set a property, so default attributes give an empty format that
    // attributesOf reads back as default. A size of 24 half points gives 12 pt.
    QTextCharFormat f;
    if (a.colour != kNoColour)
        f.setForeground(toQColor(a.colour));
    if (!a.face.empty())
        f.setFontFamilies(QStringList{toQString(a.face)});
    if (a.bold)
        f.setFontWeight(QFont::Bold);
    if (a.italic)
        f.setFontItalic(true);
    if (a.underline)
        f.setFontUnderline(true);
    if (a.strike)
        f.setFontStrikeOut(true);
    if (a.size > 0)
        f.setFontPointSize(a.size / 2.0);
    return f;
}

void PaneView::setCursorFromModel()
{
    {
        // syncing_ stops the cursor signals from being pushed straight back to the model.
        ++syncing_;
        auto done = qScopeGuard([this] { --syncing_; });
        const int s = model_.selStart();
        const int e = s + model_.selLength();
        QTextCursor c(document());
        c.setPosition(documentPosition(s));
        if (e != s)
            c.setPosition(documentPosition(e), QTextCursor::KeepAnchor);
        setTextCursor(c);
        ensureCursorVisible();
        selectionPending_ = false;
    }
    updateTypingFormat();
}

void PaneView::updateTypingFormat()
{
    if (pending_ || textCursor().hasSelection())
        return;
    // Text typed at the caret takes the attributes the pane gives it: those of the character
    // before the caret. The view would otherwise continue a red word's colour after the caret
    // was moved next to it, or take the next word's colour at a line start.
    CharAttributes a;
    // An empty pane takes default attributes. At position 0 the first character is used; otherwise
    // the one before the caret is used, so a caret at 5 takes character 4's attributes.
    if (model_.length() > 0) {
        const int p = model_.selStart();
        a = model_.document().attributesAt(static_cast<size_t>(p > 0 ? p - 1 : 0));
    }
    const QTextCharFormat want = formatFor(a);
    // Compared as pane attributes, so formats that differ only in Qt properties the pane does not
    // keep cause no change.
    if (sameLook(want, currentCharFormat()))
        return;
    // syncing_ keeps pushSelectionToModel out of anything raised meanwhile.
    ++syncing_;
    setCurrentCharFormat(want);
    --syncing_;
}

int PaneView::documentPosition(int panePos) const
{
    // The line comes from the model's line table and the block with the same number. The offset is
    // capped at the block's separator, so the LF of a CR LF lands on it. For a line "ab\r\n"
    // starting at 0, position 3 gives min(3, 2) = 2.
    panePos = std::clamp(panePos, 0, model_.length());
    const int line = model_.lineFromChar(panePos);
    const int lineStart = model_.lineIndex(line);
    const QTextBlock b = document()->findBlockByNumber(line);
    // Without a matching block, the end of the document is returned.
    if (!b.isValid() || lineStart < 0)
        return document()->characterCount() - 1;
    return b.position() + std::min(panePos - lineStart, b.length() - 1);
}

int PaneView::panePosition(int docPos) const
{
    // This is the inverse of documentPosition: the block's line start plus the offset inside the
    // block, capped at the model length. A separator maps to the CR of its CR LF.
    const QTextBlock b = document()->findBlock(docPos);
    if (!b.isValid())
        return model_.length();
    const std::vector<int> &starts = model_.lineStarts();
    const size_t line = static_cast<size_t>(b.blockNumber());
    if (line >= starts.size())
        return model_.length();
    return std::min(starts[line] + (docPos - b.position()), model_.length());
}

// ---------------------------------------------------------------- view -> model

bool PaneView::documentMatchesModelLength() const
{
    // Both directions set docLength_ after every sync, so a mismatch means the document has
    // drifted and positions would map wrongly.
    return docLength_ == document()->characterCount() - 1;
}

void PaneView::pushSelectionToModel()
{
    // No push while the view fills itself, is stale, is applying its own edit, or has drifted.
    if (syncing_ || pending_ || applyingEdit_ || !documentMatchesModelLength())
        return;
    const QTextCursor c = textCursor();
    const int a = panePosition(c.selectionStart());
    const int b = panePosition(c.selectionEnd());
    // Only a selection that differs is pushed, so no redundant notification is raised.
    if (a != model_.selStart() || b - a != model_.selLength()) {
        pushingSelection_ = true;
        auto done = qScopeGuard([this] { pushingSelection_ = false; });
        try {
            model_.select(a, b - a); // raises the pane's selection notification
        } catch (...) {
            // The window's handlers show their own failures; nothing may cross Qt's code.
        }
    }
    // The typing format follows the caret after every selection change.
    updateTypingFormat();
}

QString PaneView::documentText(int docStart, int docEnd) const
{
    // Block by block: a cursor's selected text costs seconds for megabytes. Paragraph
    // separators come out as U+2029, as a selection gives them.
    QString out;
    out.reserve(std::max(docEnd - docStart, 0));
    // Only blocks that overlap the range are visited, and from and to are relative to the block.
    // For block "ab" at 0 and range [1, 3), from is 1 and to is 3, giving "b" plus a separator.
    for (QTextBlock b = document()->findBlock(docStart); b.isValid() && b.position() < docEnd; b = b.next()) {
        const QString t = b.text();
        const int size = static_cast<int>(t.size());
        const int from = std::max(docStart - b.position(), 0);
        const int to = std::min(docEnd - b.position(), size + 1);
        if (from < size && to > from)
            out += QStringView(t).mid(from, std::min(to, size) - from);
        // to past the text means the range covers this block's separator.
        if (to > size && from <= size)
            out += QChar(QChar::ParagraphSeparator);
    }
    return out;
}

int PaneView::advancePane(int panePos, int docChars) const
{
    const std::string &t = model_.text();
    const int n = static_cast<int>(t.size());
    int i = panePos;
    // One document character consumes one pane byte, or two for a CR LF pair. From 0 in "a\r\nb",
    // two document characters end at 3; the walk stops at the text's end.
    while (docChars > 0 && i < n) {
        if (t[static_cast<size_t>(i)] == '\r' && i + 1 < n && t[static_cast<size_t>(i) + 1] == '\n')
            i += 2;
        else
            i += 1;
        --docChars;
    }
    return i;
}

void PaneView::applyEditToModel(int paneStart, int paneEnd, std::string inserted)
{
    const std::string &t = model_.text();
    size_t a = static_cast<size_t>(paneStart);
    size_t e = static_cast<size_t>(paneEnd);
    size_t ib = 0;
    size_t ie = inserted.size();
    // Qt sometimes reports more than it changed (a whole block when a format moved): keep
    // the model's edit to the characters that really differ.
    while (a < e && ib < ie && t[a] == inserted[ib]) {
        ++a;
        ++ib;
    }
    // The bounds keep the suffix from overlapping the prefix that was already trimmed.
    while (e > a && ie > ib && t[e - 1] == inserted[ie - 1]) {
        --e;
        --ie;
    }
    // When nothing differs, no model edit is made and the pane is not marked modified.
    if (a == e && ib == ie)
        return;
    // The notifications this edit raises must not mark the view pending.
    applyingEdit_ = true;
    auto done = qScopeGuard([this] { applyingEdit_ = false; });
    model_.applyUserEdit(static_cast<int>(a), static_cast<int>(e - a),
                         std::string_view(inserted).substr(ib, ie - ib));
}

void PaneView::onContentsChange(int position, int removed, int added)
{
    // The snapshot is taken and cleared on every change, so it serves only the change that
    // directly follows an undo of SnapshotUndo.
    Snapshot snapshot = std::move(restoreOnChange_);
    restoreOnChange_ = Snapshot{};
    if (syncing_ || pending_)
        return;
    QTextDocument *doc = document();
    const int newLength = doc->characterCount() - 1;
    const int oldLength = docLength_;
    // A length equal to the snapshot's is taken to mean the undo has been reached.
    if (snapshot.doc && snapshot.docLength == newLength) {
        // The undo of a program edit: the document is as it was before that edit.
        applyingEdit_ = true;
        auto done = qScopeGuard([this] { applyingEdit_ = false; });
        // The model receives the saved document whole and keeps its current selection; the undo
        // counts as a user change, so the pane becomes modified.
        model_.replaceDocument(*snapshot.doc, model_.selStart(), model_.selLength());
        model_.setModified(true);
        docLength_ = newLength;
        applyingEdit_ = false;
        pushSelectionToModel();
        return;
    }
    // The document's last paragraph separator is not text: Qt may count it as removed and
    // added again.
    if (position + removed > oldLength) {
        const int excess = position + removed - oldLength;
        removed -= excess;
        added -= excess;
    }
    // If the counts do not add up to the new length, the model is resynced from the whole document
    // instead.
    if (position < 0 || removed < 0 || added < 0 || oldLength - removed + added != newLength ||
        position + added > newLength) {
        applyWholeTextFromView();
        return;
    }
    // Everything before `position` is unchanged, so the block holding it starts where it did
    // and the model's line table still gives its pane position.
    const QTextBlock b = doc->findBlock(position);
    const std::vector<int> &starts = model_.lineStarts();
    if (!b.isValid() || static_cast<size_t>(b.blockNumber()) >= starts.size()) {
        applyWholeTextFromView();
        return;
    }
    // The pane position is the line start plus the offset inside the block.
    const int paneStart = starts[static_cast<size_t>(b.blockNumber())] + (position - b.position());
    if (paneStart > model_.length()) {
        applyWholeTextFromView();
        return;
    }
    // removed counts document characters; advancePane turns them into pane bytes, with a CR LF
    // counting as one.
    const int paneEnd = advancePane(paneStart, removed);
    // The inserted text is read from the document as it is now.
    applyEditToModel(paneStart, paneEnd, toPaneText(documentText(position, position + added)));
    docLength_ = newLength;
    // This runs after the model holds the new text, so its line table matches the document's
    // blocks.
    pullAttributes(position, position + added);
    pushSelectionToModel();
}

void PaneView::applyWholeTextFromView()
{
    QTextDocument *doc = document();
    const int length = doc->characterCount() - 1;
    // The replacement covers everything, but applyEditToModel trims it to the part that differs.
    applyEditToModel(0, model_.length(), toPaneText(documentText(0, length)));
    docLength_ = length;
    pushSelectionToModel();
}

void PaneView::pullAttributes(int docStart, int docEnd)
{
    if (docEnd <= docStart)
        return;
    struct Span {
        int start;
        int count;
        CharAttributes attrs;
    };
    std::vector<Span> spans;
    const RichText &d = model_.document();
    const std::vector<int> &starts = model_.lineStarts();
    QTextDocument *doc = document();
    // Each format of the document once: its attributes and which of the model's attribute
    // slots already equal them, so a character costs one table look-up.
    struct Look {
        CharAttributes attrs;
        std::vector<char> sameSlot;
    };
    // Keyed by the document's format index, so each format is converted and compared once.
    std::unordered_map<int, Look> looks;
    for (QTextBlock b = doc->findBlock(docStart); b.isValid() && b.position() < docEnd; b = b.next()) {
        const size_t line = static_cast<size_t>(b.blockNumber());
        // Blocks beyond the model's lines are not mapped.
        if (line >= starts.size())
            break;
        const int lineStart = starts[line];
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            // The fragment is clipped to the requested range.
            const int fs = std::max(f.position(), docStart);
            const int fe = std::min(f.position() + f.length(), docEnd);
            if (fs >= fe)
                continue;
            auto [look, fresh] = looks.try_emplace(f.charFormatIndex());
            if (fresh) {
                look->second.attrs = attributesOf(f.charFormat());
                look->second.sameSlot.resize(d.table.size());
                for (size_t k = 0; k < d.table.size(); ++k)
                    look->second.sameSlot[k] = sameCharacterLook(d.table[k], look->second.attrs);
            }
            const CharAttributes &want = look->second.attrs;
            const std::vector<char> &same = look->second.sameSlot;
            const int ps = lineStart + (fs - b.position());
            // p stays within the model's text.
            for (int p = ps; p < ps + (fe - fs) && p < model_.length(); ++p) {
                // A character whose current slot already looks like the format is left alone; with
                // no attrs, slot 0 stands for every character.
                if (same[d.attrs.empty() ? 0 : d.attrs[static_cast<size_t>(p)]])
                    continue;
                // Adjacent characters wanting the same attributes are merged into one span, so
                // setLook runs once per span.
                if (!spans.empty() && spans.back().start + spans.back().count == p && spans.back().attrs == want)
                    ++spans.back().count;
                else
                    spans.push_back(Span{p, 1, want});
            }
        }
    }
    if (spans.empty())
        return;
    // The setLook notifications must not mark the view pending.
    applyingEdit_ = true;
    auto done = qScopeGuard([this] { applyingEdit_ = false; });
    for (const Span &s : spans)
        model_.setLook(s.start, s.count, s.attrs);
}

void PaneView::syncReadOnly()
{
    // A stale view is kept read-only as well, and setReadOnly runs only on a change.
    const bool readOnly = model_.readOnly() || pending_;
    if (isReadOnly() != readOnly)
        QPlainTextEdit::setReadOnly(readOnly);
}

// ---------------------------------------------------------------- program edits

// Rides in the undo step of a program edit; undoing the step hands the view the model as it
// was, for the content change that the undo raises next.
class PaneView::SnapshotUndo : public QAbstractUndoItem {
public:
    SnapshotUndo(PaneView *view, Snapshot before) : view_(view), before_(std::move(before)) {}
    void undo() override
    {
        // The QPointer is null once the view is gone.
        if (view_)
            view_->restoreOnChange_ = before_;
    }
    void redo() override {}

private:
    QPointer<PaneView> view_;
    Snapshot before_;
};

bool PaneView::applyReplacePlan(const triage::ReplacePlan &plan)
{
    // A flush first gives the document a chance to match the model; false means the plan was not
    // applied.
    flush();
    if (model_.updateDepth() > 0 || pending_ || !documentMatchesModelLength())
        return false;
    // An empty plan succeeds without touching anything.
    if (plan.edits.empty() && plan.uncolour.empty())
        return true;
    {
        ++syncing_;
        applyingEdit_ = true;
        auto done = qScopeGuard([this] {
            applyingEdit_ = false;
            --syncing_;
        });
        // The document gets the same edits through a cursor inside one edit block, so the
        // user's undo takes them back in one step; the model is rebuilt once, not per word.
        const RichText &d = model_.document();
        QTextCursor c(document());
        c.beginEditBlock();
        // A snapshot of the model before the edits is appended inside the same edit block, with
        // the document length to compare on undo.
        document()->appendUndoItem(new SnapshotUndo(this, Snapshot{std::make_shared<const RichText>(d), docLength_}));
        // Colour is removed character by character, keeping each character's other attributes.
        for (const auto &[start, count] : plan.uncolour) {
            for (int p = start; p < start + count; ++p) {
                CharAttributes a = d.attributesAt(static_cast<size_t>(p));
                a.colour = kNoColour;
                c.setPosition(documentPosition(p));
                c.setPosition(documentPosition(p + 1), QTextCursor::KeepAnchor);
                c.setCharFormat(formatFor(a));
            }
        }
        // Last to first: the positions of the words before an edit stay where they were.
        for (auto it = plan.edits.rbegin(); it != plan.edits.rend(); ++it) {
            // This assumes the edits are sorted by position and do not overlap.
            c.setPosition(documentPosition(it->pos));
            c.setPosition(documentPosition(it->pos + it->removed), QTextCursor::KeepAnchor);
            // The inserted text carries its own attributes.
            c.insertText(toQString(it->inserted), formatFor(it->attrs));
        }
        c.endEditBlock();
        // syncing_ suppressed the content changes from the cursor edits, so the model gets the
        // plan here once.
        triage::applyPlan(model_, plan);
        docLength_ = document()->characterCount() - 1;
    }
    setCursorFromModel();
    return true;
}

// ---------------------------------------------------------------- clipboard

QMimeData *PaneView::createMimeDataFromSelection() const
{
    // A stale or drifted view falls back to Qt's own copy of the document.
    if (pending_ || !documentMatchesModelLength())
        return QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor c = textCursor();
    const int a = panePosition(c.selectionStart());
    const int b = panePosition(c.selectionEnd());
    // Without a default face in the model, the RTF names the base font's family.
    const std::string face = model_.defFaceName().empty() ? toPaneText(baseFont_.family()) : model_.defFaceName();
    return makePaneMimeData(sliceOf(model_.document(), a, b - a), face);
}

bool PaneView::canInsertFromMimeData(const QMimeData *source) const
{
    // File drops are refused here.
    if (!source || carriesFiles(source))
        return false;
    if (source->hasText())
        return true;
    for (const char *type : kRtfMimeTypes)
        if (source->hasFormat(QString::fromLatin1(type)))
            return true;
    return false;
}

void PaneView::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || model_.readOnly() || !canInsertFromMimeData(source))
        return;
    std::optional<RichText> doc = readPaneMimeData(source);
    if (!doc)
        return;
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    // Plain text is inserted in one piece; rich text in runs of equal attribute slots, each with
    // its format, which the following content changes carry into the model.
    if (doc->attrs.empty()) {
        c.insertText(toQString(doc->text));
    } else {
        const size_t n = doc->text.size();
        size_t i = 0;
        while (i < n) {
            const uint8_t idx = doc->attrs[i];
            size_t j = i + 1;
            while (j < n && doc->attrs[j] == idx)
                ++j;
            c.insertText(toQString(std::string_view(doc->text).substr(i, j - i)), formatFor(doc->table[idx]));
            i = j;
        }
    }
    c.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

void PaneView::copyToClipboard()
{
    flush();
    copy();
}

void PaneView::cutToClipboard()
{
    flush();
    // A read-only pane copies instead, so cut never edits.
    syncReadOnly();
    if (isReadOnly()) {
        copy();
        return;
    }
    cut();
}

void PaneView::pasteFromClipboard()
{
    flush();
    syncReadOnly();
    paste();
}

bool PaneView::canPasteNow() const
{
    // The model's own read-only state is checked, not only the widget's.
    return !model_.readOnly() && canInsertFromMimeData(QGuiApplication::clipboard()->mimeData());
}

bool PaneView::canUndoNow() const
{
    return document()->isUndoAvailable();
}

void PaneView::undoLastEdit()
{
    flush();
    undo();
}

// ---------------------------------------------------------------- input

bool PaneView::event(QEvent *e)
{
    // Keys, input and focus flush first, so the user acts on a rendered, current document.
    switch (e->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
        flush();
        break;
    default:
        break;
    }
    return QPlainTextEdit::event(e);
}

bool PaneView::viewportEvent(QEvent *e)
{
    switch (e->type()) {
    // Clicks and drops likewise flush first.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::DragEnter:
    case QEvent::Drop:
        flush();
        break;
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(e);
}

void PaneView::keyPressEvent(QKeyEvent *e)
{
    flush();
    syncReadOnly();
    const bool isReturn = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Shift+Return would put a line separator inside a paragraph; the pane knows only one
    // kind of line break.
    if (isReturn && (e->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, e->text(), e->isAutoRepeat(), e->count());
        QPlainTextEdit::keyPressEvent(&plain);
        e->setAccepted(plain.isAccepted());
        return;
    }
    // The key is re-sent with its text as the pane would store it, so the document gets '?'
    // exactly where the model will.
    if (needsPaneSafe(e->text())) {
        QKeyEvent safe(e->type(), e->key(), e->modifiers(), paneSafe(e->text()), e->isAutoRepeat(), e->count());
        QPlainTextEdit::keyPressEvent(&safe);
        e->setAccepted(safe.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void PaneView::inputMethodEvent(QInputMethodEvent *e)
{
    flush();
    syncReadOnly();
    // The commit string is rewritten the same way; the preedit is passed on unchanged.
    if (needsPaneSafe(e->commitString())) {
        QInputMethodEvent safe(e->preeditString(), e->attributes());
        safe.setCommitString(paneSafe(e->commitString()), e->replacementStart(), e->replacementLength());
        QPlainTextEdit::inputMethodEvent(&safe);
        e->setAccepted(safe.isAccepted());
        return;
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void PaneView::mouseReleaseEvent(QMouseEvent *e)
{
    QPlainTextEdit::mouseReleaseEvent(e);
    // clicked fires only for a left-button release inside the viewport.
    if (e->button() == Qt::LeftButton && viewport()->rect().contains(e->position().toPoint()))
        emit clicked();
}

void PaneView::showEvent(QShowEvent *e)
{
    QPlainTextEdit::showEvent(e);
    // A pane that flush skipped while hidden renders once shown.
    flush();
}

} // namespace rivavez::gui
