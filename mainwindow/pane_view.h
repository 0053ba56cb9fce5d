// PaneView: a QPlainTextEdit that shows one TextPane and passes the user's edits back to it.
//
// The model is the truth. Changes the program makes to the model are rendered into the view
// in one go: while the model's update bracket is open nothing is drawn, and the view renders
// once when the bracket closes; outside a bracket changes are coalesced until the event loop
// (or the next input to the view) comes round. A render fills the document with undo switched
// off and applies colours and faces inside one edit block, so the user's undo never removes
// the program's colouring.
//
// The user's edits travel the other way as the same small edit: a document position maps to a
// pane position through the model's line-start table (pane position = start of the line in the
// pane + column), since the pane counts a line break as two characters (CR LF) and the document
// as one paragraph separator. Characters cp1251 cannot hold become '?', in the view as in the
// model, so the two always read alike.
#pragma once

#include "engine/text_pane.h"
#include "engine/triage.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QTextCharFormat>

#include <memory>

namespace rivavez::gui {

class PaneView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PaneView(TextPane &model, QWidget *parent = nullptr);
    ~PaneView() override;

    TextPane &model() const { return model_; }

    // Face and size used where the model names no face of its own.
    void setBaseFont(const QFont &font);
    QFont baseFont() const { return baseFont_; }

    // Renders pending model changes now (nothing while the update bracket is open or while
    // the view is explicitly hidden; a hidden view renders when shown).
    void flush();
    bool upToDate() const { return !pending_; }

    // Position mapping between the model (CR LF = 2) and the document (separator = 1).
    int documentPosition(int panePos) const;
    int panePosition(int docPos) const;

    // Free space left and right of the text (the source pane keeps 6 pixels).
    void setSideMargins(int pixels);
    int sideMargin() const { return sideMargin_; }

    // The clipboard commands on this pane (the selection as RTF and plain text).
    void copyToClipboard();
    void cutToClipboard();
    void pasteFromClipboard();
    bool canPasteNow() const;
    bool canUndoNow() const;
    void undoLastEdit();

    // Replaces words of the pane as one edit of the user: one undo step in this view, the
    // model changed in one pass. False (nothing done) while the model's update bracket is open.
    bool applyReplacePlan(const triage::ReplacePlan &plan);

    // The format the view uses for characters carrying these attributes.
    static QTextCharFormat formatFor(const CharAttributes &a);

signals:
    // A click of the user into the pane (the press has already moved the selection).
    void clicked();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void onModelChange(const PaneChange &c);
    void onModelSelection();
    void scheduleFlush();
    void render();
    void applyFormats();
    void applyBaseFont();
    void setCursorFromModel();
    void pushSelectionToModel();
    void updateTypingFormat();
    void onContentsChange(int position, int removed, int added);
    void applyWholeTextFromView();
    void pullAttributes(int docStart, int docEnd);
    void applyEditToModel(int paneStart, int paneEnd, std::string inserted);
    int advancePane(int panePos, int docChars) const;
    QString documentText(int docStart, int docEnd) const;
    bool documentMatchesModelLength() const;
    void syncReadOnly();

    // The model as it was before a program edit, put back when the user's undo takes that edit
    // back: the generic path would read the whole changed range back from the document.
    class SnapshotUndo;
    struct Snapshot {
        std::shared_ptr<const RichText> doc;
        int docLength = -1; // the document's length it belongs to
    };
    Snapshot restoreOnChange_;

    TextPane &model_;
    std::shared_ptr<bool> alive_;
    QFont baseFont_;
    int sideMargin_ = 0;
    bool pending_ = false;          // the model changed since the last render
    bool selectionPending_ = false; // the model's selection changed while the view was behind
    bool flushPosted_ = false;
    int syncing_ = 0;               // the view is being changed by this class, not by the user
    bool pushingSelection_ = false;
    bool applyingEdit_ = false;
    int docLength_ = 0;             // characters in the document when last in step with the model
};

} // namespace rivavez::gui
