/*
 * Keeps a non-modal panel of the unknown words in the main window's error list, one row per word,
 * with class and ё/е filters, ranked candidates and replace, add and ignore actions. refresh reads
 * the error list, builds rows through the dictionary, fills the tree and queues suggestion jobs on
 * the Feed worker, whose answers return on the panel's thread tagged with a generation so stale
 * ones are dropped. The places of every word are found in one pass and cached against
 * textVersion_, which the result pane's change callback bumps. A replacement goes through the
 * result view as one edit; the cache is then moved through the plan, the word's error-list entries
 * are dropped and the row's count falls.
 */
#include "mainwindow/triage_panel.h"

#include "dictionary/dictionary.h"
#include "dictionary/suggester.h"
#include "dictionary/word_folders.h"
#include "mainwindow/guarded.h"
#include "mainwindow/main_window.h"
#include "mainwindow/pane_text.h"
#include "mainwindow/pane_view.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace rivavez::gui {

namespace {

using triage::WordClass;

// Checkbox caption of each class; the empty string is reached only for a value outside the
// enumerators.
const char *classCaption(WordClass c)
{
    switch (c) {
    case WordClass::Typo: return "Опечатки";
    case WordClass::Mixed: return "Латиница вперемешку с кириллицей";
    case WordClass::Joined: return "Слова слитно через знак";
    case WordClass::Latin: return "Латиница";
    case WordClass::Number: return "С цифрами";
    case WordClass::Compound: return "Составные через дефис";
    case WordClass::Marks: return "Знаки при слове";
    }
    return "";
}

// The short name shown in the Класс column.
const char *classLabel(WordClass c)
{
    switch (c) {
    case WordClass::Typo: return "опечатка";
    case WordClass::Mixed: return "смесь алфавитов";
    case WordClass::Joined: return "слитно";
    case WordClass::Latin: return "латиница";
    case WordClass::Number: return "цифры";
    case WordClass::Compound: return "составное";
    case WordClass::Marks: return "знаки";
    }
    return "";
}

// Columns in display order; WordColumn also carries, under Qt::UserRole, the row's index in rows_.
enum Column { WordColumn, CountColumn, ClassColumn, CandidatesColumn };

// The replacement as the pane can hold it: one line.
std::string paneReplacement(const QString &typed)
{
    std::string s = toPaneText(typed);
    // A pasted "a\r\nb" becomes "a  b" (two spaces), so a replacement never splits a line.
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}

} // namespace

// ---------------------------------------------------------------- the worker

// One worker thread for the suggestions of a refresh. A newer refresh drops what is still
// queued for the older one; answers are posted to the panel's thread, and the panel drops
// answers of an older generation.
class TriagePanel::Feed {
public:
    using Deliver = std::function<void(uint64_t generation, size_t row, std::vector<std::string> words)>;

    // The thread starts in the initializer list after factory_ and deliver_ are set; thread_ is
    // declared last, so every member loop() uses is built before it runs.
    Feed(std::function<triage::SuggestFn()> factory, Deliver deliver)
        : factory_(std::move(factory)), deliver_(std::move(deliver)), thread_([this] { loop(); })
    {
    }
    // The queue is cleared under the lock before the wake, so the worker stops after at most the
    // job it is running; join waits until that job's delivery has returned.
    ~Feed()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        thread_.join();
    }

    // Replaces the queue instead of appending to it: jobs of an older generation still waiting are
    // dropped, and one already taken is delivered and then dropped by the panel.
    void submit(uint64_t generation, std::vector<std::pair<size_t, triage::Classified>> jobs)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            generation_ = generation;
            queue_.clear();
            for (auto &j : jobs)
                queue_.push_back(Job{generation, j.first, std::move(j.second)});
        }
        wake_.notify_all();
    }

