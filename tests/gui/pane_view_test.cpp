// The pane view against its model: the user's edits reach the model as the same edit (CR LF in
// the model, one separator in the view), program changes are rendered, colours and the
// clipboard's rich text travel both ways.
#include "gui_support.h"

#include "engine/formats.h"
#include "mainwindow/pane_text.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;
using rivavez::gui::PaneView;

namespace {

// Each test gets its own model and a view built over it; the view is shown and focused so that
// QTest key clicks and typed text reach it.
struct ViewFixture : ::testing::Test {
    TextPane pane;
    std::unique_ptr<PaneView> view;

    void SetUp() override
    {
        view = std::make_unique<PaneView>(pane);
        view->resize(600, 300);
        view->show();
        view->setFocus();
    }
    // Resetting the view here destroys it before the pane it was built over, whatever order the
    // members would otherwise be destroyed in.
    void TearDown() override { view.reset(); }

    // The text goes in through linesAdd, so the model ends with a CR LF: setText("первый") leaves
    // "первый\r\n". flush makes the view render it now instead of waiting for the event loop.
    void setText(const char *utf8)
    {
        pane.clear();
        pane.linesAdd(cp(utf8));
        view->flush();
    }
    // Positions are model positions counted in code-page characters, where a line break takes two,
    // CR and LF. flush moves the view's caret to match.
    void caretTo(int panePos)
    {
        pane.setSelStart(panePos);
        view->flush();
    }
    // Checks that view and model agree in both text and selection. The view's cursor ends are
    // mapped back through panePosition before comparing, because a line break is one position in
    // the view's document and two in the model.
    void expectInStep()
    {
        EXPECT_EQ(viewText(*view), pane.text());
        const QTextCursor c = view->textCursor();
        EXPECT_EQ(view->panePosition(c.selectionStart()), pane.selStart());
        EXPECT_EQ(view->panePosition(c.selectionEnd()) - view->panePosition(c.selectionStart()), pane.selLength());
    }
};

TEST_F(ViewFixture, TypedTextReachesTheModelWithCrLfLineBreaks)
{
    // Typed through key events, as a user would, so the edit has to travel from the view to the
    // model.
    typeText(view.get(), QStringLiteral("Привет"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    typeText(view.get(), QStringLiteral("мир, ёж"));
    EXPECT_EQ(pane.text(), cp("Привет\r\nмир, ёж"));
    EXPECT_TRUE(pane.modified());
    EXPECT_EQ(pane.selStart(), pane.length());
    expectInStep();
}

// Shift+Return must reach the model as the same CR LF that a plain Return gives.
TEST_F(ViewFixture, ShiftReturnMakesAnOrdinaryLineBreak)
{
    typeText(view.get(), QStringLiteral("а"));
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ShiftModifier);
    typeText(view.get(), QStringLiteral("б"));
    EXPECT_EQ(pane.text(), cp("а\r\nб"));
    expectInStep();
}

// ä has no place in the pane's code page, so it becomes '?' in both view and model; € keeps its
// own character.
TEST_F(ViewFixture, CharactersOutsideTheCodePageBecomeQuestionMarksInViewAndModel)
{
    typeText(view.get(), QStringLiteral("aä€"));
    EXPECT_EQ(pane.text(), cp("a?€"));
    expectInStep();
}

TEST_F(ViewFixture, EditsAcrossLineBreaksKeepViewAndModelAlike)
{
    // One named edit and the whole model text expected after it. Every case starts from
    // "один\r\nдва\r\nтри\r\n".
    struct Case {
        const char *name;
        std::function<void(ViewFixture &)> edit;
        const char *expected;
    };
    const Case cases[] = {
        {"backspace at a line start joins the lines",
         [](ViewFixture &f) {
             // The caret goes to the start of the second line. One Backspace must remove both CR
             // and LF.
             f.caretTo(static_cast<int>(cp("один\r\n").size()));
             QTest::keyClick(f.view.get(), Qt::Key_Backspace);
         },
         "одиндва\r\nтри\r\n"},
        {"delete at a line end joins the lines",
         [](ViewFixture &f) {
             // The caret sits just before the first CR LF. One Delete must remove the whole break.
             f.caretTo(static_cast<int>(cp("один\r\nдва").size()));
             QTest::keyClick(f.view.get(), Qt::Key_Delete);
         },
         "один\r\nдватри\r\n"},
        {"a selection over two breaks is deleted",
         [](ViewFixture &f) {
             // The selection starts at 2, after "од", and covers "ин\r\nдва\r\nт". Deleting it
             // leaves "од" followed by "ри\r\n".
             f.pane.select(2, static_cast<int>(cp("ин\r\nдва\r\nт").size()));
             f.view->flush();
             QTest::keyClick(f.view.get(), Qt::Key_Delete);
         },
         "одри\r\n"},
        {"return in the middle of a line splits it",
         [](ViewFixture &f) {
             // Position 2 falls between "од" and "ин", so Return splits the first line there.
             f.caretTo(2);
             QTest::keyClick(f.view.get(), Qt::Key_Return);
         },
         "од\r\nин\r\nдва\r\nтри\r\n"},
    };
    // The text is reset for each case so the cases stay independent, and SCOPED_TRACE names the
    // case that fails.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setText("один\r\nдва\r\nтри");
        c.edit(*this);
        EXPECT_EQ(pane.text(), cp(c.expected));
        expectInStep();
    }
}

TEST_F(ViewFixture, PastedMultiLineTextArrivesWithCrLf)
{
    setText("начало конец");
    caretTo(static_cast<int>(cp("начало ").size()));
    // The clipboard holds all three line-break forms (LF, CR LF, lone CR). Each must arrive in the
    // model as CR LF.
    QApplication::clipboard()->setText(QStringLiteral("раз\nдва\r\nтри\rчетыре "));
    view->pasteFromClipboard();
    EXPECT_EQ(pane.text(), cp("начало раз\r\nдва\r\nтри\r\nчетыре конец\r\n"));
    expectInStep();

    // One paste is one undo step, and undo brings the model back too.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    // A single Ctrl+Z removes the whole pasted block, not only its last line.
    EXPECT_EQ(pane.text(), cp("начало конец\r\n"));
    expectInStep();
}

TEST_F(ViewFixture, ProgramChangesAreRenderedOnceTheUpdateBracketCloses)
{
    setText("первый");
    // Between beginUpdate and endUpdate the view must not redraw, even after processEvents, and
    // must refuse edits.
    pane.beginUpdate();
    pane.clear();
    pane.linesAdd(cp("второй текст"));
    // "второй" is six characters, so 0..5 become red and position 6, the space, stays uncoloured.
    // The view reports that as -1.
    pane.colourRange(0, 6, kRed);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewText(*view), cp("первый\r\n")) << "nothing is drawn inside the bracket";
    EXPECT_TRUE(view->isReadOnly()) << "a view behind its model takes no edits";
    pane.endUpdate();
    EXPECT_EQ(viewText(*view), cp("второй текст\r\n"));
    EXPECT_EQ(viewColourAt(*view, 0), kRed);
    EXPECT_EQ(viewColourAt(*view, 6), -1);
    EXPECT_FALSE(view->isReadOnly());
    // The program's colouring is not the user's edit: nothing to undo.
    EXPECT_FALSE(view->canUndoNow());
}

