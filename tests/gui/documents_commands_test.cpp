// The window's document commands end to end: the open command (directly and through the
// Word converter), dropped files and their save question, saving and printing the result.
// File dialogs are answered by script; Word documents go through the real converter.
#include "gui_support.h"

#include "documents/word_import.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

namespace {

// A colour table whose entry 1 is pure red (255, 0, 0); \cf1 colours the two escaped characters
// and \cf0 ends the colour before " c", so the open test expects the single line "аб c" with kRed
// at position 0.
const char *const kRedRtf = "{\\rtf1\\ansi\\ansicpg1251 {\\colortbl;\\red255\\green0\\blue0;}\\cf1 \\'e0\\'e1\\cf0  c\\par}";

// Panel 1 of the source pane's status bar, which the open command fills with "Кол-во символов N";
// tests preset it to check whether a command rewrote it.
QString charCount(const gui::MainWindow &w) { return w.statusPanel(w.sourceStatusBar(), 1); }

// A LibreOffice plain-text conversion (UTF-8, byte-order mark, LF) as lines.
QStringList expectedLines(const char *fixtureName)
{
    // fromStdString decodes UTF-8, so the byte-order mark arrives as the single character U+FEFF
    // and one remove drops it.
    QString text = QString::fromStdString(fixture(fixtureName));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Only one trailing LF is chopped, so the final paragraph's line end adds no empty last line
    // while a file ending in two LFs still keeps one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Answers the next message box with `button` and keeps its text.
void answerNextBox(QString &text, QMessageBox::StandardButton button)
{
    // The box must offer `button`, since QMessageBox::button returns null for a button it lacks;
    // `text` is captured by reference and has to outlive the modal handler.
    onNextModal([&text, button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->button(button)->click();
    });
}

// The PDF tools of poppler-utils; found() is false where they are not installed.
struct PdfTools {
    // Both paths are looked up on PATH at construction and stay empty when the program is absent.
    QString toText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QString info = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));

    bool found() const { return !toText.isEmpty() && !info.isEmpty(); }
    // The "-" argument makes pdftotext write the extracted text to standard output, which output()
    // collects.
    QString text(const QString &pdf) const { return output(toText, {pdf, QStringLiteral("-")}); }
    // The title the file carries in its document information.
    QString title(const QString &pdf) const
    {
        // pdfinfo prints one "Key: value" pair per line; mid(6) skips the six characters of
        // "Title:" and trimmed() drops the padding, and an absent Title line gives an empty
        // string.
        for (const QString &line : output(info, {pdf}).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("Title:")))
                return line.mid(6).trimmed();
        return QString();
    }

private:
    static QString output(const QString &program, const QStringList &args)
    {
        // Waits up to 30 seconds; a timeout fails the test but still returns whatever standard
        // output was read, and standard error is ignored.
        QProcess proc;
        proc.start(program, args);
        EXPECT_TRUE(proc.waitForFinished(30000));
        return QString::fromUtf8(proc.readAllStandardOutput());
    }
};

struct OpenCase {
    const char *name; // inside the temporary folder
    std::string bytes;
    // True for rows the open command should hand to the Word converter, which appends to the pane
    // and fills the clipboard, instead of loading the file directly.
    bool throughConverter;
    QStringList lines; // what the document brings into the source pane
};