private:
    struct Job {
        uint64_t generation;
        size_t row;
        triage::Classified info;
    };

    // The suggester is built here on the worker thread, at the first job of a current generation.
    // opened is set before the try, so a factory that throws is not retried and suggest stays
    // empty.
    void loop()
    {
        triage::SuggestFn suggest;
        bool opened = false;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
                // A stale job is skipped before the suggester is built or asked; the lock is
                // released on leaving the block.
                if (job.generation != generation_)
                    continue;
            }
            if (!opened) {
                opened = true;
                try {
                    if (factory_)
                        suggest = factory_();
                } catch (...) {
                    suggest = nullptr; // no suggester: the rows keep the fixes of their class
                }
            }
            std::vector<std::string> words;
            try {
                // An exception gives an empty answer, which still marks the row as suggested once
                // delivered.
                words = triage::suggestFor(job.info, suggest, TriagePanel::kCandidates + 2);
            } catch (...) {
                words.clear();
            }
            // Called outside the lock, so submit on the panel's thread never waits for a delivery.
            deliver_(job.generation, job.row, std::move(words));
        }
    }

    std::function<triage::SuggestFn()> factory_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    uint64_t generation_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// ---------------------------------------------------------------- the window

TriagePanel::TriagePanel(MainWindow &w) : QDialog(&w), w_(w), alive_(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("TriagePanel"));
    setWindowTitle(QStringLiteral("Проверка слов"));
    setModal(false);
    createWidgets();

    // After every run: the error list is refilled, then the run closes its bracket.
    QAbstractItemModel *errors = w_.errorList()->model();
    // A reset and appended rows both schedule a refresh; scheduleRefresh folds a burst of signals
    // into one posted refresh.
    connect(errors, &QAbstractItemModel::modelReset, this, &TriagePanel::scheduleRefresh);
    connect(errors, &QAbstractItemModel::rowsInserted, this, &TriagePanel::scheduleRefresh);
    // The callback holds only a weak_ptr to alive_, which the destructor resets first, so a change
    // reported after the panel is gone touches nothing.
    std::weak_ptr<bool> alive = alive_;
    // Any change of the result pane may move the occurrences: a row shown before starts again
    // from the first. Counted here, compared when a row is used: a change costs nothing.
    w_.result().onChange([this, alive](const PaneChange &) {
        if (alive.lock())
            ++textVersion_;
    });
    // The first fill runs here, so a panel opened after a run shows its words at once.
    refresh();
}

TriagePanel::~TriagePanel()
{
    // alive_ goes first, so the pane's callback stops counting; dropping feed_ then joins the
    // worker, and an answer it already posted is dropped by the QPointer check in
    // requestSuggestions.
    alive_.reset();
    feed_.reset();
}