TEST_F(ViewFixture, ChangesOutsideABracketAreCoalescedUntilTheEventLoopOrInput)
{
    setText("а");
    // Outside a bracket, several changes pile up and the view reports itself behind until the
    // event loop runs.
    pane.linesAdd(cp("б"));
    pane.linesAdd(cp("в"));
    EXPECT_FALSE(view->upToDate());
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->upToDate());
    EXPECT_EQ(viewText(*view), cp("а\r\nб\r\nв\r\n"));

    // This change is not yet rendered when keys arrive. The view has to catch up before applying
    // the input, or "д" would land before "г".
    pane.linesAdd(cp("г"));
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    typeText(view.get(), QStringLiteral("д"));
    EXPECT_EQ(pane.text(), cp("а\r\nб\r\nв\r\nг\r\nд"));
    expectInStep();
}

TEST_F(ViewFixture, TypingTakesTheColourOfTheCharacterBeforeTheCaret)
{
    setText("красное слово");
    // "красное" is seven characters, so 0..6 are red and position 7, the space, is not.
    pane.colourRange(0, 7, kRed);
    view->flush();

    caretTo(7); // right after the red word
    typeText(view.get(), QStringLiteral("X"));
    EXPECT_EQ(pane.document().attributesAt(7).colour, kRed);
    EXPECT_EQ(viewColourAt(*view, 7), kRed);

    caretTo(static_cast<int>(cp("красноеX ").size())); // after a plain space, before "слово"
    typeText(view.get(), QStringLiteral("Y"));
    const int y = static_cast<int>(cp("красноеX ").size());
    // A letter typed after an uncoloured space takes no colour: kNoColour in the model, -1 in the
    // view.
    EXPECT_EQ(pane.document().attributesAt(static_cast<size_t>(y)).colour, kNoColour);
    EXPECT_EQ(viewColourAt(*view, y), -1);

    // At a line start the next line's red word must not colour the typing.
    setText("a\r\nслово");
    // Position 3 is the first character after "a\r\n". "слово" is five characters, all red.
    pane.colourRange(3, 5, kRed);
    view->flush();
    caretTo(3);
    typeText(view.get(), QStringLiteral("Z"));
    EXPECT_EQ(pane.document().attributesAt(3).colour, kNoColour);
    // documentPosition maps model 3 to document 2, because the CR LF before it is a single
    // position in the view.
    EXPECT_EQ(viewColourAt(*view, view->documentPosition(3)), -1);
    expectInStep();
}

