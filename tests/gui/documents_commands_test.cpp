// The window's own document commands: the open dialog, dropped files and their save question.
#include "gui_support.h"

#include <QApplication>
#include <QDir>
#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const std::string &bytes)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

void chooseInOpenDialog(const QString &path)
{
    onNextModal([path](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(d, nullptr);
        d->selectFile(path);
        QMetaObject::invokeMethod(d, "accept");
    });
}

TEST(DocumentCommands, FileOpenLoadsTextAndRtfAndWritesTheCharacterCount)
{
    QTemporaryDir dir;
    Program p;
    p.show();
    const QString txt = writeFile(dir, QStringLiteral("письмо.txt"), cp("раз\nдва"));
    chooseInOpenDialog(txt);
    p.w().fileOpen();
    EXPECT_EQ(p.w().editor().text(), cp("раз\r\nдва"));
    EXPECT_EQ(p.w().documentPath(), txt);
    EXPECT_EQ(p.w().statusPanel(p.w().sourceStatusBar(), 1), QStringLiteral("Кол-во символов 8"));

    const QString rtf = writeFile(dir, QStringLiteral("a.RTF"), "{\\rtf1\\ansi\\ansicpg1251 {\\colortbl;\\red255\\green0\\blue0;}\\cf1 \\'e0\\'e1\\cf0  c\\par}");
    chooseInOpenDialog(rtf);
    p.w().fileOpen();
    EXPECT_EQ(p.w().editor().text().substr(0, 5), cp("аб c"));
    EXPECT_EQ(p.w().editor().document().attributesAt(0).colour, kRed);
    EXPECT_FALSE(p.w().editor().modified());
}

TEST(DocumentCommands, WordDocumentsNeedTheConverter)
{
    QTemporaryDir dir;
    Program p;
    p.show();
    p.w().editor().linesAdd(cp("прежний текст"));
    // The whole path counts: a text file in a folder named Old.docs is a Word document too.
    QDir(dir.path()).mkdir(QStringLiteral("Old.docs"));
    const QString path = writeFile(dir, QStringLiteral("Old.docs/a.txt"), "x");
    p.w().setStatusPanel(p.w().sourceStatusBar(), 1, QStringLiteral("прежде"));
    chooseInOpenDialog(path);
    const QString message = messageBoxText([&] { p.w().fileOpen(); });
    EXPECT_EQ(message, QStringLiteral("MS Word не установлен"));
    EXPECT_EQ(p.w().editor().text(), cp("прежний текст\r\n"));
    EXPECT_EQ(p.w().statusPanel(p.w().sourceStatusBar(), 1), QStringLiteral("прежде"));
}

TEST(DocumentCommands, DroppedFileReplacesTheSourceAfterTheSaveQuestion)
{
    QTemporaryDir dir;
    const QString dropped = writeFile(dir, QStringLiteral("новый.docx"), cp("новый"));
    Program p;
    p.show();
    gui::MainWindow &w = p.w();

    // Unmodified text is replaced without a question; a DOCX dropped is loaded directly.
    w.editor().linesAdd(cp("старый"));
    EXPECT_TRUE(messageBoxText([&] { w.dropFile(dropped); }).isEmpty());
    EXPECT_EQ(w.editor().text(), cp("новый"));

    // Unsaved edits: Cancel keeps them, No replaces them.
    typeText(w.editorView(), QStringLiteral("!"));
    ASSERT_TRUE(w.editor().modified());
    for (auto [answer, expected] : {std::pair{QMessageBox::Cancel, "!новый"}, std::pair{QMessageBox::No, "новый"}}) {
        QString question;
        onNextModal([&question, answer = answer](QWidget *box) {
            auto *b = qobject_cast<QMessageBox *>(box);
            ASSERT_NE(b, nullptr);
            question = b->text();
            b->button(answer)->click();
        });
        w.editor().setSelStart(0);
        w.dropFile(dropped);
        EXPECT_TRUE(question.startsWith(QStringLiteral("Save changes to "))) << question.toStdString();
        EXPECT_EQ(w.editor().text().substr(0, std::string(cp(expected)).size()), cp(expected));
    }

    // The window takes file drops from the shell; the first file is the one loaded.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(writeFile(dir, QStringLiteral("b.txt"), "bee")), QUrl::fromLocalFile(dropped)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    QTest::qWait(1);
    EXPECT_EQ(w.editor().text(), "bee");
}

} // namespace
