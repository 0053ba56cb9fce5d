// "Проверка слов": opened from its menu after a run, one row per distinct unknown word, the
// class filters, the actions with their effect on the result pane, the error list and the
// counts, the keyboard flow, the ё check box and undo.
#include "gui_support.h"

#include "mainwindow/triage_panel.h"
#include "tests/engine/test_util.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;
using gui::TriagePanel;

namespace {

// Red runs of the model as "[text]" pieces.
std::string redText(const TextPane &pane)
{
    std::string out;
    // Each span is a half-open pair [a, b) of byte offsets into the single-byte text, so a span
    // (0, 4) gives substr(0, 4), the four letters of "Иили". It is converted to UTF-8 so that
    // expectations can be written as ordinary literals.
    for (auto [a, b] : redSpans(pane))
        out += "[" + cp1251::toUtf8(pane.text().substr(static_cast<size_t>(a), static_cast<size_t>(b - a))) + "]";
    return out;
}

// The view shows what the model holds: text and red, character by character.
void expectViewMatchesModel(gui::MainWindow &w)
{
    gui::PaneView *v = w.resultView();
    // Flushing first lets the view catch up with pending model changes, so the comparison does not
    // see a stale view.
    v->flush();
    ASSERT_EQ(viewText(*v), w.result().text());
    for (int p = 0; p < w.result().length(); ++p) {
        // Line-break bytes are skipped; only the other characters are compared for colour.
        if (w.result().text()[static_cast<size_t>(p)] == '\r' || w.result().text()[static_cast<size_t>(p)] == '\n')
            continue;
        const bool red = w.result().document().attributesAt(static_cast<size_t>(p)).colour == kRed;
        // Model offsets are translated with documentPosition before the view is asked for a
        // colour, and the streamed offset points to the first character that differs.
        ASSERT_EQ(viewColourAt(*v, v->documentPosition(p)) == kRed, red) << "at " << p;
    }
}

// Rows as "word:count:class".
QStringList rowsOf(const TriagePanel &panel)
{
    QStringList out;
    // Rows come in the order the panel shows them, with the current filters applied, so a
    // comparison also checks the sort order.
    for (const triage::Row *r : panel.shownRows())
        out << q(r->word) + QStringLiteral(":%1:").arg(r->count) + QString::fromLatin1(triage::className(r->info.cls).data());
    return out;
}

// Program p owns the main window and the dictionary folder; panel stays null until open() finds
// the window the menu item creates.
struct TriageFixture : ::testing::Test {
    Program p;
    TriagePanel *panel = nullptr;