TEST(OpenCommand, RoutesByPathAndShowsTheDocument)
{
    // Converter rows are skipped when no converter is installed, and the skip at the end still
    // flags that run.
    const bool converter = documents::WordInstalled();
    const std::vector<OpenCase> cases = {
        {"a.RTF", kRedRtf, false, {QStringLiteral("аб c")}},
        {"a.txt", cp("раз\nдва"), false, {QStringLiteral("раз"), QStringLiteral("два")}},
        {"utf8.txt", "Привет, мир\nЁлка", false, {QStringLiteral("Привет, мир"), QStringLiteral("Ёлка")}},
        {"a.DOCX", fixture("sample-ru.docx"), true, expectedLines("sample-ru.expected.txt")},
        {"A.Doc", fixture("sample-ru.doc"), true, expectedLines("sample-ru.expected.txt")},
        // The whole path counts: a text file in a folder named Old.docs goes to the converter.
        {"Old.docs/a.txt", cp("текст в папке"), true, {QStringLiteral("текст в папке")}},
    };
    QTemporaryDir dir;
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    FileDialogs dialogs(w);
    // The path of the last file loaded directly; converter rows are checked against it because
    // their import does not change DocumentPath.
    QString documentPath;
    for (const OpenCase &c : cases) {
        if (c.throughConverter && !converter)
            continue;
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir.path(), QString::fromUtf8(c.name), c.bytes);
        // Each row starts from prior text, a set modified flag and a known clipboard, so the two
        // routes are told apart: a direct load replaces the text and clears the flag, an import
        // appends and keeps it set.
        w.editor().clear();
        w.editor().linesAdd(cp("прежний текст"));
        w.editor().setModified(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("прежде"));

        // The scripted answer is queued before fileOpen, which shows the dialog and finishes
        // loading before it returns.
        dialogs.choose({path});
        w.fileOpen();

        const QStringList shown = linesOf(w.editor().text());
        if (c.throughConverter) {
            // Appended after what the pane held; the document stays on the clipboard.
            EXPECT_EQ(shown, QStringList{QStringLiteral("прежний текст")} + c.lines);
            EXPECT_TRUE(w.editor().modified());
            const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
            ASSERT_NE(clip, nullptr);
            // Only the first c.lines.size() clipboard lines are compared, so anything further on
            // the clipboard does not fail the row.
            EXPECT_EQ(clip->text().split(QLatin1Char('\n')).mid(0, c.lines.size()), c.lines);
            EXPECT_TRUE(clip->data(QStringLiteral("text/rtf")).startsWith("{\\rtf"));
        } else {
            documentPath = path;
            EXPECT_EQ(shown, c.lines);
            EXPECT_FALSE(w.editor().modified());
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("прежде"));
        }
        EXPECT_EQ(w.documentPath(), documentPath); // an import leaves it alone
        EXPECT_EQ(charCount(w), QStringLiteral("Кол-во символов %1").arg(w.editor().length()));
        EXPECT_TRUE(w.buffer().text().empty());
        // The view is flushed before its rendered text is compared with the model.
        w.editorView()->flush();
        EXPECT_EQ(viewText(*w.editorView()), w.editor().text());
    }
    // The RTF kept its colour.
    dialogs.choose({dir.path() + QStringLiteral("/a.RTF")});
    w.fileOpen();
    EXPECT_EQ(w.editor().document().attributesAt(0).colour, kRed);
    // The skip comes after every check, so the rows that did run still count while the result
    // shows the converter rows were left out.
    if (!converter)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the Word rows did not run";
}

// No FileDialogs script here, so onNextModal receives the real QFileDialog; its "ReadOnlyBox"
// check box is expected only once a batch open has shown the dialog.
TEST(OpenCommand, PlatformDialogOpensAndOffersReadOnlyAfterABatchOpen)
{
    QTemporaryDir dir;
    const QString txt = writeFile(dir.path(), QStringLiteral("письмо.txt"), cp("раз"));
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    bool batchOpened = false;
    // batchOpened is captured by reference, so each call checks the box against the value at the
    // time the dialog appears.
    auto choose = [&](bool tickReadOnly) {
        onNextModal([&, tickReadOnly](QWidget *d) {
            auto *dialog = qobject_cast<QFileDialog *>(d);
            ASSERT_NE(dialog, nullptr);
            auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("ReadOnlyBox"));
            EXPECT_EQ(box != nullptr, batchOpened);
            if (box)
                box->setChecked(tickReadOnly);
            dialog->selectFile(txt);
            // accept is invoked as a slot, as if the user had confirmed the selection.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        w.fileOpen();
    };
    choose(true);
    EXPECT_EQ(w.editor().text(), cp("раз"));
    EXPECT_FALSE(w.editor().readOnly());

    // Rejecting the batch open dialog is enough for the later single-file dialogs to carry the
    // read-only box.
    onNextModal([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); });
    w.n2Click();
    batchOpened = true;
    choose(true);
    EXPECT_TRUE(w.editor().readOnly());
    choose(false);
    EXPECT_FALSE(w.editor().readOnly());
}

