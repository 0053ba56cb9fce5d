// Loading a document into a pane the way the open command does: a path that passes the
// Word-document test goes through the converter, anything else loads directly.
//
// The open command (FileOpen), as the window wires it:
//   path := the open dialog's file; when cancelled, write the character-count panel and stop.
//   if (isWordDocumentPath(path)) {
//       if (!WordInstalled()) { information box kWordNotInstalled with kInstallConverterHint
//                               below it; stop (panel not written) }
//       doc := ImportWordDocument(path, RichEdit1, Editor);  // appended; DocumentPath, focus
//                                                           // and Editor's flags unchanged
//       clipboard := importedDocumentMimeData(doc)          // documents/print.h
//   } else {
//       OpenSourceFile(path): loadSourceFile(Editor, path), DocumentPath := path, focus Editor;
//       Editor's read-only flag := the dialog's read-only check box
//   }
//   write the character-count panel.
// A dropped file and the command-line document go through OpenSourceFile whatever their name.
#pragma once

#include "word_import.h"

#include "engine/text_pane.h"

#include <string>

namespace rivavez::documents {

// Shown with kWordNotInstalled by the open command: what this platform needs instead of Word.
inline constexpr const char *kInstallConverterHint =
    "Документы Word открываются через LibreOffice: установите пакет libreoffice-writer-nogui.";

enum class LoadRoute { Direct, Converter };

// The route the open command takes for `path`.
inline LoadRoute loadRouteFor(std::string_view path)
{
    return isWordDocumentPath(path) ? LoadRoute::Converter : LoadRoute::Direct;
}

// Replaces the content of `pane` with the document at `path`, choosing the route as the
// open command does: RTF or plain text loaded directly (Lines.LoadFromFile), a Word
// document's lines through the converter. Used by rivavez-cli, which has no window to
// append to, so a Word document replaces the pane's content here instead of being
// appended. A failure leaves `pane` as it was: FileError / StreamError from a direct load,
// WordNotInstalledError ("MS Word не установлен: ...") when a Word document meets no
// converter, ConversionError when the conversion fails. Returns the route taken.
// The pane's part of OpenSourceFile: Lines.LoadFromFile(path), then the modified flag
// cleared. The window adds DocumentPath := path and the focus. A failure leaves the pane
// as it was.
void loadSourceFile(TextPane &editor, const std::string &path);

LoadRoute loadDocument(TextPane &pane, const std::string &path, const ConverterOptions &options = {});
// The same with Word documents converted by a converter that stays running.
LoadRoute loadDocument(TextPane &pane, const std::string &path, WordConverter &converter);

} // namespace rivavez::documents
