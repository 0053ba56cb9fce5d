// The edit commands: Ctrl+Z/X/C/V act on the source pane wherever the focus is while they are
// enabled, and leave the key to the focused control when they are not; the result toolbar's
// buttons act on the result pane.
#include "gui_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

namespace {

// Each test gets a new program whose source and result panes each hold one line. The error list
// and word box are shown so they can take focus. The clipboard starts empty so that a clipboard
// check cannot pass on text left by an earlier test.
struct EditFixture : ::testing::Test {
    Program p;
    gui::MainWindow &w = p.w();

    void SetUp() override
    {
        p.show();
        w.editor().linesAdd(cp("исходный текст"));
        w.result().linesAdd(cp("итоговый текст"));
        w.errorList()->show();
        w.wordBox()->show();
        w.errorList()->addItem(QStringLiteral("слово"));
        // The views are flushed after the model edits, and then compared with the models as the
        // later tests do, so the keys act on the text the views show.
        w.editorView()->flush();
        w.resultView()->flush();
        QApplication::clipboard()->clear();
    }
    // Focus is set before the click because a disabled command leaves the key to whichever control
    // has focus; the click always carries Ctrl.
    void press(QWidget *focus, Qt::Key key)
    {
        focus->setFocus();
        QTest::keyClick(focus, key, Qt::ControlModifier);
    }
};

TEST_F(EditFixture, CopyAndCutTakeTheSourceSelectionWhereverTheFocusIs)
{
    w.editor().select(0, 8); // "исходный"
    w.result().select(0, 8); // "итоговый"
    w.editorView()->flush();
    w.resultView()->flush();

    // Focus goes to four controls in turn, ending with the source view itself. Each copy must
    // yield the source word, never the result word that sits at the same range 0..8.
    for (QWidget *focus : std::initializer_list<QWidget *>{w.resultView(), w.errorList(), w.wordBox(), w.editorView()}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        QApplication::clipboard()->clear();
        press(focus, Qt::Key_C);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("исходный"));
    }

    // Cut from the result view removes the 8 source characters, leaving " текст" and the line's CR
    // LF in the source model; the result pane stays whole.
    press(w.resultView(), Qt::Key_X);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("исходный"));
    EXPECT_EQ(w.editor().text(), cp(" текст\r\n"));
    EXPECT_EQ(w.result().text(), cp("итоговый текст\r\n"));

    // Paste puts it back at the source caret, undo takes the paste back.
    press(w.errorList(), Qt::Key_V);
    EXPECT_EQ(w.editor().text(), cp("исходный текст\r\n"));
    EXPECT_EQ(w.result().text(), cp("итоговый текст\r\n"));
    // Ctrl+Z with focus on the result view takes back the source paste, because the source has an
    // undo step.
    press(w.resultView(), Qt::Key_Z);
    EXPECT_EQ(w.editor().text(), cp(" текст\r\n"));
    EXPECT_EQ(w.result().text(), cp("итоговый текст\r\n"));
    // After the cut, paste and undo, the source view must again agree with its model.
    EXPECT_EQ(viewText(*w.editorView()), w.editor().text());
}

TEST_F(EditFixture, DisabledCommandsLeaveTheKeyToTheFocusedPane)
{
    // A source selection collapsed at 0, followed by a fresh state update, disables copy, cut and
    // undo, so the keys below reach the focused result view's own handling.
    w.editor().setSelStart(0);
    w.result().select(0, 8);
    w.resultView()->flush();
    w.actionList2Update();
    EXPECT_FALSE(w.editCopyCmd()->isEnabled());
    EXPECT_FALSE(w.editCutCmd()->isEnabled());
    EXPECT_FALSE(w.editUndoCmd()->isEnabled());

    press(w.resultView(), Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("итоговый"));
    // The pane's own copy also offers rich text.
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));

    press(w.resultView(), Qt::Key_X);
    EXPECT_EQ(w.result().text(), cp(" текст\r\n"));
    // Nothing to undo in the source: the result pane undoes its own cut.
    press(w.resultView(), Qt::Key_Z);
    EXPECT_EQ(w.result().text(), cp("итоговый текст\r\n"));
    EXPECT_EQ(w.editor().text(), cp("исходный текст\r\n"));
}

TEST_F(EditFixture, EnabledStatesFollowSelectionClipboardAndUndo)
{
    // No source selection, and the clipboard emptied in SetUp, so paste and the toolbar's copy
    // button are both off.
    w.editor().setSelStart(0);
    w.actionList2Update();
    EXPECT_FALSE(w.editPasteCmd()->isEnabled());
    auto *copyButton = w.findChild<QToolButton *>(QStringLiteral("CopyButton"));
    ASSERT_NE(copyButton, nullptr);
    EXPECT_FALSE(copyButton->isEnabled());

    // Three selected characters and clipboard text enable copy, cut and paste; undo stays off
    // because nothing has been typed yet.
    w.editor().select(0, 3);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    w.actionList2Update();
    EXPECT_TRUE(w.editCopyCmd()->isEnabled());
    EXPECT_TRUE(w.editCutCmd()->isEnabled());
    EXPECT_TRUE(w.editPasteCmd()->isEnabled());
    EXPECT_TRUE(copyButton->isEnabled());
    EXPECT_FALSE(w.editUndoCmd()->isEnabled());

    // One typed character gives the source pane an undo step.
    typeText(w.editorView(), QStringLiteral("у"));
    w.actionList2Update();
    EXPECT_TRUE(w.editUndoCmd()->isEnabled());
}

TEST_F(EditFixture, ResultToolbarButtonsActOnTheResultPane)
{
    // Both panes select their first word, so each click below must take the result's word and
    // leave the source alone.
    w.editor().select(0, 8);
    w.result().select(0, 8);
    w.resultView()->flush();
    // An ASSERT inside the lambda returns only from the lambda, so the test goes on after a
    // missing button.
    auto click = [&](const char *name) {
        auto *b = w.findChild<QToolButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->isEnabled());
        b->click();
    };
    click("ToolButton6");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("итоговый"));
    click("ToolButton8");
    EXPECT_EQ(w.result().text(), cp(" текст\r\n"));
    EXPECT_EQ(w.editor().text(), cp("исходный текст\r\n"));
    click("ToolButton7");
    EXPECT_EQ(w.result().text(), cp("итоговый текст\r\n"));

    // With an empty clipboard the paste button still works and changes nothing.
    QApplication::clipboard()->clear();
    click("ToolButton7");
    EXPECT_EQ(w.result().text(), cp("итоговый текст\r\n"));
}

} // namespace
