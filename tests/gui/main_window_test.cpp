// The main window as it starts: caption, components, menus, status panels, the command-line
// document, hint mode, the source pane's margins and faces.
#include "gui_support.h"

#include "mainwindow/startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

namespace {

const QString kPanelAtStart = QStringLiteral("Строка:   1   Символ:   1");

TEST(MainWindowStart, StartsWithCaptionPanelsAndHiddenErrorColumn)
{
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Rivavez 1.54"));
    EXPECT_EQ(w.statusPanel(w.sourceStatusBar(), 0), kPanelAtStart);
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 0), kPanelAtStart);
    EXPECT_EQ(w.statusPanel(w.sourceStatusBar(), 1), QString());
    EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 1), QString());
    // These controls exist from the start but are hidden until needed.
    for (const char *name : {"ListBox1", "Button7", "Edit1", "Label1", "RichEdit1", "Button3", "Image1"})
        EXPECT_FALSE(w.findChild<QWidget *>(QString::fromLatin1(name))->isVisible()) << name;
    // 899 by 678 is the extent the designed controls give the central widget.
    EXPECT_EQ(w.centralWidget()->size(), QSize(899, 678));
    EXPECT_TRUE(w.editorView()->hasFocus());

    // The user cannot resize it: the window keeps the extent of its controls.
    w.resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.centralWidget()->size(), QSize(899, 678));
}