TEST(OpenCommand, WordDocumentsThatCannotBeConvertedLeaveThePaneAsItWas)
{
    QTemporaryDir dir;
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    FileDialogs dialogs(w);
    QAction *open = w.findChild<QAction *>(QStringLiteral("FileOpen"));
    w.editor().linesAdd(cp("прежний текст"));
    w.setStatusPanel(w.sourceStatusBar(), 1, QStringLiteral("прежде"));
    // A failed import must leave the pane text, the count panel and the buffer exactly as before
    // the open.
    auto unchanged = [&] {
        EXPECT_EQ(w.editor().text(), cp("прежний текст\r\n"));
        EXPECT_EQ(charCount(w), QStringLiteral("прежде"));
        EXPECT_EQ(w.buffer().text(), "");
    };

    // No converter: the Word message, and below it what to install.
    documents::ConverterOptions converter;
    // A program path inside the temporary folder that does not exist, so the converter counts as
    // not installed for both the .docx name and the Old.docs path.
    converter.program = (dir.path() + QStringLiteral("/no-such-converter")).toStdString();
    w.setConverterOptions(converter);
    for (const char *name : {"a.docx", "Old.docs/a.txt"}) {
        dialogs.choose({writeFile(dir.path(), QString::fromUtf8(name), "x")});
        QString text;
        QString more;
        onNextMessageBox([&](QMessageBox *box) {
            text = box->text();
            more = box->informativeText();
            box->done(QMessageBox::Ok);
        });
        open->trigger();
        EXPECT_EQ(text, QStringLiteral("MS Word не установлен"));
        EXPECT_TRUE(more.contains(QStringLiteral("LibreOffice")) && more.contains(QStringLiteral("libreoffice-writer-nogui")))
            << more.toStdString();
        unchanged();
    }

    // A converter that writes nothing, and a file that is no document at all.
    converter.program = QStandardPaths::findExecutable(QStringLiteral("true")).toStdString();
    // `true` exits successfully but writes no converted file, which makes the import fail after
    // the converter has run.
    ASSERT_FALSE(converter.program.empty());
    w.setConverterOptions(converter);
    // The length argument keeps the embedded NUL: three control bytes and four letters make 7
    // bytes; both rows overwrite the same b.docx.
    for (const std::string &bytes : {fixture("sample-ru.docx"), std::string("\0\1\2junk", 7)}) {
        const QString path = writeFile(dir.path(), QStringLiteral("b.docx"), bytes);
        dialogs.choose({path});
        // Only the prefix is compared; the reason after ": " is left open.
        const QString message = messageBoxText([&] { open->trigger(); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось импортировать документ \"%1\": ").arg(path)))
            << message.toStdString();
        unchanged();
    }
}

// Cancelling the open dialog still recounts the pane: linesAdd("xy") leaves "xy\r\n", so the panel
// shows 4 instead of "прежде".
TEST(OpenCommand, CancelRewritesTheCountAndReadOnlyFollowsTheBoxOnceABatchOpenedIt)
{
    QTemporaryDir dir;
    const QString txt = writeFile(dir.path(), QStringLiteral("a.txt"), "abc");
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    FileDialogs dialogs(w);

    w.editor().linesAdd("xy");
    w.setStatusPanel(w.sourceStatusBar(), 1, QStringLiteral("прежде"));
    dialogs.cancel();
    w.fileOpen();
    EXPECT_EQ(charCount(w), QStringLiteral("Кол-во символов 4"));

    // Before any batch open the dialog has no read-only box: a single file, never read-only.
    dialogs.choose({txt}, true);
    w.fileOpen();
    EXPECT_FALSE(dialogs.requests.back().readOnlyBox);
    EXPECT_FALSE(dialogs.requests.back().several);
    EXPECT_FALSE(w.editor().readOnly());

    // A cancelled batch open changes the dialog for good.
    dialogs.cancel();
    // The batch open is cancelled; afterwards single opens request a dialog with the read-only box
    // and several-file selection.
    w.n2Click();
    for (bool ticked : {true, false}) {
        // Two paths are chosen, the second one never written, yet only the first is loaded, giving
        // "abc" with read-only as ticked.
        dialogs.choose({txt, dir.path() + QStringLiteral("/second.txt")}, ticked);
        w.fileOpen();
        EXPECT_TRUE(dialogs.requests.back().readOnlyBox);
        EXPECT_TRUE(dialogs.requests.back().several);
        EXPECT_EQ(w.editor().readOnly(), ticked);
        EXPECT_EQ(w.editor().text(), "abc");
    }
}

