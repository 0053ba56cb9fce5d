// Saving the result pane (the file name actually written, the replace question, the modified
// flag, an empty pane), printing it to PDF, and the clipboard content of an import.
#include "support.h"

#include "documents/print.h"
#include "documents/save.h"

#include "engine/errors.h"
#include "engine/formats.h"
#include "engine/text_pane.h"

#include <QColor>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>

namespace rivavez::documents {
namespace {

using test::cp;
using test::TempDir;

TEST(SaveName, RtfAppendedOnlyWhenMissing)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/d/report", "/d/report.rtf"},
        {"/d/report.rtf", "/d/report.rtf"},
        {"/d/report.RTF", "/d/report.RTF"},
        {"/d/report.txt", "/d/report.txt.rtf"},
        {"/d/отчёт", "/d/отчёт.rtf"},
        {"/d.rtf/report", "/d.rtf/report.rtf"}, // only the file's own name counts
        {"/d/.rtf", "/d/.rtf.rtf"},             // a bare ".rtf" is a name, not an extension
        {"/d/reportrtf", "/d/reportrtf.rtf"},
    };
    // ".rtf" is appended unless the file's own name already ends in it, in any case, after at
    // least one character. So "report.RTF" stays as it is, while ".rtf" becomes ".rtf.rtf".
    for (const auto &[chosen, written] : cases)
        EXPECT_EQ(savedFileName(chosen), written) << chosen;
}

TEST(Save, WritesTheChosenFileAndClearsTheModifiedFlag)
{
    TempDir dir;
    TextPane pane;
    pane.linesAdd(cp("Исправленный текст"));
    // Colours bytes 0..10 red; byte 12 lies outside that range and is checked below as uncoloured.
    pane.colourRange(0, 11, kRed);
    pane.setModified(true);
    const std::string path = savedFileName(dir.path() + "/x.rtf");
    // saveWouldReplace is the replace question. It answers false before the first save and true
    // once the file exists.
    EXPECT_FALSE(saveWouldReplace(path));
    savePane(pane, path);
    EXPECT_FALSE(pane.modified());
    // Only x.rtf is present, so the save leaves no other file in the folder.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"x.rtf"});
    EXPECT_TRUE(saveWouldReplace(path));
    TextPane back;
    back.loadFromFile(path);
    EXPECT_EQ(back.text(), pane.text());
    EXPECT_EQ(back.document().attributesAt(0).colour, kRed);
    EXPECT_EQ(back.document().attributesAt(12).colour, kNoColour);
}

TEST(Save, EmptyPaneWritesAValidRtfWithNoText)
{
    TempDir dir;
    TextPane pane;
    const std::string path = dir.path() + "/empty.rtf";
    savePane(pane, path);
    const std::string bytes = test::readFile(path);
    const auto doc = readRtf(bytes);
    ASSERT_TRUE(doc) << bytes;
    EXPECT_EQ(doc->text, "");
    // One group from the first byte to the last (line ends after it aside).
    int depth = 0;
    // The last byte that is not a line end; the outer group must close exactly there.
    size_t end = bytes.find_last_not_of("\r\n");
    for (size_t i = 0; i <= end; ++i) {
        // A backslash skips the byte after it, so escaped braces do not change the depth.
        if (bytes[i] == '\\') {
            ++i;
        } else if (bytes[i] == '{') {
            ++depth;
        } else if (bytes[i] == '}' && --depth == 0) {
            EXPECT_EQ(i, end) << "the outer group closes early";
        }
    }
    EXPECT_EQ(depth, 0);
}

TEST(Save, FailureKeepsTheModifiedFlag)
{
    TempDir dir;
    TextPane pane;
    pane.linesAdd("x");
    pane.setModified(true);
    // The missing folder makes the save fail with FileError.
    EXPECT_THROW(savePane(pane, dir.path() + "/no-folder/x.rtf"), FileError);
    // The failed save leaves the modified flag set.
    EXPECT_TRUE(pane.modified());
}

// ---------------------------------------------------------------- printing

QGuiApplication &app()
{
    static int argc = 1;
    static char name[] = "test_documents";
    static char *argv[] = {name, nullptr};
    // Static locals create one QGuiApplication per process on first call. argc and argv are static
    // because Qt keeps referring to them for the application's lifetime.
    static QGuiApplication a(argc, argv);
    return a;
}

std::string run(const std::string &command)
{
    // Only the command's standard output is kept.
    return rivavez::test::runCommand(command).out;
}

bool havePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