void TriagePanel::createWidgets()
{
    auto *layout = new QVBoxLayout(this);

    auto *filters = new QHBoxLayout;
    auto *classes = new QVBoxLayout;
    // One checkbox per class, stored at the class's numeric value, which is how rowVisible finds a
    // row's box.
    for (int i = 0; i < triage::kClassCount; ++i) {
        const auto c = static_cast<WordClass>(i);
        auto *box = new QCheckBox(QString::fromUtf8(classCaption(c)), this);
        box->setObjectName(QStringLiteral("TriageClass_") + QString::fromLatin1(triage::className(c).data(),
                                                                                static_cast<qsizetype>(triage::className(c).size())));
        box->setChecked(triage::shownByDefault(c));
        // Without focus the boxes leave the keyboard to the list, where handleKey reads the
        // shortcuts.
        box->setFocusPolicy(Qt::NoFocus);
        connect(box, &QCheckBox::toggled, this, &TriagePanel::fillList);
        classes->addWidget(box);
        classBoxes_.push_back(box);
    }
    filters->addLayout(classes);
    auto *right = new QVBoxLayout;
    yoBox_ = new QCheckBox(QStringLiteral("е и ё не различать"), this);
    yoBox_->setObjectName(QStringLiteral("TriageYo"));
    yoBox_->setFocusPolicy(Qt::NoFocus);
    // The ё/е switch changes both which rows show and which candidate comes first, so both are
    // redone.
    connect(yoBox_, &QCheckBox::toggled, this, [this] {
        fillList();
        fillReplacement();
    });
    right->addWidget(yoBox_);
    right->addStretch();
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("TriageSummary"));
    right->addWidget(summary_);
    filters->addLayout(right);
    layout->addLayout(filters);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("TriageList"));
    list_->setColumnCount(4);
    list_->setHeaderLabels({QStringLiteral("Слово"), QStringLiteral("Кол-во"), QStringLiteral("Класс"),
                            QStringLiteral("Варианты (1-5)")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(WordColumn, 170);
    list_->setColumnWidth(CountColumn, 60);
    list_->setColumnWidth(ClassColumn, 110);
    list_->installEventFilter(this);
    // currentItemChanged comes on the press, before itemClicked of the same click; justActivated_
    // carries that over to the handler below.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
        justActivated_ = true;
        runGuarded(this, [this] { onCurrentChanged(); });
    });
    connect(list_, &QTreeWidget::itemClicked, this, [this] {
        // The click that made a row current shows its first occurrence; further clicks step on.
        if (justActivated_) {
            justActivated_ = false;
            return;
        }
        runGuarded(this, [this] { showNextOccurrence(); });
    });
    layout->addWidget(list_, 1);

    auto *edit = new QHBoxLayout;
    edit->addWidget(new QLabel(QStringLiteral("Заменить на:"), this));
    replacement_ = new QLineEdit(this);
    replacement_->setObjectName(QStringLiteral("TriageReplacement"));
    replacement_->installEventFilter(this);
    // textEdited fires only for the user's typing, not for setText, so a typed replacement
    // survives suggestions that arrive later.
    connect(replacement_, &QLineEdit::textEdited, this, [this] { replacementTyped_ = true; });
    edit->addWidget(replacement_, 1);
    layout->addLayout(edit);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption, const QString &hint, void (TriagePanel::*action)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        // No button can become the dialog's default.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus); // the list keeps the focus
        connect(b, &QPushButton::clicked, this, [this, action] { runGuarded(this, [this, action] { (this->*action)(); }); });
        buttons->addWidget(b);
        return b;
    };
    replaceButton_ = button("TriageReplace", QStringLiteral("Заменить"), QStringLiteral("Replace this occurrence (Shift+Enter)"),
                            &TriagePanel::replaceOne);
    replaceAllButton_ = button("TriageReplaceAll", QStringLiteral("Заменить все"),
                               QStringLiteral("Replace every occurrence (Enter)"), &TriagePanel::replaceAll);
    addButton_ = button("TriageAdd", QStringLiteral("Добавить в словарь"), QStringLiteral("Add the word to the dictionary (Insert)"),
                        &TriagePanel::addWord);
    ignoreButton_ = button("TriageIgnore", QStringLiteral("Пропустить"), QStringLiteral("Ignore the word until the program ends (Delete)"),
                           &TriagePanel::ignoreWord);
    layout->addLayout(buttons);
    auto *keys = new QLabel(QStringLiteral("Enter — заменить все, Shift+Enter — заменить здесь, 1–5 — выбрать вариант, "
                                           "Пробел — следующее место, Insert — в словарь, Delete — пропустить, F2 — свой текст"),
                            this);
    keys->setWordWrap(true);
    layout->addWidget(keys);
    resize(640, 520);
}

void TriagePanel::setSuggesterFactory(std::function<triage::SuggestFn()> factory)
{
    suggesterFactory_ = std::move(factory);
    // Dropping the worker joins it; the next request builds a new one with this factory. Rows
    // already suggested keep their words and only the rest are asked again.
    feed_.reset();
    requestSuggestions();
}

void TriagePanel::scheduleRefresh()
{
    // editingList_ covers the panel's own rebuild of the error list in dropListEntries, whose
    // addItem calls emit rowsInserted from the model; blocking the widget's signals does not block
    // the model's.
    if (editingList_ || refreshPosted_)
        return;
    refreshPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        // A run in progress refills the list and then colours: wait for its end.
        if (w_.result().updateDepth() > 0) {
            QTimer::singleShot(20, this, [this] {
                refreshPosted_ = false;
                scheduleRefresh();
            });
            return;
        }
        refreshPosted_ = false;
        runGuarded(this, [this] { refresh(); });
    });
}

