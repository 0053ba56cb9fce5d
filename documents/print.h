// Printing a pane ("&Печать", Ctrl+P) and putting an imported document on the clipboard.
// Part of rivavez_documents_gui (Qt Gui and PrintSupport), so that rivavez_documents itself
// links QtCore only.
//
// The window's print handler, wired with these helpers:
//   ensureDefaultPrinter();                 // throws kNoDefaultPrinter when none is set up
//   QPrinter printer; QPrintDialog dialog(&printer, window); if (!dialog.exec()) return;
//   printPane(editor2, printer, documentPath);
#pragma once

#include "word_import.h"

#include "engine/text_pane.h"

#include <memory>
#include <string>

class QMimeData;
class QPrinter;
class QTextDocument;

namespace rivavez::documents {

inline constexpr const char *kNoDefaultPrinter = "There is no default printer currently selected";

// Throws Error(kNoDefaultPrinter) when the system has no default printer. Call it before
// a real print: without one, a QPrinter silently turns into a PDF printer.
void ensureDefaultPrinter();

// The pane's text with its colours and faces as a QTextDocument: one paragraph per line,
// no margins. Faces the pane leaves unnamed use the pane's default face, or "Times New
// Roman". Needs a QGuiApplication.
std::unique_ptr<QTextDocument> paneDocument(const TextPane &pane, double pointSize = 12.0);

// Prints the whole pane as one job titled `title` (DocumentPath, UTF-8; may be empty),
// laid out on the full printable area of the printer's page, page after page, with no
// margins, header or footer of its own. A printer that leads nowhere (no output file, and
// either no printer name and no default printer, or the PDF printer Qt substitutes when
// none is set up) throws Error(kNoDefaultPrinter); a failure to start the job throws
// Error. Needs a QGuiApplication.
void printPane(const TextPane &pane, QPrinter &printer, const std::string &title);

// Clipboard content for an imported document: the converter's RTF (text/rtf and
// application/rtf) and its text (text/plain). The caller hands it to QClipboard::setMimeData.
QMimeData *importedDocumentMimeData(const ImportedDocument &doc);

} // namespace rivavez::documents
