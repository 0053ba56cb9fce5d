// A correction run through the window and what the user does with its result: the error
// list, the red marks, the counts, jumping to a word, adding it, the carets following.
#include "gui_support.h"

#include "dictionary/dictionary.h"
#include "dictionary/word_folders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

namespace {

void clickEntry(gui::MainWindow &w, int row)
{
    QListWidget *list = w.errorList();
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

struct RunFixture : ::testing::Test {
    Program p;
    void SetUp() override
    {
        p.addWords("ко", {"кот"});
        p.addWords("сп", {"спит"});
        p.addWords("на", {"на"});
        p.show();
    }
    // Types the lines into the source pane as a user would.
    void type(std::initializer_list<const char *> lines)
    {
        gui::PaneView *v = p.w().editorView();
        v->setFocus();
        bool first = true;
        for (const char *line : lines) {
            if (!first)
                QTest::keyClick(v, Qt::Key_Return);
            first = false;
            typeText(v, QString::fromUtf8(line));
        }
    }
};

TEST_F(RunFixture, RunListsErrorsInTextOrderMarksThemRedAndWritesTheCounts)
{
    type({"Москва кот спит", "кот бежит на мышь", "Москва"});
    EXPECT_EQ(p.w().editor().text(), cp("Москва кот спит\r\nкот бежит на мышь\r\nМосква"));

    p.runCorrection();
    gui::MainWindow &w = p.w();
    EXPECT_FALSE(p.dialog().isVisible());
    EXPECT_EQ(listed(w), QStringList({QStringLiteral("москва"), QStringLiteral("бежит"), QStringLiteral("мышь"),
                                      QStringLiteral("москва")}));

    // The marks are red in the view, plain words are not.
    gui::PaneView *v = w.resultView();
    EXPECT_TRUE(v->upToDate());
    EXPECT_EQ(viewText(*v), w.result().text());
    EXPECT_EQ(viewColourAt(*v, v->documentPosition(0)), kRed);
    const int kot = static_cast<int>(cp("Москва ").size());
    EXPECT_EQ(viewColourAt(*v, v->documentPosition(kot)), -1);
    const int begit = w.result().findText(cp("бежит"), 0, w.result().length(), stMatchCase);
    ASSERT_GT(begit, 0);
    EXPECT_EQ(viewColourAt(*v, v->documentPosition(begit)), kRed);

    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 2),
              QStringLiteral("Колличество исправлений %1").arg(w.engineState().correctionCount));
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 1), QStringLiteral("Кол-во символов %1").arg(w.result().length()));
    EXPECT_EQ(w.result().length(), w.editor().length() + 2);

    EXPECT_TRUE(w.errorList()->isVisible());
    EXPECT_TRUE(w.addWordButton()->isVisible());
    EXPECT_TRUE(w.wordBox()->isVisible());
    EXPECT_EQ(w.centralWidget()->size(), QSize(1048, 678));
    EXPECT_EQ(w.result().updateDepth(), 0);
    EXPECT_FALSE(p.dialog().progressTimer()->isActive());
}

TEST_F(RunFixture, ClickOnAListedWordSelectsItsFirstWholeWordOccurrence)
{
    type({"мышьяк и Мышь", "мышь"});
    p.runCorrection();
    gui::MainWindow &w = p.w();
    const int row = static_cast<int>(listed(w).indexOf(QStringLiteral("мышь")));
    ASSERT_GE(row, 0);
    const int entries = w.errorList()->count();
    ASSERT_GT(entries, row + 1) << "the word is listed twice";

    for (int r : {row, static_cast<int>(listed(w).lastIndexOf(QStringLiteral("мышь")))}) {
        clickEntry(w, 0);
        clickEntry(w, r);
        // Not "мышьяк": whole words only, letter case ignored; the word box shows it as written.
        EXPECT_EQ(w.result().selStart(), static_cast<int>(cp("мышьяк и ").size()));
        EXPECT_EQ(w.result().selLength(), 4);
        EXPECT_EQ(w.wordBox()->text(), QStringLiteral("Мышь"));
        EXPECT_EQ(w.resultView()->textCursor().selectedText(), QStringLiteral("Мышь"));
        EXPECT_TRUE(w.resultView()->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
        EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 0), QStringLiteral("Строка:   1   Символ:  10"));
    }
}