void TriagePanel::refresh()
{
    std::vector<std::string> errors;
    QListWidget *box = w_.errorList();
    errors.reserve(static_cast<size_t>(box->count()));
    for (int i = 0; i < box->count(); ++i) {
        const QByteArray bytes = box->item(i)->data(Qt::UserRole).toByteArray();
        // An entry carries its word's pane bytes under Qt::UserRole; one without them falls back
        // to its text converted to pane text.
        errors.push_back(bytes.isNull() ? toPaneText(box->item(i)->text())
                                        : std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    dictionary::Dictionary &cache = w_.wordDictionary();
    std::vector<triage::Row> rows = triage::buildRows(errors, [&cache](std::string_view word) {
        return cache.lookup(word).accepted;
    });
    rows_.clear();
    // Emptied, its size no longer matches rows_, which makes occurrencesOf search again on first
    // use.
    occurrences_.clear();
    rows_.reserve(rows.size());
    // Words ignored with Delete stay out of every later refresh for the panel's lifetime.
    for (triage::Row &r : rows)
        if (!ignored_.count(r.word))
            rows_.push_back(RowState{std::move(r)});
    fillList();
    requestSuggestions();
}

void TriagePanel::requestSuggestions()
{
    // Each call starts a new generation, so answers to earlier calls are dropped in
    // suggestionsFor.
    ++generation_;
    // Rows shown first, then the rest, each in the list's order.
    std::vector<std::pair<size_t, triage::Classified>> jobs;
    // Pass 0 queues the visible rows, pass 1 the hidden ones, skipping gone and already suggested
    // rows: with rows 0..3 of which 1 and 3 are visible, the order is 1, 3, 0, 2.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < rows_.size(); ++i)
            if (!rows_[i].gone && rowVisible(rows_[i]) == (pass == 0) && !rows_[i].row.suggested)
                jobs.emplace_back(i, rows_[i].row.info);
    // pendingSuggestions_ drives the "…" marker in updateItem; without a factory it stays 0 and no
    // marker shows.
    pendingSuggestions_ = suggesterFactory_ ? static_cast<int>(jobs.size()) : 0;
    if (!suggesterFactory_ || jobs.empty())
        return;
    // The worker is created on first need and reused; its callback runs on the worker thread and
    // queues the answer onto the panel's thread.
    if (!feed_) {
        QPointer<TriagePanel> self(this);
        feed_ = std::make_unique<Feed>(suggesterFactory_, [self](uint64_t generation, size_t row, std::vector<std::string> words) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, row, words = std::move(words)]() mutable {
                    if (self)
                        self->suggestionsFor(generation, row, std::move(words));
                },
                Qt::QueuedConnection);
        });
    }
    feed_->submit(generation_, std::move(jobs));
}

void TriagePanel::suggestionsFor(uint64_t generation, size_t row, std::vector<std::string> words)
{
    // The row index is only valid for the rows_ it was taken from; refresh rebuilds rows_ and then
    // starts a new generation, so the generation check also guards the index.
    if (generation != generation_ || row >= rows_.size())
        return;
    RowState &r = rows_[row];
    r.row.suggestions = std::move(words);
    r.row.suggested = true;
    if (pendingSuggestions_ > 0)
        --pendingSuggestions_;
    updateItem(r);
    // The replacement box follows the first candidate only while the user has not typed or chosen
    // one.
    if (&r == current() && !replacementTyped_)
        fillReplacement();
    emit suggestionsArrived();
}

bool TriagePanel::rowVisible(const RowState &r) const
{
    if (r.gone)
        return false;
    if (!classBoxes_[static_cast<size_t>(r.row.info.cls)]->isChecked())
        return false;
    // With ё and е taken as one letter, a word known in the other spelling is no error.
    return !(yoBox_->isChecked() && !r.row.info.yoForm.empty());
}