TEST(DroppedFiles, FirstFileLoadsDirectlyAfterTheSaveQuestion)
{
    QTemporaryDir dir;
    // The .docx name holds plain CP1251 bytes; a dropped file is loaded directly, so the bytes
    // reach the pane as they are.
    const QString dropped = writeFile(dir.path(), QStringLiteral("новый.docx"), cp("новый"));
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    FileDialogs dialogs(w);

    // Unmodified text is replaced without a question; a DOCX dropped is loaded directly.
    w.editor().linesAdd(cp("старый"));
    EXPECT_TRUE(messageBoxText([&] { w.dropFile(dropped); }).isEmpty());
    EXPECT_EQ(w.editor().text(), cp("новый"));
    EXPECT_EQ(w.documentPath(), dropped);
    // Five characters: cp("новый") is five bytes and the direct load adds no line end.
    EXPECT_EQ(charCount(w), QStringLiteral("Кол-во символов 5"));

    // Unsaved edits: Cancel keeps them, Yes with the save dialog cancelled keeps them too.
    typeText(w.editorView(), QStringLiteral("!"));
    ASSERT_TRUE(w.editor().modified());
    QString question;
    answerNextBox(question, QMessageBox::Cancel);
    w.dropFile(dropped);
    EXPECT_EQ(question, QStringLiteral("Save changes to %1?").arg(dropped));
    EXPECT_EQ(w.editor().text(), cp("!новый"));
    answerNextBox(question, QMessageBox::Yes);
    // The save dialog is cancelled, so nothing is written and the drop is abandoned with the edits
    // kept.
    dialogs.cancel();
    w.dropFile(dropped);
    EXPECT_EQ(w.editor().text(), cp("!новый"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("новый.docx")});

    // Yes saves the source pane as RTF under the name chosen, then the drop goes on.
    answerNextBox(question, QMessageBox::Yes);
    // "правка" is chosen without suffix; the save adds ".rtf", after which the drop replaces the
    // pane.
    dialogs.choose({dir.path() + QStringLiteral("/правка")});
    w.dropFile(dropped);
    EXPECT_EQ(paneTextOf(dir.path() + QStringLiteral("/правка.rtf")), cp("!новый"));
    EXPECT_EQ(w.editor().text(), cp("новый"));

    // No replaces the edits without saving.
    typeText(w.editorView(), QStringLiteral("?"));
    answerNextBox(question, QMessageBox::No);
    w.dropFile(dropped);
    EXPECT_EQ(w.editor().text(), cp("новый"));
    // Only the two Yes answers opened a save dialog; No asked for none.
    EXPECT_EQ(dialogs.requests.size(), 2u);

    // From the shell: of three dropped files only the first is loaded.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(writeFile(dir.path(), QStringLiteral("b.txt"), "bee")),
                   QUrl::fromLocalFile(dropped), QUrl::fromLocalFile(dir.path() + QStringLiteral("/правка.rtf"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    // The drag must be accepted for the drop event that follows to be handled.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // The text is checked only after qWait(1) has processed pending events, which leaves room for
    // a load deferred past the drop event.
    QTest::qWait(1);
    EXPECT_EQ(w.editor().text(), "bee");
}

TEST(SaveCommand, WritesTheResultAsRtfUnderTheNameChosen)
{
    struct Row {
        const char *chosen;
        const char *written;
    };
    // ".rtf" is added unless the chosen name already ends in it in any letter case, so "w.txt"
    // becomes "w.txt.rtf" while "Z.RTF" stays as it is.
    const Row rows[] = {{"x", "x.rtf"}, {"y.rtf", "y.rtf"}, {"Z.RTF", "Z.RTF"}, {"w.txt", "w.txt.rtf"}};
    QTemporaryDir dir;
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    FileDialogs dialogs(w);
    w.result().linesAdd(cp("итог"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.chosen);
        // The flag is set again for every row, so each save is shown to clear it.
        w.result().setModified(true);
        dialogs.choose({dir.path() + QLatin1Char('/') + QString::fromUtf8(r.chosen)});
        EXPECT_TRUE(messageBoxText([&] { w.toolButton2Click(); }).isEmpty());
        EXPECT_EQ(paneTextOf(dir.path() + QLatin1Char('/') + QString::fromUtf8(r.written)), cp("итог\r\n"));
        EXPECT_FALSE(w.result().modified());
    }
    EXPECT_EQ(entries(dir.path()), QStringList({"Z.RTF", "w.txt.rtf", "x.rtf", "y.rtf"}));
    EXPECT_EQ(dialogs.requests.back().kind, gui::FileDialogRequest::Save);

    // Replacing a file asks first; No leaves it as it was.
    const QString x = dir.path() + QStringLiteral("/x.rtf");
    // The result pane is emptied first, so a replaced x.rtf would lose "итог"; keeping it proves
    // No wrote nothing.
    w.result().clear();
    QString question;
    answerNextBox(question, QMessageBox::No);
    dialogs.choose({dir.path() + QStringLiteral("/x")});
    w.toolButton2Click();
    EXPECT_TRUE(question.contains(x)) << question.toStdString();
    EXPECT_EQ(paneTextOf(x), cp("итог\r\n"));

    // Yes replaces it; an empty pane makes a valid RTF with no text.
    question.clear();
    answerNextBox(question, QMessageBox::Yes);
    dialogs.choose({x});
    w.toolButton2Click();
    EXPECT_FALSE(question.isEmpty());
    // Even an empty pane is written as a file opening with the RTF header, and reading it back
    // yields no text.
    EXPECT_EQ(readFile(x).substr(0, 6), "{\\rtf1");
    EXPECT_EQ(paneTextOf(x), "");
}

TEST(SaveCommand, PlatformDialogAddsTheRtfSuffix)
{
    QTemporaryDir dir;
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    w.result().linesAdd("text");
    // Chosen through the real save dialog without a suffix; the window adds ".rtf".
    const QString chosen = dir.path() + QStringLiteral("/отчёт");
    onNextModal([chosen](QWidget *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w.toolButton2Click();
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("отчёт.rtf")});
}

TEST(PrintCommand, PrintsTheResultTitledWithTheDocumentPath)
{
    const PdfTools pdfTools;
    if (!pdfTools.found())
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
    QTemporaryDir dir;
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    {
        FileDialogs dialogs(w);
        dialogs.choose({writeFile(dir.path(), QStringLiteral("документ.txt"), cp("исходный"))});
        w.fileOpen();
    }
    w.result().linesAdd(cp("Исправленный текст, страница один"));
    const QString pdf = dir.path() + QStringLiteral("/out.pdf");
    // The setup callback stands in for the print dialog: it sends the pages to a PDF file and
    // returns true to go on printing.
    w.setPrinterSetup([pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    EXPECT_TRUE(messageBoxText([&] { w.findChild<QAction *>(QStringLiteral("FilePrint"))->trigger(); }).isEmpty());

    EXPECT_TRUE(pdfTools.text(pdf).contains(QStringLiteral("Исправленный текст, страница один")));
    // The printed document is titled with DocumentPath, which the direct open above set to the
    // .txt path.
    EXPECT_EQ(pdfTools.title(pdf), w.documentPath());
    EXPECT_TRUE(w.documentPath().endsWith(QStringLiteral("документ.txt")));

    // A cancelled print dialog prints nothing.
    QFile::remove(pdf);
    // Returning false acts as a cancelled print dialog.
    w.setPrinterSetup([](QPrinter &) { return false; });
    w.filePrint();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(PrintCommand, NoPrinterIsReportedAndThePagesCanBecomeAPdfFile)
{
    // Runs only where no default printer exists, since that is the case it covers.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    const PdfTools pdfTools;
    if (!pdfTools.found())
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
    QTemporaryDir dir;
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    FileDialogs dialogs(w);
    dialogs.choose({writeFile(dir.path(), QStringLiteral("документ.txt"), cp("исходный"))});
    w.fileOpen();
    w.result().linesAdd(cp("Исправленный текст без принтера"));
    QAction *print = w.findChild<QAction *>(QStringLiteral("FilePrint"));

    // The message stays; the box offers a PDF file. "Нет" (and Esc) end the command there.
    auto answer = [](QMessageBox::StandardButton button, QString *text) {
        // Every no-printer box must offer Yes, the choice that leads to a PDF file; `text`
        // receives its message.
        onNextMessageBox([button, text](QMessageBox *box) {
            *text = box->text();
            EXPECT_NE(box->button(QMessageBox::Yes), nullptr);
            box->done(button);
        });
    };
    QString message;
    answer(QMessageBox::No, &message);
    print->trigger();
    EXPECT_EQ(message, QStringLiteral("There is no default printer currently selected"));
    // Only the open's dialog was requested; answering No asked for no save dialog.
    EXPECT_EQ(dialogs.requests.size(), 1u) << "no save dialog after No";

    // "Да": a save dialog for PDF files; the name gets ".pdf".
    answer(QMessageBox::Yes, &message);
    dialogs.choose({dir.path() + QStringLiteral("/страницы")});
    print->trigger();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].kind, gui::FileDialogRequest::Save);
    // The save dialog offers PDF files, and the chosen "страницы" gets ".pdf" appended.
    EXPECT_TRUE(dialogs.requests[1].filter.contains(QStringLiteral("*.pdf"))) << dialogs.requests[1].filter.toStdString();
    const QString pdf = dir.path() + QStringLiteral("/страницы.pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(pdfTools.text(pdf).contains(QStringLiteral("Исправленный текст без принтера")));
    EXPECT_EQ(pdfTools.title(pdf), w.documentPath());

    // Cancelling the save dialog writes nothing.
    QFile::remove(pdf);
    answer(QMessageBox::Yes, &message);
    dialogs.cancel();
    print->trigger();
    EXPECT_FALSE(QFile::exists(pdf));

    // A print dialog that leads to no printer is refused with the same message.
    w.setPrinterSetup([](QPrinter &) { return true; });
    EXPECT_EQ(messageBoxText([&] { print->trigger(); }), message);
}

} // namespace