TEST_F(RunFixture, AddWordWritesTheWordFileOnceAndReportsIt)
{
    type({"Москва кот"});
    p.runCorrection();
    gui::MainWindow &w = p.w();
    clickEntry(w, 0);
    ASSERT_EQ(w.wordBox()->text(), QStringLiteral("Москва"));

    w.addWordButton()->click();
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), QStringLiteral("слов Москва добавлено"));
    QFile f(QString::fromStdString(dictionary::DictionaryFilePath(p.dicFolder(), cp("Москва"))));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), cp("Москва\r\n"));
    // Adding changes neither the list nor the marks.
    EXPECT_EQ(w.errorList()->count(), 1);
    EXPECT_EQ(w.result().document().attributesAt(0).colour, kRed);

    w.addWordButton()->click();
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), QStringLiteral("слов Москва есть в базе"));
    f.seek(0);
    EXPECT_EQ(f.readAll().toStdString(), cp("Москва\r\n"));

    // The next run accepts the word.
    p.runCorrection();
    EXPECT_EQ(w.errorList()->count(), 0);
}

TEST_F(RunFixture, AddWordTakesTheWordWithoutTheMarksAroundIt)
{
    // Right after a run the word box holds the last marked form, with its space and comma.
    type({"кот Превет, спит"});
    p.runCorrection();
    gui::MainWindow &w = p.w();
    ASSERT_EQ(w.wordBox()->text(), QStringLiteral(" Превет,"));
    w.addWordButton()->click();
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), QStringLiteral("слов Превет добавлено"));
    EXPECT_EQ(entries(p.dic.path()), QStringList({"ко.txt", "на.txt", "пр.txt", "сп.txt"}));
    EXPECT_EQ(readFile(p.dic.path() + QStringLiteral("/пр.txt")), cp("Превет\r\n"));
    p.runCorrection();
    EXPECT_TRUE(listed(w).isEmpty());

    // What the box may hold when typed into or selected by hand.
    struct Row {
        const char *box;
        const char *added; // nullptr: nothing to add
    };
    const Row rows[] = {
        {"«Москва»", "Москва"},
        {"\tдом!\r\n", "дом"},
        {", лес.", "лес"},
        {"  ", nullptr},
        {"\r\n", nullptr},
        {",.!", nullptr},
        {"", nullptr},
    };
    for (const Row &r : rows) {
        const QStringList before = entries(p.dic.path());
        w.wordBox()->setText(QString::fromUtf8(r.box));
        w.addWordButton()->click();
        if (r.added) {
            EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), QStringLiteral("слов %1 добавлено").arg(QString::fromUtf8(r.added)))
                << r.box;
            EXPECT_TRUE(dictionary::LookupWord(p.dicFolder(), cp(r.added)).accepted) << r.box;
        } else {
            EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), QStringLiteral("слово не выбрано: ничего не добавлено")) << r.box;
            EXPECT_EQ(entries(p.dic.path()), before) << r.box;
        }
    }
    // No word file holds a stray space, line break or mark.
    const QString junk = QStringLiteral(" \t\r\n«».,!");
    for (const QString &name : entries(p.dic.path()))
        for (const QString &line : linesOf(readFile(p.dic.path() + QLatin1Char('/') + name)))
            EXPECT_TRUE(!line.isEmpty() && !junk.contains(line.front()) && !junk.contains(line.back())) << name.toStdString();
}

TEST_F(RunFixture, WordFilesKeptBetweenRunsFollowChangesOnDisk)
{
    type({"кот коза"});
    p.runCorrection();
    gui::MainWindow &w = p.w();
    EXPECT_EQ(listed(w), QStringList{QStringLiteral("коза")});
    // Added through the window.
    clickEntry(w, 0);
    w.addWordButton()->click();
    p.runCorrection();
    EXPECT_TRUE(listed(w).isEmpty());
    // Rewritten by another program between two runs.
    p.addWords("ко", {"коза"});
    p.runCorrection();
    EXPECT_EQ(listed(w), QStringList{QStringLiteral("кот")});
}