void TriagePanel::fillList()
{
    // The current row is remembered by its word, not its index, so it stays current across a
    // refill.
    const triage::Row *was = currentRow();
    const std::string keep = was ? was->word : std::string();
    // Blocked so clear() and the refill do not call onCurrentChanged step by step; it runs once at
    // the end.
    const QSignalBlocker block(list_);
    list_->setUpdatesEnabled(false);
    list_->clear();
    QTreeWidgetItem *again = nullptr;
    QList<QTreeWidgetItem *> items;
    for (size_t i = 0; i < rows_.size(); ++i) {
        RowState &r = rows_[i];
        // clear() has deleted every old item, so every pointer is reset before the new ones are
        // made.
        r.item = nullptr;
        if (!rowVisible(r))
            continue;
        r.item = new QTreeWidgetItem;
        // The row's index, read back by current() and shownRows().
        r.item->setData(WordColumn, Qt::UserRole, static_cast<qulonglong>(i));
        r.item->setTextAlignment(CountColumn, Qt::AlignRight | Qt::AlignVCenter);
        updateItem(r);
        if (r.row.word == keep)
            again = r.item;
        items.push_back(r.item);
    }
    list_->addTopLevelItems(items);
    list_->setUpdatesEnabled(true);
    summary_->setText(QStringLiteral("Слов: %1").arg(items.size()));
    if (again || !items.isEmpty())
        list_->setCurrentItem(again ? again : items.front());
    onCurrentChanged();
    emit rowsChanged();
}

void TriagePanel::updateItem(RowState &r)
{
    if (!r.item)
        return;
    r.item->setText(WordColumn, toQString(r.row.word));
    r.item->setText(CountColumn, QString::number(r.row.count));
    r.item->setText(ClassColumn, QString::fromUtf8(classLabel(r.row.info.cls)));
    QStringList shown;
    const std::vector<std::string> offered = triage::candidates(r.row, yoBox_->isChecked(), kCandidates);
    for (size_t k = 0; k < offered.size(); ++k)
        shown << QStringLiteral("%1 %2").arg(k + 1).arg(toQString(offered[k]));
    // Shown while this row's answer is still expected.
    if (!r.row.suggested && pendingSuggestions_ > 0)
        shown << QStringLiteral("…");
    r.item->setText(CandidatesColumn, shown.join(QStringLiteral("   ")));
}

TriagePanel::RowState *TriagePanel::current()
{
    QTreeWidgetItem *item = list_->currentItem();
    if (!item)
        return nullptr;
    const size_t i = item->data(WordColumn, Qt::UserRole).toULongLong();
    // A stale or out-of-range index yields null rather than a wrong row.
    return i < rows_.size() && !rows_[i].gone ? &rows_[i] : nullptr;
}

const triage::Row *TriagePanel::currentRow() const
{
    RowState *r = const_cast<TriagePanel *>(this)->current();
    return r ? &r->row : nullptr;
}

std::vector<const triage::Row *> TriagePanel::shownRows() const
{
    // In the tree's order, which is rows_ order filtered by rowVisible.
    std::vector<const triage::Row *> out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const size_t k = list_->topLevelItem(i)->data(WordColumn, Qt::UserRole).toULongLong();
        out.push_back(&rows_[k].row);
    }
    return out;
}

void TriagePanel::onCurrentChanged()
{
    // A newly current row drops any typed replacement and takes its first candidate.
    replacementTyped_ = false;
    fillReplacement();
    RowState *r = current();
    const bool any = r != nullptr;
    for (QPushButton *b : {replaceButton_, replaceAllButton_, addButton_, ignoreButton_})
        b->setEnabled(any);
    // The first place is selected unless a selection made in the present text version is still
    // recorded.
    if (r && shownOccurrence(*r) < 0)
        selectOccurrence(*r, 0);
}

void TriagePanel::fillReplacement()
{
    RowState *r = current();
    if (!r) {
        replacement_->clear();
        return;
    }
    const std::vector<std::string> offered = triage::candidates(r->row, yoBox_->isChecked(), kCandidates);
    replacement_->setText(offered.empty() ? QString() : toQString(offered.front()));
}