TEST(Print, PdfCarriesTheTextOnAsManyPagesAsItNeeds)
{
    // Qt's painting and printing classes need the application object, so each print test creates
    // it first.
    app();
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TempDir dir;
    TextPane pane;
    pane.linesAdd(cp("Первая строка результата"));
    pane.linesAdd(cp("ошибкка в тексте"));
    // 150 extra lines are more than one page can hold, which the page count check relies on.
    for (int i = 0; i < 150; ++i)
        pane.linesAdd(cp("строка ") + std::to_string(i));
    pane.linesAdd(cp("последняя строка"));
    pane.colourRange(pane.text().find(cp("ошибкка")), 7, kRed);

    // Writes a PDF file, so no physical printer is involved.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = dir.path() + "/out.pdf";
    printer.setOutputFileName(QString::fromStdString(pdf));
    // The third argument becomes the job title, which pdfinfo shows below.
    printPane(pane, printer, "/home/u/отчёт.rtf");

    const std::string text = run("pdftotext -enc UTF-8 '" + pdf + "' -");
    for (const char *s : {"Первая строка результата", "ошибкка в тексте", "строка 75", "последняя строка"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text.substr(0, 300);
    // The full printable area: a PDF page has no unprintable border, so the first word
    // sits in the page's top left corner.
    const std::string boxes = run("pdftotext -bbox '" + pdf + "' -");
    // `<word xMin="` is 12 characters, so the number starts at word + 12. A value under 1 point
    // means the text has no left margin.
    const size_t word = boxes.find("<word xMin=\"");
    ASSERT_NE(word, std::string::npos) << boxes.substr(0, 300);
    EXPECT_LT(std::stod(boxes.substr(word + 12)), 1.0) << boxes.substr(word, 120);
    const size_t yMin = boxes.find("yMin=\"", word);
    // `yMin="` is 6 characters, and the same under-1 test applies to the top edge.
    EXPECT_LT(std::stod(boxes.substr(yMin + 6)), 1.0) << boxes.substr(word, 120);
    const std::string info = run("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("/home/u/отчёт.rtf"), std::string::npos) << info; // the job's title
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos);
    // stoi skips the spaces after "Pages:".
    EXPECT_GT(std::stoi(info.substr(pages + 6)), 1) << "150 lines do not fit one page";
}

TEST(Print, DocumentKeepsColoursAndFaces)
{
    app();
    TextPane pane;
    pane.linesAdd(cp("красное и обычное"));
    pane.colourRange(0, 7, kRed);
    // Selects "обычное", bytes 10..16, for the face change.
    pane.select(10, 7);
    pane.setSelFaceName("Courier New");
    const auto doc = paneDocument(pane);
    // The pane's line ends in a break, so the document text ends in "\n".
    EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("красное и обычное\n"));
    QTextCursor c(doc.get());
    // A cursor's charFormat is that of the character before it. Position 1 tests byte 0 (red), 9
    // tests byte 8 outside the red range, and 12 tests byte 11 inside the Courier New selection.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    c.setPosition(9);
    EXPECT_NE(c.charFormat().foreground().color(), QColor(255, 0, 0));
    c.setPosition(12);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList(), QStringList{"Courier New"});
    // A zero document margin matches the top-left-corner check on the PDF.
    EXPECT_EQ(doc->documentMargin(), 0);
}

TEST(Print, NoDefaultPrinterIsReported)
{
    app();
    // The first check needs a machine without a default printer.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    try {
        ensureDefaultPrinter();
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), kNoDefaultPrinter);
    }
    // What QPrinter gives without a printer: nothing to print on.
    QPrinter printer;
    TextPane pane;
    pane.linesAdd("x");
    try {
        printPane(pane, printer, "");
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), kNoDefaultPrinter);
    }
}

TEST(Clipboard, ImportedDocumentAsRichAndPlainText)
{
    app();
    // cp1251 text with CR LF line ends.
    const ImportedDocument doc{"{\\rtf1 x}", cp("первая\r\nвторая")};
    std::unique_ptr<QMimeData> mime(importedDocumentMimeData(doc));
    EXPECT_EQ(mime->data("text/rtf").toStdString(), doc.rtf);
    EXPECT_EQ(mime->data("application/rtf").toStdString(), doc.rtf);
    // The plain text is UTF-8 with LF line ends, while both RTF types carry the bytes unchanged.
    EXPECT_EQ(mime->text(), QString::fromUtf8("первая\nвторая"));
}

} // namespace
} // namespace rivavez::documents