TEST_F(RunFixture, AddWordFailureIsShownAndKeepsThePanel)
{
    type({"Москва"});
    p.runCorrection();
    gui::MainWindow &w = p.w();
    QTest::qWait(1); // the window takes its new width (a resize refreshes the word box)
    w.setStatusPanel(w.resultStatusBar(), 3, QStringLiteral("прежде"));
    w.wordBox()->setText(QStringLiteral("a/b"));
    const QString message = messageBoxText([&] { w.addWordButton()->click(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot create file"))) << message.toStdString();
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), QStringLiteral("прежде"));
    EXPECT_EQ(w.wordBox()->text(), QStringLiteral("a/b"));
}

// Installed, the window judges with the shipped words and the user's together and adds only
// to the user's folder, which the first addition makes.
TEST_F(RunFixture, InstalledAddWordWritesOnlyTheUserFolder)
{
    QTemporaryDir home;
    const std::string user = home.path().toStdString() + "/.local/share/rivavez/dic/";
    p.w().setWordFolders(dictionary::WordFolders{p.dicFolder(), user});
    type({"Москва кот"});
    p.runCorrection();
    gui::MainWindow &w = p.w();
    ASSERT_EQ(listed(w), QStringList{QStringLiteral("москва")});
    clickEntry(w, 0);
    w.addWordButton()->click();
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), QStringLiteral("слов Москва добавлено"));
    QFile f(QString::fromStdString(user + "мо.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), cp("Москва\r\n"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(p.dicFolder() + "мо.txt")));

    // A shipped word is present already; nothing is written for it.
    w.wordBox()->setText(QStringLiteral("Кот"));
    w.addWordButton()->click();
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), QStringLiteral("слов Кот есть в базе"));
    EXPECT_EQ(QDir(QString::fromStdString(user)).entryList(QDir::Files), QStringList{QStringLiteral("мо.txt")});

    p.runCorrection();
    EXPECT_TRUE(listed(w).isEmpty());
}

TEST_F(RunFixture, CaretsFollowBetweenThePanesByLineAndColumn)
{
    type({"первая строка", "вторая строка", "третья строка текста"});
    p.runCorrection();
    gui::MainWindow &w = p.w();

    // A click in the result at line 3, column 5 puts the source caret there.
    const int target = w.result().lineIndex(2) + 4;
    clickAt(*w.resultView(), target);
    EXPECT_EQ(w.result().selStart(), target);
    EXPECT_EQ(w.caretLine(), 3);
    EXPECT_EQ(w.caretColumn(), 5);
    EXPECT_EQ(w.editor().selStart(), w.editor().lineIndex(2) + 4);
    EXPECT_EQ(w.editorView()->textCursor().position(), w.editorView()->documentPosition(w.editor().lineIndex(2) + 4));

    // A click in the source while a word is selected in the result removes that selection.
    w.result().select(w.result().lineIndex(1), 6);
    EXPECT_EQ(w.wordBox()->text(), QStringLiteral("вторая"));
    clickAt(*w.editorView(), 3);
    EXPECT_EQ(w.result().selLength(), 0);
    EXPECT_EQ(w.result().selStart(), w.result().lineIndex(1));
    EXPECT_EQ(w.wordBox()->text(), QString());
}

TEST_F(RunFixture, ClickInASingleLinePaneMovesNoCaret)
{
    type({"одна строка"});
    p.runCorrection(); // the result holds the line and a break: one line
    gui::MainWindow &w = p.w();
    w.editor().setSelStart(2);
    clickAt(*w.resultView(), 5);
    EXPECT_EQ(w.editor().selStart(), 2);
}

TEST_F(RunFixture, SelectingInTheSourceShowsTheResultsSelectionInTheWordBox)
{
    type({"кот спит", "кот"});
    p.runCorrection();
    gui::MainWindow &w = p.w();
    w.result().select(4, 4);
    EXPECT_EQ(w.wordBox()->text(), QStringLiteral("спит"));
    w.editor().select(0, 3);
    EXPECT_EQ(w.wordBox()->text(), QStringLiteral("спит"));
}

} // namespace