int TriagePanel::shownOccurrence(const RowState &r) const
{
    // The selection made for the row is part of the text's version it was made in.
    return r.shownAt == textVersion_ ? r.shownOccurrence : -1;
}

const std::vector<triage::Occurrence> &TriagePanel::occurrencesOf(const RowState &r)
{
    // Every row's places are found in one pass over the text and kept while the text is the
    // same; the panel's own replacements move them instead of searching again.
    if (occurrences_.size() != rows_.size() || occurrencesAt_ != textVersion_) {
        std::vector<std::string> words;
        words.reserve(rows_.size());
        for (const RowState &row : rows_)
            words.push_back(row.row.word);
        occurrences_ = triage::findAllOccurrences(w_.result().text(), words);
        occurrencesAt_ = textVersion_;
    }
    // The row's slot is found from its address, so r must be an element of rows_.
    return occurrences_[static_cast<size_t>(&r - rows_.data())];
}

void TriagePanel::selectOccurrence(RowState &r, int index)
{
    const std::vector<triage::Occurrence> &occ = occurrencesOf(r);
    if (occ.empty())
        return;
    // The index wraps: with 3 places, index 3 selects the first again, so Space cycles.
    r.shownOccurrence = index % static_cast<int>(occ.size());
    r.shownAt = textVersion_;
    const triage::Occurrence &o = occ[static_cast<size_t>(r.shownOccurrence)];
    w_.result().select(o.start, o.length); // the word box and the view follow, as for ListBox1
}

void TriagePanel::showNextOccurrence()
{
    if (RowState *r = current())
        selectOccurrence(*r, shownOccurrence(*r) + 1);
}

void TriagePanel::chooseCandidate(int n)
{
    RowState *r = current();
    if (!r || n < 1)
        return;
    const std::vector<std::string> offered = triage::candidates(r->row, yoBox_->isChecked(), kCandidates);
    // n counts from 1 as the keys do; a number past the offered candidates leaves the box
    // unchanged.
    if (static_cast<size_t>(n) > offered.size())
        return;
    replacement_->setText(toQString(offered[static_cast<size_t>(n) - 1]));
    // Counts as typed, so a suggestion that arrives later does not overwrite the choice.
    replacementTyped_ = true;
}

void TriagePanel::replaceOne()
{
    replace(false);
}

void TriagePanel::replaceAll()
{
    replace(true);
}

void TriagePanel::replace(bool all)
{
    RowState *r = current();
    if (!r)
        return;
    const std::string replacement = paneReplacement(replacement_->text());
    if (replacement.empty())
        return;
    const std::vector<triage::Occurrence> &occ = occurrencesOf(*r);
    if (occ.empty())
        return;
    std::vector<triage::Occurrence> chosen;
    std::vector<int> nth; // which entries of the word in the error list go
    if (all) {
        chosen = occ;
    } else {
        // A stale or unset selection (-1) falls back to the first place; the modulo keeps k in
        // range.
        const int k = std::max(shownOccurrence(*r), 0) % static_cast<int>(occ.size());
        chosen.push_back(occ[static_cast<size_t>(k)]);
        nth.push_back(k);
    }
    const triage::ReplacePlan plan = triage::planReplace(w_.result().document(), chosen, replacement);
    const uint64_t before = textVersion_;
    if (!w_.resultView()->applyReplacePlan(plan))
        return; // a run is in progress
    // Applying the plan changes the result pane, whose callback bumps textVersion_. The cached
    // places are moved through the plan only if they were current before it, and are then stamped
    // with the new version.
    if (occurrencesAt_ == before) {
        triage::followEdits(occurrences_, plan);
        occurrencesAt_ = textVersion_;
    }
    // The correction count rises by the edits in the plan, not by the places chosen.
    const int replaced = static_cast<int>(plan.edits.size());
    EngineState &st = w_.engineState();
    st.correctionCount += replaced;
    w_.showCounts(st.correctionCount, w_.result().length());
    // For one replacement nth holds the place's index, taken as the index among the word's
    // error-list entries; for all it stays empty and every entry of the word goes.
    dropListEntries(r->row.word, nth, all);
    r->shownOccurrence = -1;
    // A single replacement takes one from the count; all takes the whole count, which removes the
    // row.
    rowDone(*r, all ? r->row.count : 1);
}