// The window is not shown here. Only direct children of the central widget are searched, so a
// nested widget of the same name cannot be matched.
TEST(MainWindowStart, ComponentsSitWhereTheDesignPutsThem)
{
    Program p;
    struct Row {
        const char *name;
        QRect geometry;
    };
    const Row rows[] = {
        {"StandardToolBar", {0, 0, 169, 30}}, {"Editor", {0, 33, 899, 221}},  {"StatusBar", {0, 259, 899, 20}},
        {"ToolBar1", {0, 288, 169, 30}},      {"editor2", {0, 320, 899, 230}}, {"StatusBar1", {0, 552, 899, 20}},
        {"Image2", {0, 578, 899, 100}},       {"Button2", {824, 1, 75, 32}},   {"ListBox1", {910, 32, 138, 482}},
        {"Button7", {912, 520, 136, 25}},     {"Edit1", {912, 550, 136, 21}},  {"RichEdit1", {0, 160, 899, 89}},
        {"Button3", {464, 8, 75, 25}},
    };
    for (const Row &r : rows) {
        auto *widget = p.w().centralWidget()->findChild<QWidget *>(QString::fromLatin1(r.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(widget, nullptr) << r.name;
        EXPECT_EQ(widget->geometry(), r.geometry) << r.name;
    }
    for (const char *name : {"Label7", "Label6", "Label1"})
        ASSERT_NE(p.w().findChild<QLabel *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(p.w().findChild<QLabel *>(QStringLiteral("Label7"))->pos(), QPoint(685, 3));
    EXPECT_EQ(p.w().findChild<QLabel *>(QStringLiteral("Label6"))->pos(), QPoint(685, 17));
    EXPECT_EQ(p.w().findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Исправленные ошибки"));
    EXPECT_EQ(p.w().correctionButton()->text(), QStringLiteral("Коррекция"));
    EXPECT_EQ(p.w().addWordButton()->text(), QStringLiteral("Добавить в словарь"));
    EXPECT_EQ(p.w().wordBox()->text(), QString()) << "the creation steps copy the result's (empty) selection";
}

// Every caption of fixed size shows whole with the fonts of this machine: the captions left
// of "Коррекция" grow leftwards up to its edge, the buttons and status panels hold their
// longest texts.
TEST(MainWindowStart, CaptionsShowWholeWithTheLongestTexts)
{
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    struct Row {
        const char *name;
        const char *text;
    };
    // The batch counter comes last: once it shows, the notice makes room for it (below).
    const Row rows[] = {
        {"Label7", "https://www.rivavez-site.invalid"},
        {"Label6", "Обнаружена новая версия"},
        {"Label6", ""},
        {"Label1", "Исправленные ошибки"},
        {"Label1", "Осталось файлов 99999"},
    };
    // Each caption is set and shown in turn, and must fit its size hint, be at least 138 wide,
    // keep its top and end exactly at the left edge of the correction button. QRect::right is
    // inclusive, hence the +1: a label at x 685 that is 139 wide ends at 823, and the button is at
    // 824.
    for (const Row &r : rows) {
        auto *label = w.findChild<QLabel *>(QString::fromLatin1(r.name));
        const int top = label->y();
        label->setText(QString::fromUtf8(r.text));
        label->show();
        QCoreApplication::processEvents();
        EXPECT_GE(label->width(), label->sizeHint().width()) << r.text;
        // At least the designed width, which a short caption keeps.
        EXPECT_GE(label->width(), 138) << r.text;
        EXPECT_EQ(label->geometry().right() + 1, w.correctionButton()->x()) << r.text;
        EXPECT_EQ(label->y(), top) << r.text;
    }
    // The notice and the batch counter share a row: with both shown, neither covers the other.
    auto *notice = w.findChild<QLabel *>(QStringLiteral("Label6"));
    auto *counter = w.findChild<QLabel *>(QStringLiteral("Label1"));
    notice->setText(QStringLiteral("Обнаружена новая версия"));
    counter->setText(QStringLiteral("Осталось файлов 99999"));
    QCoreApplication::processEvents();
    EXPECT_GE(notice->width(), notice->sizeHint().width());
    EXPECT_GE(counter->width(), counter->sizeHint().width());
    EXPECT_FALSE(notice->geometry().intersects(counter->geometry()));
    // 169 is the width of the standard toolbar at the left of that row.
    EXPECT_GT(notice->x(), 169) << "clear of the toolbar";
    // Once the notice is cleared, it returns to its designed place and size.
    notice->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(notice->geometry(), QRect(685, 17, 139, 14));

    // Buttons: the caption inside the button's frame.
    for (QPushButton *b : {w.correctionButton(), w.addWordButton(), p.dialog().startButton()})
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 4, b->width()) << b->text().toStdString();

    // Status panels with long numbers: a pane holds up to ten digits of characters; nine
    // digits of corrections are far beyond any document that fits in memory here.
    struct Panel {
        QStatusBar *bar;
        int index;
        QString text;
    };
    const Panel panels[] = {
        {w.sourceStatusBar(), 0, QStringLiteral("Строка: 65535   Символ: 99999")},
        {w.sourceStatusBar(), 1, QStringLiteral("Кол-во символов 2147483647")},
        {w.resultStatusBar(), 1, QStringLiteral("Кол-во символов 2147483647")},
        {w.resultStatusBar(), 2, QStringLiteral("Колличество исправлений 999999999")},
    };
    // Each status panel is a QLabel named "panel" plus its index inside the bar.
    for (const Panel &panel : panels) {
        w.setStatusPanel(panel.bar, panel.index, panel.text);
        auto *label = panel.bar->findChild<QLabel *>(QStringLiteral("panel%1").arg(panel.index));
        EXPECT_GE(label->width(), label->sizeHint().width()) << panel.text.toStdString();
        EXPECT_EQ(label->text(), panel.text);
    }

    // The add-word panel shares what is left of the bar: a long word is shortened in its
    // middle so that the outcome at the end still shows; the whole text is the tool tip.
    QLabel *added = w.resultStatusBar()->findChild<QLabel *>(QStringLiteral("panel3"));
    const std::pair<QString, QString> outcomes[] = {
        {QStringLiteral("слов превосходительство добавлено"), QStringLiteral(" добавлено")},
        {QStringLiteral("слов человеконенавистничество есть в базе"), QStringLiteral(" есть в базе")},
    };
    // The panel's text is shortened in the middle, while statusPanel still returns the full text;
    // the tool tip holds the full text only when shortening took place.
    for (const auto &[text, outcome] : outcomes) {
        w.setStatusPanel(w.resultStatusBar(), 3, text);
        EXPECT_EQ(w.statusPanel(w.resultStatusBar(), 3), text);
        EXPECT_GE(added->width(), added->sizeHint().width()) << text.toStdString();
        EXPECT_TRUE(added->text().startsWith(QStringLiteral("слов "))) << added->text().toStdString();
        EXPECT_TRUE(added->text().endsWith(outcome)) << added->text().toStdString();
        EXPECT_EQ(added->toolTip(), text);
    }
    w.setStatusPanel(w.resultStatusBar(), 3, QStringLiteral("слов кот добавлено"));
    EXPECT_EQ(added->text(), QStringLiteral("слов кот добавлено"));
    EXPECT_EQ(added->toolTip(), QString());
}

TEST(MainWindowStart, MenusCarryTheirCaptionsAndShortcuts)
{
    Program p;
    struct Item {
        const char *menu;
        const char *caption;
        QKeySequence shortcut;
        bool visible;
    };
    const Item items[] = {
        {"&Файл", "&Открыть - один файл", QKeySequence(Qt::CTRL | Qt::Key_O), true},
        {"&Файл", "Открыть - пакетная обработка", {}, true},
        {"&Файл", "&Печать", QKeySequence(Qt::CTRL | Qt::Key_P), true},
        {"&Файл", "Выход", QKeySequence(Qt::ALT | Qt::Key_X), true},
        {"&Правка", "&Undo", {}, false},
        {"&Правка", "Очистить все", {}, true},
        {"&Справка", "Описание функций", {}, true},
        {"&Справка", "&О программе...", {}, true},
    };
    QMenuBar *bar = p.w().menuBar();
    EXPECT_EQ(bar->objectName(), QStringLiteral("MainMenu"));
    // Menu and item texts are compared with their & mnemonics. When two items share a text, the
    // last match wins.
    for (const Item &it : items) {
        SCOPED_TRACE(it.caption);
        QMenu *menu = nullptr;
        for (QAction *a : bar->actions())
            if (a->text() == QString::fromUtf8(it.menu))
                menu = a->menu();
        ASSERT_NE(menu, nullptr);
        QAction *found = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == QString::fromUtf8(it.caption))
                found = a;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->shortcut(), it.shortcut);
        EXPECT_EQ(found->isVisible(), it.visible);
    }
    // The save command of Ctrl+S has no handler and stays disabled.
    auto *save = p.w().findChild<QAction *>(QStringLiteral("FileSave"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_FALSE(save->isEnabled());
}

TEST(MainWindowStart, PanesUseTimesNewRomanAtNineteenPixels)
{
    Program p;
    p.show();
    // Both views must agree with their models on the default face and show it at 19 pixels.
    for (gui::PaneView *v : {p.w().editorView(), p.w().resultView()}) {
        EXPECT_EQ(v->model().defFaceName(), "Times New Roman");
        EXPECT_EQ(v->font().pixelSize(), 19);
        EXPECT_EQ(v->font().family(), QStringLiteral("Times New Roman"));
    }
    // The source pane keeps 6 pixels free at both sides of its text.
    gui::PaneView *e = p.w().editorView();
    const QRect text = e->viewport()->geometry();
    EXPECT_EQ(text.left() - e->contentsRect().left(), 6);
    // The right margin is measured from the viewport's inclusive right edge plus one to where the
    // vertical scroll bar starts inside the view.
    EXPECT_EQ(e->verticalScrollBar()->mapTo(e, QPoint(0, 0)).x() - (text.right() + 1), 6);
    EXPECT_EQ(text.top(), e->contentsRect().top());
    // With a zero document margin, the viewport's 6 pixel sides are the only space beside the
    // text.
    EXPECT_EQ(p.w().editorView()->document()->documentMargin(), 0);
}

TEST(MainWindowStart, CommandLineDocumentIsLoadedAtFirstShow)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/документ.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file has bare LF line ends; the assertion below shows they are read into the model
        // as CR LF.
        f.write(cp("строка один\nстрока два\n").c_str());
    }
    // The second argument names a path that does not exist; only the first becomes the document.
    Program p({path, QStringLiteral("/nonexistent/second")});
    p.show();
    EXPECT_EQ(p.w().editor().text(), cp("строка один\r\nстрока два\r\n"));
    EXPECT_EQ(p.w().documentPath(), path);
    EXPECT_FALSE(p.w().editor().modified());
    EXPECT_TRUE(p.w().editorView()->hasFocus());
    p.w().editorView()->flush();
    EXPECT_EQ(viewText(*p.w().editorView()), p.w().editor().text());
}

TEST(MainWindowStart, MissingFileOrFolderOnTheCommandLineIsIgnoredSilently)
{
    QTemporaryDir dir;
    // A missing file and an existing folder are each passed as the only argument. A message box
    // during show would make the returned text non-empty.
    for (const QString &arg : {dir.path() + QStringLiteral("/missing.rtf"), dir.path()}) {
        Program p({arg});
        const QString message = messageBoxText([&] { p.show(); });
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(p.w().editor().length(), 0);
        EXPECT_TRUE(p.w().documentPath().isEmpty());
        // The remaining start-up steps ran.
        EXPECT_EQ(p.w().editor().defFaceName(), "Times New Roman");
    }
}

TEST(MainWindowHints, HintModeShowsTheHintOverThePanelsAndRestoresThem)
{
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    w.setStatusPanel(w.sourceStatusBar(), 1, QStringLiteral("Кол-во символов 5"));
    auto *save = w.findChild<QToolButton *>(QStringLiteral("ToolButton2"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->toolTip(), QStringLiteral("Save current file"));

    // An enter event sent straight to the button stands in for the pointer arriving: its tool tip
    // becomes the bar's message and panel 1 is hidden.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), save->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(save, &enter);
    EXPECT_EQ(w.sourceStatusBar()->currentMessage(), QStringLiteral("Save current file"));
    auto *panel = w.sourceStatusBar()->findChild<QLabel *>(QStringLiteral("panel1"));
    EXPECT_FALSE(panel->isVisible());

    // The leave event clears the message and shows the panels again with their earlier texts.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(save, &leave);
    EXPECT_TRUE(w.sourceStatusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(w.statusPanel(w.sourceStatusBar(), 1), QStringLiteral("Кол-во символов 5"));
    EXPECT_EQ(w.statusPanel(w.sourceStatusBar(), 0), kPanelAtStart);
}

TEST(MainWindowCaret, PositionPanelRightAlignsInThreePlacesAndGrows)
{
    Program p;
    std::string text;
    for (int i = 0; i < 1234; ++i)
        text += "x\r\n";
    text += "abcdefgh";
    p.w().result().clear();
    p.w().result().linesAdd(text);
    p.w().result().setSelStart(static_cast<int>(text.size()) - 4);
    EXPECT_EQ(p.w().statusPanel(p.w().resultStatusBar(), 0), QStringLiteral("Строка: 1235   Символ:   5"));
    EXPECT_EQ(p.w().caretLine(), 1235);
    EXPECT_EQ(p.w().caretColumn(), 5);
}

TEST(MainWindowCommands, ClearAllEmptiesThePanesOnly)
{
    Program p;
    gui::MainWindow &w = p.w();
    // Each pane gets text and a modified flag, so the clear can be seen to reset both.
    for (TextPane *pane : {&w.editor(), &w.result(), &w.buffer()}) {
        pane->linesAdd("text");
        pane->setModified(true);
    }
    w.errorList()->addItem(QStringLiteral("слово"));
    w.n6Click();
    for (TextPane *pane : {&w.editor(), &w.result(), &w.buffer()}) {
        EXPECT_EQ(pane->length(), 0);
        EXPECT_FALSE(pane->modified());
    }
    // The error list keeps its entry: the command empties the panes and nothing else.
    EXPECT_EQ(w.errorList()->count(), 1);
}

TEST(MainWindowCommands, CurrentTextAttributesPicksSelectionOrDefault)
{
    Program p;
    TextPane &e = p.w().editor();
    e.linesAdd(cp("абвгд"));
    // select(1, 3) covers positions 1 to 3, so only those take the new face; positions 0 and 4
    // keep the empty face, and the default face is unchanged.
    e.select(1, 3);
    p.w().setCurrentFaceName(e, "Arial");
    EXPECT_EQ(e.document().attributesAt(0).face, "");
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(e.document().attributesAt(i).face, "Arial");
    EXPECT_EQ(e.document().attributesAt(4).face, "");
    EXPECT_NE(e.defFaceName(), "Arial");

    // With the selection collapsed, the call changes the pane's default face, and the characters
    // already given a face keep it.
    e.setSelStart(0);
    p.w().setCurrentFaceName(e, "Courier New");
    EXPECT_EQ(e.defFaceName(), "Courier New");
    EXPECT_EQ(e.document().attributesAt(1).face, "Arial");

    // The view shows both: the selection's face on its characters, the default elsewhere.
    p.w().editorView()->flush();
    EXPECT_EQ(p.w().editorView()->font().family(), QStringLiteral("Courier New"));
    QTextCursor c(p.w().editorView()->document());
    // In this one-line text, document position 2 is pane position 2, inside the range given the
    // other face.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
}

} // namespace

namespace {

TEST(MainWindowStart, StandardButtonsSpeakRussian)
{
    // The translation is installed into the shared application before the box is built. The &
    // mnemonics are removed from the button texts before they are compared.
    gui::installRussianTranslation(*qApp);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
}

} // namespace
