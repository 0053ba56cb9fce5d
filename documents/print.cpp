/*
 * Turns a pane's rich text into a QTextDocument and prints it page by page, and builds clipboard
 * data for an imported document. paneDocument walks the pane's CP1251 text. It converts each run
 * of equal attributes with formatFor and ends a paragraph with blockFormatFor at each line break.
 * printPane checks that the printer leads somewhere, sizes that document to the printable area and
 * paints one page-high slice per page. Strings from the pane and the converter are CP1251 and go
 * through fromCp1251 before reaching Qt.
 */
#include "print.h"

#include "engine/cp1251.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace rivavez::documents {

namespace {

QString fromCp1251(std::string_view s) { return QString::fromUtf8(QByteArray::fromStdString(cp1251::toUtf8(s))); }

QTextCharFormat formatFor(const CharAttributes &a, const QString &defaultFace)
{
    QTextCharFormat f;
    f.setFontFamilies({a.face.empty() ? defaultFace : fromCp1251(a.face)});
    if (a.colour != kNoColour)
        f.setForeground(QColor(a.colour & 0xFF, (a.colour >> 8) & 0xFF, (a.colour >> 16) & 0xFF));
    if (a.bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(a.italic);
    f.setFontUnderline(a.underline);
    f.setFontStrikeOut(a.strike);
    // Sizes are in half-points, so 24 gives a 12-point font; zero or less keeps the document's
    // default size.
    if (a.size > 0)
        f.setFontPointSize(a.size / 2.0);
    return f;
}

// Twips to the document's units (pixels at 96 per inch, scaled to the printer when printed).
qreal fromTwips(int32_t twips) { return twips / 15.0; }

QTextBlockFormat blockFormatFor(const ParagraphAttributes &p)
{
    QTextBlockFormat f;
    static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // Masking with 3 keeps the index within the four entries of kAlign; for example 5 & 3 = 1
    // picks centred.
    f.setAlignment(kAlign[static_cast<int>(p.align) & 3]);
    // A 720-twip left indent becomes 720 / 15 = 48 units, half an inch at 96 per inch.
    f.setLeftMargin(fromTwips(p.leftIndent));
    f.setRightMargin(fromTwips(p.rightIndent));
    f.setTextIndent(fromTwips(p.firstIndent));
    f.setTopMargin(fromTwips(p.spaceBefore));
    f.setBottomMargin(fromTwips(p.spaceAfter));
    return f;
}

} // namespace

void ensureDefaultPrinter()
{
    if (QPrinterInfo::defaultPrinter().isNull())
        throw Error(kNoDefaultPrinter);
}

std::unique_ptr<QTextDocument> paneDocument(const TextPane &pane, double pointSize)
{
    auto doc = std::make_unique<QTextDocument>();
    // The pane's default face also serves every run whose own face is empty.
    const QString defaultFace = pane.defFaceName().empty() ? QStringLiteral("Times New Roman") : fromCp1251(pane.defFaceName());
    QFont font(defaultFace);
    font.setPointSizeF(pointSize);
    doc->setDefaultFont(font);
    // No document margin, so the text starts at the edge of the area printPane gives it.
    doc->setDocumentMargin(0);
    doc->setUndoRedoEnabled(false);

    const RichText &rich = pane.document();
    const std::string &text = rich.text;
    QTextCursor cursor(doc.get());
    cursor.beginEditBlock();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF, a lone CR and a lone LF each end one paragraph; the break holds the
            // paragraph's formatting.
            cursor.setBlockFormat(blockFormatFor(rich.attributesAt(i).para));
            // For "ab\r\ncd" the break at index 2 moves i to 4, so CR LF ends one paragraph, not
            // two; a CR as the last character moves i by 1.
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            cursor.insertBlock();
            continue;
        }
        size_t j = i + 1;
        // A run grows while characters share the first one's attributes and no line break comes;
        // for "abc" with only "c" bold, the runs are "ab" and "c".
        while (j < text.size() && text[j] != '\r' && text[j] != '\n' && rich.attributesAt(j) == rich.attributesAt(i))
            ++j;
        // CP1251 has one byte per character, so decoding each run separately keeps its bounds on
        // the same indices attributesAt uses.
        cursor.insertText(fromCp1251(std::string_view(text).substr(i, j - i)), formatFor(rich.attributesAt(i), defaultFace));
        i = j;
    }
    // A last paragraph with no closing break never reached the loop's break branch, so its format
    // comes from the text's last character here.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        cursor.setBlockFormat(blockFormatFor(rich.attributesAt(text.size() - 1).para));
    cursor.endEditBlock();
    return doc;
}

void printPane(const TextPane &pane, QPrinter &printer, const std::string &title)
{
    // With no printer set up, Qt quietly hands out a PDF printer without a file to write:
    // printing to it would produce nothing at all.
    if (printer.outputFileName().isEmpty() &&
        (printer.outputFormat() != QPrinter::NativeFormat ||
         (printer.printerName().isEmpty() && QPrinterInfo::defaultPrinter().isNull())))
        throw Error(kNoDefaultPrinter);

    printer.setDocName(QFile::decodeName(QByteArray::fromStdString(title)));
    // With full page off, the painter's origin is the top left of the printable area, not of the
    // paper.
    printer.setFullPage(false);
    // The full printable area: the page less only what the printer cannot reach.
    printer.setPageMargins(printer.pageLayout().minimumMargins(), printer.pageLayout().units());

    std::unique_ptr<QTextDocument> doc = paneDocument(pane);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error("Cannot start the print job \"" + title + "\"");
    // The layout measures fonts for the printer's device, so sizes follow the printer's
    // resolution.
    doc->documentLayout()->setPaintDevice(&printer);
    // The page size is the paint rectangle in device pixels at the printer's resolution, so
    // pageCount splits the text into slices that each fit one printable area.
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    doc->setPageSize(area.size());
    const int pages = doc->pageCount();
    for (int p = 0; p < pages; ++p) {
        // Every page after the first needs newPage; on failure the painter is ended before the
        // throw.
        if (p > 0 && !printer.newPage()) {
            painter.end();
            throw Error("Cannot start a new page of the print job \"" + title + "\"");
        }
        painter.save();
        // Page p is drawn by shifting the painter up p page heights and clipping to that band:
        // with an area 6000 pixels high, page 2 draws document rows 12000 to 18000 at the top of
        // the sheet.
        painter.translate(0, -p * area.height());
        doc->drawContents(&painter, QRectF(0, p * area.height(), area.width(), area.height()));
        painter.restore();
    }
    painter.end();
}

QMimeData *importedDocumentMimeData(const ImportedDocument &doc)
{
    // The object has no parent; the caller takes ownership, normally by handing it to
    // QClipboard::setMimeData.
    auto *mime = new QMimeData;
    const QByteArray rtf = QByteArray::fromStdString(doc.rtf);
    // The same RTF bytes go under both RTF MIME names, so a program asking for either finds them.
    mime->setData(QStringLiteral("text/rtf"), rtf);
    mime->setData(QStringLiteral("application/rtf"), rtf);
    QString text = fromCp1251(doc.text);
    // CR LF pairs in the converter's text become single newlines for text/plain.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    mime->setText(text);
    return mime;
}

} // namespace rivavez::documents