void TriagePanel::dropListEntries(const std::string &word, const std::vector<int> &nth, bool all)
{
    QListWidget *box = w_.errorList();
    const QSignalBlocker block(box);
    editingList_ = true;
    int seen = 0;
    std::vector<int> drop;
    // Entries match by the bytes under Qt::UserRole; seen counts the word's entries in list order,
    // so nth = {2} drops its third entry.
    for (int i = 0; i < box->count(); ++i) {
        const QByteArray bytes = box->item(i)->data(Qt::UserRole).toByteArray();
        if (std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())) != word)
            continue;
        if (all || std::find(nth.begin(), nth.end(), seen) != nth.end())
            drop.push_back(i);
        ++seen;
    }
    // At most one drop in eight entries goes one by one from the back, so lower indices stay
    // valid: 3 of 40 go singly, 10 of 40 take the rebuild below.
    if (drop.size() * 8 <= static_cast<size_t>(box->count())) {
        for (auto it = drop.rbegin(); it != drop.rend(); ++it)
            delete box->takeItem(*it);
    } else {
        // Taking many entries out of a long list one by one moves the rest each time: the
        // entries that stay are put back in one go instead.
        std::vector<QListWidgetItem *> keep;
        keep.reserve(static_cast<size_t>(box->count()) - drop.size());
        size_t d = 0;
        // Walks from the back, so the ascending drop is matched from its end; keep gathers
        // survivors in reverse and is added back reversed, which restores their order.
        for (int i = box->count() - 1; i >= 0; --i) {
            QListWidgetItem *item = box->takeItem(i);
            if (d < drop.size() && drop[drop.size() - 1 - d] == i) {
                delete item;
                ++d;
            } else {
                keep.push_back(item);
            }
        }
        box->setUpdatesEnabled(false);
        for (auto it = keep.rbegin(); it != keep.rend(); ++it)
            box->addItem(*it);
        box->setUpdatesEnabled(true);
    }
    editingList_ = false;
}

void TriagePanel::rowDone(RowState &r, int replaced)
{
    r.row.count -= replaced;
    if (r.row.count > 0) {
        updateItem(r);
        // A row that remains moves to its first place in the changed text.
        selectOccurrence(r, 0);
        emit rowsChanged();
        return;
    }
    // The row goes; the one after it (or before, at the end) becomes current.
    r.gone = true;
    QTreeWidgetItem *item = r.item;
    r.item = nullptr;
    // Taken before the delete, so the row now at the same place, or the last row, becomes current.
    const int at = list_->indexOfTopLevelItem(item);
    {
        // Blocked so deleting the current item does not run onCurrentChanged on a half-updated
        // list; it runs once below.
        const QSignalBlocker block(list_);
        delete item;
    }
    const int n = list_->topLevelItemCount();
    summary_->setText(QStringLiteral("Слов: %1").arg(n));
    if (n > 0)
        list_->setCurrentItem(list_->topLevelItem(std::min(at, n - 1)));
    onCurrentChanged();
    emit rowsChanged();
}

void TriagePanel::addWord()
{
    RowState *r = current();
    if (!r)
        return;
    // The main window's add-word path: the word as the text spells it goes through the word
    // box and "Добавить в словарь", with the same file and the same status message.
    if (!occurrencesOf(*r).empty())
        selectOccurrence(*r, std::max(shownOccurrence(*r), 0));
    else
        w_.wordBox()->setText(toQString(r->row.word));
    // When runGuarded returns false the row stays as it was.
    if (!runGuarded(this, [this] { w_.button7Click(); }))
        return;
    rowDone(*r, r->row.count);
}

void TriagePanel::ignoreWord()
{
    RowState *r = current();
    if (!r)
        return;
    // The error list is left untouched; only this panel stops showing the word.
    ignored_.insert(r->row.word);
    rowDone(*r, r->row.count);
}