TEST_F(ViewFixture, SelectionFollowsBothWays)
{
    setText("раз\r\nдва\r\nтри");
    int notified = 0;
    pane.onSelectionChange([&] { ++notified; });

    // Model -> view: positions after a line break are one smaller in the document.
    pane.select(5, 3);
    // "раз\r\n" takes five model positions, so select(5, 3) covers "два".
    view->flush();
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("два"));

    // View -> model, with the model's notification.
    notified = 0;
    QTextCursor c = view->textCursor();
    // Model 10..13 covers "три", after the two CR LF breaks. The cursor is set through
    // documentPosition so it lands on those characters in the view.
    c.setPosition(view->documentPosition(10));
    c.setPosition(view->documentPosition(13), QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    EXPECT_EQ(pane.selStart(), 10);
    EXPECT_EQ(pane.selLength(), 3);
    EXPECT_EQ(pane.selText(), cp("три"));
    // Only at least one notification is required, since moving the cursor in two steps may notify
    // more than once.
    EXPECT_GE(notified, 1);
}

TEST_F(ViewFixture, CopyOffersRtfWithColoursAndPlainText)
{
    setText("синее красное");
    // "синее " is six characters and "красное" seven, so the red run covers 6..12. select(3, 10)
    // then takes "ее красное".
    pane.colourRange(6, 7, kRed);
    view->flush();
    pane.select(3, 10);
    view->flush();
    view->copyToClipboard();

    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), QStringLiteral("ее красное"));
    // The rich text is offered under both RTF MIME names, alongside the plain text.
    ASSERT_TRUE(mime->hasFormat(QStringLiteral("text/rtf")));
    ASSERT_TRUE(mime->hasFormat(QStringLiteral("application/rtf")));
    const QByteArray rtf = mime->data(QStringLiteral("text/rtf"));
    // The copied RTF is read back with the engine's own reader. The red run starts at 3 in the
    // copy, after the uncoloured "ее ".
    const auto doc = readRtf(std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())));
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->text, cp("ее красное"));
    EXPECT_EQ(doc->attributesAt(0).colour, kNoColour);
    EXPECT_EQ(doc->attributesAt(3).colour, kRed);

    // Pasting it back brings the colours into view and model alike.
    caretTo(0);
    view->pasteFromClipboard();
    // The paste goes in at 0 ahead of the old text. The model's colours must match the RTF: red
    // from 3, none at 0.
    EXPECT_EQ(pane.text(), cp("ее красноесинее красное\r\n"));
    EXPECT_EQ(pane.document().attributesAt(3).colour, kRed);
    EXPECT_EQ(pane.document().attributesAt(0).colour, kNoColour);
    EXPECT_EQ(viewColourAt(*view, 3), kRed);
    expectInStep();
}

TEST_F(ViewFixture, CutRemovesTheSelectionAndUndoBringsItBack)
{
    setText("один два");
    // select(0, 5) takes "один " with its trailing space, so "два\r\n" is what remains.
    pane.select(0, 5);
    view->flush();
    view->cutToClipboard();
    EXPECT_EQ(pane.text(), cp("два\r\n"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("один "));
    ASSERT_TRUE(view->canUndoNow());
    view->undoLastEdit();
    EXPECT_EQ(pane.text(), cp("один два\r\n"));
    expectInStep();
}

TEST_F(ViewFixture, AReadOnlyPaneRefusesTheUsersEdits)
{
    setText("текст");
    // After setReadOnly on the model, both typing and pasting must leave the text unchanged.
    pane.setReadOnly(true);
    caretTo(0);
    typeText(view.get(), QStringLiteral("x"));
    QApplication::clipboard()->setText(QStringLiteral("y"));
    view->pasteFromClipboard();
    EXPECT_EQ(pane.text(), cp("текст\r\n"));
    EXPECT_FALSE(view->canPasteNow());
}

TEST(PaneViewDrops, FileDragsAreLeftToTheWindow)
{
    // Probe only makes the protected canInsertFromMimeData callable from the test.
    struct Probe : PaneView {
        using PaneView::PaneView;
        using PaneView::canInsertFromMimeData;
    };
    TextPane pane;
    Probe view(pane);
    QMimeData files;
    // This data also carries text, yet the URLs alone make the view refuse it.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.rtf"))});
    files.setText(QStringLiteral("/tmp/a.rtf"));
    EXPECT_FALSE(view.canInsertFromMimeData(&files));
    QMimeData text;
    text.setText(QStringLiteral("слово"));
    EXPECT_TRUE(view.canInsertFromMimeData(&text));
}

} // namespace
