// "Проверка слов": a window beside the main window that shows the unknown words of the last
// run one row per distinct word, with its count, its class and what to replace it with, and
// fixes them in bulk in the result pane.
//
// The window only reads the run's outcome (the error list, the result pane) and changes the
// result pane through the user's own edit path: a run with the window never opened is exactly
// a run without it. Suggestions are computed on a worker thread and fill the rows as they
// come; nothing here waits for them.
//
// Keys, with the focus in the list: Enter replaces every occurrence with the chosen
// replacement (the first candidate unless 1-5 chose another), Shift+Enter only the occurrence
// shown, Space shows the next occurrence, Insert adds the word to the dictionary, Delete
// ignores it for this session, F2 edits the replacement (Enter there replaces every
// occurrence, Esc returns to the list).
#pragma once

#include "engine/triage.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace rivavez::gui {

class MainWindow;

class TriagePanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCandidates = 5;

    explicit TriagePanel(MainWindow &w);
    ~TriagePanel() override;

    // Where suggestions come from. The factory runs on the worker thread at its first
    // request (opening a suggester may take a while); the function it returns answers there.
    void setSuggesterFactory(std::function<triage::SuggestFn()> factory);

    // Rows from the error list of the last run (done by itself after every run).
    void refresh();

    QTreeWidget *list() const { return list_; }
    QLineEdit *replacementBox() const { return replacement_; }
    // The row shown in the list's current item, null when none.
    const triage::Row *currentRow() const;
    // Rows of the list in their order, as shown.
    std::vector<const triage::Row *> shownRows() const;
    // True while the worker still owes suggestions for rows of the last refresh.
    bool suggestionsPending() const { return pendingSuggestions_ > 0; }

    // ---- actions on the current row
    void showNextOccurrence();
    void chooseCandidate(int n); // 1-based; puts the candidate into the replacement box
    void replaceOne();           // the occurrence shown (the first when none was shown yet)
    void replaceAll();
    void addWord();              // the add-word path of the main window
    void ignoreWord();           // hidden until the program ends

signals:
    void rowsChanged();
    void suggestionsArrived();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct RowState {
        triage::Row row;
        bool gone = false;       // replaced, added or ignored
        int shownOccurrence = -1; // index into the occurrences of the word, -1 none yet
        uint64_t shownAt = 0;     // the text's version when it was shown
        QTreeWidgetItem *item = nullptr;
    };
    class Feed;

    void createWidgets();
    void scheduleRefresh();
    void fillList();
    bool rowVisible(const RowState &r) const;
    void updateItem(RowState &r);
    RowState *current();
    void onCurrentChanged();
    void fillReplacement();
    int shownOccurrence(const RowState &r) const;
    const std::vector<triage::Occurrence> &occurrencesOf(const RowState &r);
    void selectOccurrence(RowState &r, int index);
    void replace(bool all);
    void dropListEntries(const std::string &word, const std::vector<int> &nth, bool all);
    void rowDone(RowState &r, int replaced);
    void requestSuggestions();
    void suggestionsFor(uint64_t generation, size_t row, std::vector<std::string> words);
    bool handleKey(QKeyEvent *e);

    MainWindow &w_;
    std::shared_ptr<bool> alive_; // guards the listeners left on the window's panes
    std::vector<RowState> rows_;
    std::set<std::string> ignored_;
    std::function<triage::SuggestFn()> suggesterFactory_;
    std::unique_ptr<Feed> feed_;
    uint64_t generation_ = 0;
    uint64_t textVersion_ = 0; // changes of the result pane so far
    std::vector<std::vector<triage::Occurrence>> occurrences_; // of each row, at occurrencesAt_
    uint64_t occurrencesAt_ = ~uint64_t(0);
    int pendingSuggestions_ = 0;
    bool refreshPosted_ = false;
    bool editingList_ = false;  // the panel itself changes the error list
    bool replacementTyped_ = false;
    bool justActivated_ = false;

    QTreeWidget *list_ = nullptr;
    std::vector<QCheckBox *> classBoxes_;
    QCheckBox *yoBox_ = nullptr;
    QLineEdit *replacement_ = nullptr;
    QPushButton *replaceButton_ = nullptr;
    QPushButton *replaceAllButton_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QPushButton *ignoreButton_ = nullptr;
    QLabel *summary_ = nullptr;
};

// The "Коррекция" menu with its item "Проверка слов" (Ctrl+F7), which opens the window; the
// window is created at its first opening and kept.
void addTriageMenu(MainWindow &w, QMenuBar *bar);
TriagePanel *openTriagePanel(MainWindow &w);

} // namespace rivavez::gui