bool TriagePanel::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Keys in the list go through handleKey; in the replacement box Enter replaces every place
        // and Escape hands the keys back to the list.
        if (watched == list_ && handleKey(ke))
            return true;
        if (watched == replacement_) {
            const int key = ke->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                runGuarded(this, [this] { replaceAll(); });
                list_->setFocus();
                return true;
            }
            if (key == Qt::Key_Escape) {
                list_->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TriagePanel::handleKey(QKeyEvent *e)
{
    // The keypad modifier is masked out, so keypad Enter and keypad digits act as the plain keys.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    std::function<void()> action;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ShiftModifier)
        action = [this] { replaceOne(); };
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier)
        action = [this] { replaceAll(); };
    else if (key >= Qt::Key_1 && key <= Qt::Key_5 && mods == Qt::NoModifier)
        action = [this, key] { chooseCandidate(key - Qt::Key_0); };
    else if (key == Qt::Key_Space && mods == Qt::NoModifier)
        action = [this] { showNextOccurrence(); };
    else if (key == Qt::Key_Insert && mods == Qt::NoModifier)
        action = [this] { addWord(); };
    else if (key == Qt::Key_Delete && mods == Qt::NoModifier)
        action = [this] { ignoreWord(); };
    else if (key == Qt::Key_F2 && mods == Qt::NoModifier)
        action = [this] {
            replacement_->setFocus();
            replacement_->selectAll();
        };
    // A key not listed returns false and reaches the list's own handling.
    if (!action)
        return false;
    runGuarded(this, action);
    return true;
}

// ---------------------------------------------------------------- the menu

TriagePanel *openTriagePanel(MainWindow &w)
{
    // One panel per main window, found again by object name among its direct children, so
    // reopening keeps its ignored words.
    auto *panel = w.findChild<TriagePanel *>(QStringLiteral("TriagePanel"), Qt::FindDirectChildrenOnly);
    if (!panel) {
        panel = new TriagePanel(w);
        // The suggester opens on the panel's worker thread at its first request.
        // Both word folders: the user's own words are candidates too, and an index the shipped
        // folder cannot hold is rebuilt once into the user's cache, not at every open.
        panel->setSuggesterFactory([folders = w.wordFolders()] {
            std::shared_ptr<const dictionary::Suggester> s = dictionary::Suggester::open(
                folders, dictionary::defaultFrequencyFile(folders.shipped), dictionary::defaultCacheFolder());
            // The returned function holds the shared_ptr, so the suggester lives as long as the
            // worker's SuggestFn.
            return triage::SuggestFn([s](std::string_view word, size_t n) { return s->suggest(word, n); });
        });
        // Beside the main window, on its right where the screen has room, so neither covers
        // the result pane.
        const QRect frame = w.frameGeometry();
        const QRect screen = w.screen() ? w.screen()->availableGeometry() : QRect();
        // With the frame's right edge at 1000 and a panel 640 wide, x = 1008; on a screen ending
        // at 1279, 1648 does not fit, so x = max(left, 1279 - 640) = 639.
        int x = frame.right() + 8;
        if (!screen.isNull() && x + panel->width() > screen.right())
            x = std::max(screen.left(), screen.right() - panel->width());
        panel->move(x, frame.top());
    }
    // Brings an existing panel forward as well, and focuses the list so the keys work at once.
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->list()->setFocus();
    return panel;
}

void addTriageMenu(MainWindow &w, QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&Коррекция"));
    menu->setObjectName(QStringLiteral("CorrectionMenu"));
    QAction *open = menu->addAction(QStringLiteral("Проверка слов"));
    open->setObjectName(QStringLiteral("TriageOpen"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F7));
    // The shortcut works whenever the main window is active.
    open->setShortcutContext(Qt::WindowShortcut);
    open->setStatusTip(QStringLiteral("Unknown words of the last run, one row per word"));
    QObject::connect(open, &QAction::triggered, &w, [&w] { runGuarded(&w, [&w] { openTriagePanel(w); }); });
}

} // namespace rivavez::gui