    void SetUp() override
    {
        // Words are filed under their first two letters, or one for "и". "еще" is stored without
        // ё, so "ещё" in the text is unknown unless the ё box is ticked.
        p.addWords("ко", {"кот", "компакт"});
        p.addWords("сл", {"слово"});
        p.addWords("ил", {"или"});
        p.addWords("ди", {"диск"});
        p.addWords("ав", {"авто"});
        p.addWords("ещ", {"еще"});
        p.addWords("и", {"и"});
        p.show();
    }
    void run(const char *utf8)
    {
        // cp turns the UTF-8 literal into the editor's single-byte encoding.
        p.w().editor().loadFromBytes(cp(utf8));
        p.runCorrection();
        // Lets queued signals from the run reach the panel before the test looks at its rows.
        QCoreApplication::processEvents();
    }
    void open()
    {
        QAction *item = p.w().findChild<QAction *>(QStringLiteral("TriageOpen"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        panel = p.w().findChild<TriagePanel *>(QStringLiteral("TriagePanel"));
        ASSERT_NE(panel, nullptr);
        // No window manager hands activation over on the offscreen platform.
        QApplication::setActiveWindow(panel);
        // Key clicks in later tests need the panel to be the active window, so the test stops here
        // if it never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    }
    // Suggestions from a small table, answered on the panel's worker thread.
    void suggestFrom(std::map<std::string, std::vector<std::string>> table)
    {
        // Keys and suggestions are stored in the single-byte encoding the panel asks in. They are
        // kept behind a shared_ptr so that the factory, and each function it builds on the worker
        // thread, read one table.
        auto shared = std::make_shared<std::map<std::string, std::vector<std::string>>>();
        for (auto &[k, v] : table) {
            std::vector<std::string> words;
            for (auto &s : v)
                words.push_back(cp(s.c_str()));
            (*shared)[cp(k.c_str())] = words;
        }
        panel->setSuggesterFactory([shared] {
            return triage::SuggestFn([shared](std::string_view w, size_t max) {
                auto it = shared->find(std::string(w));
                std::vector<std::string> out = it == shared->end() ? std::vector<std::string>{} : it->second;
                // Honours the panel's limit: with max 1, {"или", "иль"} gives only "или".
                if (out.size() > max)
                    out.resize(max);
                return out;
            });
        });
        // Suggestions are computed on the worker thread, so the test waits, for up to five
        // seconds, until none are pending before it reads the replacement box.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !panel->suggestionsPending(); }, 5000));
    }
    QCheckBox *box(const char *name) { return panel->findChild<QCheckBox *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return panel->findChild<QPushButton *>(QString::fromLatin1(name)); }
    void makeCurrent(const char *wordUtf8)
    {
        QTreeWidget *list = panel->list();
        // Items are matched by their first column. If two rows had the same text, the last one
        // would become current; the assertions check that some row with this word is current.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == QString::fromUtf8(wordUtf8))
                list->setCurrentItem(list->topLevelItem(i));
        ASSERT_NE(panel->currentRow(), nullptr);
        ASSERT_EQ(q(panel->currentRow()->word), QString::fromUtf8(wordUtf8));
    }
    // Panel 2 of the result status bar shows the correction count.
    QString corrections() { return p.w().statusPanel(p.w().resultStatusBar(), 2); }
};

// Covers every class once: "иили" three times (one capitalised), "the" twice (Latin), a Latin n
// inside a Cyrillic word, joined words, a number, a hyphenated compound, curly quotes and "ещё".
const char *kText = "Иили кот иили. the кот, иили слово\"слово переnос 1990 компакт-диск “авто” ещё the";

} // namespace

TEST_F(TriageFixture, MenuOpensAWindowBesideTheMainWindowWithOneRowPerWord)
{
    QAction *item = p.w().findChild<QAction *>(QStringLiteral("TriageOpen"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Проверка слов"));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F7));
    auto *menu = p.w().findChild<QMenu *>(QStringLiteral("CorrectionMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("&Коррекция"));
    run(kText);
    const QSize size = p.w().size();
    open();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Проверка слов"));
    EXPECT_EQ(p.w().size(), size) << "the main window keeps its layout";
    EXPECT_EQ(panel->list()->objectName(), QStringLiteral("TriageList"));
    EXPECT_EQ(panel->list()->columnCount(), 4);

    // Typos, look-alikes and joined words by default; by count, then alphabetically.
    EXPECT_EQ(rowsOf(*panel), QStringList({"иили:3:typo", "ещё:1:typo", "переnос:1:mixed", "слово\"слово:1:joined"}));
    // These four classes start hidden; ticking each one adds its rows.
    for (const char *name : {"TriageClass_latin", "TriageClass_number", "TriageClass_compound", "TriageClass_marks"}) {
        ASSERT_NE(box(name), nullptr) << name;
        EXPECT_FALSE(box(name)->isChecked()) << name;
        box(name)->setChecked(true);
    }
    // Same order rule: "the" with 2 comes right after the 3, and among the 1s the number and the
    // quoted word come before the Cyrillic ones.
    EXPECT_EQ(rowsOf(*panel), QStringList({"иили:3:typo", "the:2:latin", "1990:1:number", "“авто”:1:marks", "ещё:1:typo",
                                           "компакт-диск:1:compound", "переnос:1:mixed", "слово\"слово:1:joined"}));
    box("TriageClass_typo")->setChecked(false);
    EXPECT_FALSE(rowsOf(*panel).join(' ').contains(QStringLiteral("typo")));

    // The look-alike is offered in Cyrillic, the joined words with their space.
    box("TriageClass_typo")->setChecked(true);
    makeCurrent("переnос");
    EXPECT_EQ(panel->replacementBox()->text(), QStringLiteral("перенос"));
    makeCurrent("слово\"слово");
    EXPECT_EQ(panel->replacementBox()->text(), QStringLiteral("слово \"слово"));

    // A new run refills the rows.
    run("иили кот");
    // Rows are rebuilt from the new run rather than merged into the old list: "иили" now counts 1,
    // and every row for a word no longer in the text is gone.
    EXPECT_EQ(rowsOf(*panel), QStringList({"иили:1:typo"}));
}

TEST_F(TriageFixture, RowShowsItsOccurrencesInTheResultPaneOneAfterAnother)
{
    run(kText);
    open();
    makeCurrent("иили");
    // These are character offsets of the three occurrences: "Иили" at 0, "иили" after "Иили кот "
    // at 9, and after "... the кот, " at 24.
    const std::vector<int> starts = {0, 9, 24};
    // Four presses over three occurrences: k % 3 shows that Space wraps from the last occurrence
    // back to the first.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.w().result().selStart(), starts[static_cast<size_t>(k % 3)]) << k;
        EXPECT_EQ(p.w().result().selLength(), 4);
        QTest::keyClick(panel->list(), Qt::Key_Space);
    }
    EXPECT_EQ(p.w().wordBox()->text(), QStringLiteral("иили")) << "the word box follows, as for the error list";
    EXPECT_EQ(QApplication::focusWidget(), panel->list()) << "the window keeps the focus";
}

TEST_F(TriageFixture, ReplaceAllIsOneUndoStepAndTheListsAndCountsFollow)
{
    run(kText);
    const std::string text = p.w().result().text();
    const std::string red = redText(p.w().result());
    const QStringList errors = listed(p.w());
    const int count = p.w().engineState().correctionCount;
    open();
    // The first suggestion fills the replacement box.
    suggestFrom({{"иили", {"или", "иль"}}});
    makeCurrent("иили");
    EXPECT_EQ(panel->replacementBox()->text(), QStringLiteral("или"));

    button("TriageReplaceAll")->click();
    // The capital of "Иили" carries over to "Или". The trailing CRLF is in the run's result
    // whatever the replacement does.
    EXPECT_EQ(p.w().result().text(), cp("Или кот или. the кот, или слово\"слово переnос 1990 компакт-диск “авто” ещё the\r\n"));
    const std::string after = redText(p.w().result());
    EXPECT_EQ(after.find("или"), std::string::npos) << after;
    EXPECT_NE(after.find("the"), std::string::npos) << "other words keep their marks: " << after;
    EXPECT_NE(after.find("слово\"слово"), std::string::npos) << after;
    expectViewMatchesModel(p.w());
    QStringList left = errors;
    left.removeAll(QStringLiteral("иили"));
    EXPECT_EQ(listed(p.w()), left);
    // One correction per replaced occurrence: three.
    EXPECT_EQ(p.w().engineState().correctionCount, count + 3);
    EXPECT_EQ(corrections(), QStringLiteral("Колличество исправлений %1").arg(count + 3));
    EXPECT_FALSE(rowsOf(*panel).join(' ').contains(QStringLiteral("иили")));
    ASSERT_NE(panel->currentRow(), nullptr) << "the next row becomes current";

    // One undo in the result pane takes the whole replacement back, marks included.
    p.w().resultView()->undo();
    EXPECT_EQ(p.w().result().text(), text);
    EXPECT_EQ(redText(p.w().result()), red);
    expectViewMatchesModel(p.w());
}

TEST_F(TriageFixture, ReplaceOneTakesOnlyTheOccurrenceShown)
{
    run(kText);
    open();
    makeCurrent("иили");
    QTest::keyClick(panel->list(), Qt::Key_Space); // the second occurrence
    panel->replacementBox()->setText(QStringLiteral("или"));
    button("TriageReplace")->click();
    // The text is one byte per letter, so 14 bytes span "Иили кот или. ". The first occurrence is
    // untouched and the second is replaced.
    EXPECT_EQ(p.w().result().text().substr(0, 14), cp("Иили кот или. "));
    EXPECT_EQ(listed(p.w()).count(QStringLiteral("иили")), 2);
    EXPECT_EQ(rowsOf(*panel).front(), QStringLiteral("иили:2:typo"));
    expectViewMatchesModel(p.w());
}

TEST_F(TriageFixture, AddGoesThroughTheAddWordPathAndIgnoreLastsTheSession)
{
    run(kText);
    open();
    makeCurrent("иили");
    button("TriageAdd")->click();
    // The word as the text spells it at its first place, in the word file of its prefix.
    EXPECT_EQ(readFile(p.dic.path() + QStringLiteral("/ии.txt")), cp("Иили\r\n"));
    EXPECT_EQ(p.w().statusPanel(p.w().resultStatusBar(), 3), QStringLiteral("слов Иили добавлено"));
    EXPECT_FALSE(rowsOf(*panel).join(' ').contains(QStringLiteral("иили")));
    EXPECT_EQ(listed(p.w()).count(QStringLiteral("иили")), 3) << "adding leaves the error list as it is";

    makeCurrent("переnос");
    button("TriageIgnore")->click();
    EXPECT_FALSE(rowsOf(*panel).join(' ').contains(QStringLiteral("переnос")));
    // A new run reads the dictionary again, so the added word is no longer unknown, while the
    // ignore list lives in the panel and survives the run.
    run(kText);
    EXPECT_EQ(rowsOf(*panel), QStringList({"ещё:1:typo", "слово\"слово:1:joined"}))
        << "the added word is known now, the ignored one stays hidden";
}

TEST_F(TriageFixture, KeyboardClearsTheDocumentWithoutTheMouse)
{
    run(kText);
    open();
    suggestFrom({{"иили", {"иль", "или"}}, {"ещё", {"еще"}}});
    QTreeWidget *list = panel->list();
    list->setFocus();
    makeCurrent("иили");
    // The digit picks a suggestion by its place in the list: 2 picks "или", the second after
    // "иль".
    QTest::keyClick(list, Qt::Key_2);
    EXPECT_EQ(panel->replacementBox()->text(), QStringLiteral("или"));
    QTest::keyClick(list, Qt::Key_Return, Qt::ShiftModifier); // this occurrence only
    // Shift+Return replaced only the first occurrence, leaving two.
    EXPECT_EQ(rowsOf(*panel).front(), QStringLiteral("иили:2:typo"));
    QTest::keyClick(list, Qt::Key_2);
    QTest::keyClick(list, Qt::Key_Return); // the rest
    EXPECT_EQ(p.w().result().text().find(cp("иили")), std::string::npos);
    EXPECT_EQ(p.w().result().text().find(cp("Иили")), std::string::npos);
    EXPECT_EQ(p.w().result().text().substr(0, 3), cp("Или"));

    makeCurrent("ещё");
    QTest::keyClick(list, Qt::Key_Insert);
    EXPECT_EQ(p.w().statusPanel(p.w().resultStatusBar(), 3), QStringLiteral("слов ещё добавлено"));
    makeCurrent("переnос");
    // After "ещё" is added and "переnос" ignored, the joined words are the only row left, so they
    // become current; the assertion below checks this.
    QTest::keyClick(list, Qt::Key_Delete);
    // F2 types a replacement of one's own; Enter there replaces and gives the list the focus back.
    ASSERT_EQ(q(panel->currentRow()->word), QStringLiteral("слово\"слово"));
    QTest::keyClick(list, Qt::Key_F2);
    typeText(panel->replacementBox(), QStringLiteral("слово и слово"));
    QTest::keyClick(panel->replacementBox(), Qt::Key_Return);
    EXPECT_NE(p.w().result().text().find(cp("слово и слово")), std::string::npos);
    EXPECT_TRUE(rowsOf(*panel).isEmpty());
    expectViewMatchesModel(p.w());
}

TEST_F(TriageFixture, YoCheckBoxHidesWordsKnownWithTheOtherLetterAndChangesNothingElse)
{
    run(kText);
    const std::string red = redText(p.w().result());
    const QStringList errors = listed(p.w());
    open();
    QCheckBox *yo = box("TriageYo");
    ASSERT_NE(yo, nullptr);
    EXPECT_EQ(yo->text(), QStringLiteral("е и ё не различать"));
    EXPECT_FALSE(yo->isChecked());
    EXPECT_TRUE(rowsOf(*panel).contains(QStringLiteral("ещё:1:typo")));
    makeCurrent("ещё");
    // The panel offers the dictionary's ё-less spelling as the replacement.
    EXPECT_EQ(panel->replacementBox()->text(), QStringLiteral("еще"));
    yo->setChecked(true);
    EXPECT_FALSE(rowsOf(*panel).join(' ').contains(QStringLiteral("ещё")));
    // The box only filters the panel: the red marks and the error list stay as the run left them.
    EXPECT_EQ(redText(p.w().result()), red);
    EXPECT_EQ(listed(p.w()), errors);
}

TEST_F(TriageFixture, RunsGiveTheSameResultWithTheWindowOpen)
{
    run(kText);
    const std::string text = p.w().result().text();
    const std::string red = redText(p.w().result());
    const QStringList errors = listed(p.w());
    const QString count = corrections();
    open();
    // With suggestions being served on the worker thread, a second run must still match the first
    // in text, marks, errors and count.
    suggestFrom({{"иили", {"или"}}});
    run(kText);
    EXPECT_EQ(p.w().result().text(), text);
    EXPECT_EQ(redText(p.w().result()), red);
    EXPECT_EQ(listed(p.w()), errors);
    EXPECT_EQ(corrections(), count);
}
