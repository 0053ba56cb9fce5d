// Word documents: which paths count as one, and bringing their text into the source pane.
//
// There is no Word on this platform. LibreOffice, run headless as a command-line converter,
// turns the document into RTF; our own RTF reader reads that into the import buffer pane
// (RichEdit1), whose lines are then appended to the source pane (Editor). "Word installed"
// means the converter program was found.
//
// convertToRtf starts a converter process for one document; WordConverter keeps one running
// across documents (LibreOffice's start-up is most of a small document's time). Either way
// the converter runs in a process group of its own, with a private profile folder and
// private input and output folders removed afterwards, and a time limit per document after
// which the whole group is killed. The converter reports success even when it fails, so
// success is judged by the RTF file it leaves in the output folder.
//
// All paths and messages are UTF-8 (the platform's file names); pane text is cp1251.
#pragma once

#include "engine/errors.h"
#include "engine/text_pane.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace rivavez::documents {

// The message box the open command shows for a Word document when no converter exists.
inline constexpr const char *kWordNotInstalled = "MS Word не установлен";

// True when `path`, lower-cased as a whole, contains ".doc" anywhere: folder names count
// (a.txt inside "Old.docs"), and so does a name like "a.doc.txt". The test sends such a
// path to the converter from the open command and from the batch load; dropped files and
// the command-line document are loaded directly whatever their name.
bool isWordDocumentPath(std::string_view path);

struct ConverterOptions {
    // The converter program. Empty: the environment variable RIVAVEZ_CONVERTER when it is
    // set (a path, or a name looked up in PATH; set but empty means "no converter"),
    // otherwise "soffice" or "libreoffice" in PATH, otherwise /usr/bin/soffice or
    // /usr/lib/libreoffice/program/soffice.
    std::string program;
    // After this long the converter's process group is killed and the import fails.
    std::chrono::milliseconds timeLimit{std::chrono::seconds(120)};
    // Where the per-conversion folders are made. Empty: $TMPDIR, else /tmp.
    std::string tempFolder;
    // The program through which WordConverter keeps a converter running (the protocol is
    // described there). Empty: the environment variable RIVAVEZ_CONVERTER_BRIDGE when it is
    // set (set but empty means "none"), otherwise the built-in bridge (python3 with
    // LibreOffice's "uno" module) when the converter is a LibreOffice installation
    // (soffice.bin beside the resolved program). With no bridge, or when the built-in one
    // finds no "uno" module, WordConverter starts a converter per document as convertToRtf does.
    std::string bridge;
};

// The converter program that `options` selects, as an absolute path; empty when none is
// found or the one named is not an executable file.
std::string findConverter(const ConverterOptions &options = {});

// True when a converter was found: the program treats Word as installed.
bool WordInstalled(const ConverterOptions &options = {});

// A conversion that did not give a document. what() names the file and the reason.
class ConversionError : public Error {
public:
    using Error::Error;
};

// Importing with no converter at hand. what() begins with kWordNotInstalled and names the
// file; the open command checks WordInstalled() first and shows kWordNotInstalled alone.
class WordNotInstalledError : public ConversionError {
public:
    using ConversionError::ConversionError;
};

// What a file's first bytes say it is. Only the path decides that a file goes to the
// converter; the content decides how the converter is asked to read it.
enum class DocumentKind {
    Docx,     // ZIP container holding word/document.xml
    Doc,      // OLE2 compound file (D0 CF 11 E0 A1 B1 1A E1)
    Rtf,      // "{\rtf"
    Html,     // begins with <html or <!DOCTYPE html (Word's own "save as web page" .doc files)
    Text,     // anything else without NUL bytes
    OtherZip, // a ZIP container that is not a Word document: refused
    Binary,   // NUL bytes and no known signature: refused
};
DocumentKind detectDocumentKind(std::string_view bytes);

// Converts the document at `path` to RTF and returns the RTF bytes.
//
// How each kind is handled:
// - DOCX, DOC, RTF: the converter reads the file by its own type detection.
// - HTML: read as a web page into a text document ("HTML (StarWriter)").
// - Text: read as encoded text in the encoding our own plain-text reader would choose
//   (UTF-8 with a byte-order mark, or valid UTF-8 with multi-byte sequences; Windows-1251
//   otherwise), so a text file that passes the Word test arrives with the right letters.
// - A ZIP that is not DOCX, and binary junk: refused with a ConversionError, because the
//   converter would read them as text and hand back garbage.
// The converter never sees the user's path: the file is copied into the private folder
// under a plain ASCII name, so spaces, quotes, a leading '-', newlines and bytes that are
// not UTF-8 in the path cannot be misread, and nothing (lock files) is written beside it.
//
// Throws FileError::cannotOpen when the file cannot be read, WordNotInstalledError when
// there is no converter, ConversionError when the conversion fails, times out or gives no
// RTF.
std::string convertToRtf(const std::string &path, const ConverterOptions &options = {});

// A converter that stays running across documents, for the batch, rivavez-cli and the
// window's open command. The first conversion starts it (through the bridge: see
// ConverterOptions::bridge); each later one sends it a request and waits for the answer
// within the time limit. The same rules as convertToRtf hold for every document: the same
// checks and messages, a private ASCII-named copy, success judged by the output file. A
// document that makes the converter hang (time limit) or end fails alone, with the message
// convertToRtf gives; the converter is killed with its whole group and the next document
// starts a fresh one. close() or the destructor end it; so does the death of the program
// that holds it (the bridge reads end of input and ends the converter).
//
// The bridge protocol, in lines over the bridge's stdin and stdout:
//   started as  BRIDGE CONVERTER PROFILE-URL PIPE-NAME PRIVATE-FOLDER
//   it says     "ready" once the converter takes documents, or "unavailable <why>" when it
//               cannot drive one at all (then every document gets its own converter call)
//   we send     "<input path>\t<input filter, or empty>\t<output path>" (ASCII paths)
//   it answers  "ok", "error <the converter's complaint>", or "crashed [exit N|signal N]"
//               (the converter ended; so does the bridge)
//   end of input: the bridge ends the converter and itself.
//
// Not thread-safe: one converter per thread (rivavez-cli --jobs N runs up to N of them).
class WordConverter {
public:
    explicit WordConverter(ConverterOptions options = {});
    ~WordConverter();
    WordConverter(const WordConverter &) = delete;
    WordConverter &operator=(const WordConverter &) = delete;

    const ConverterOptions &options() const { return options_; }
    // As convertToRtf(path, options()), through the running converter.
    std::string convertToRtf(const std::string &path);
    // Ends the running converter, if any, and removes its folders; the next conversion
    // starts a new one.
    void close();
    // Closes the converter when it has converted nothing for `idle` (the window checks
    // this now and then, so a converter does not stay running for nothing).
    void closeIfIdle(std::chrono::milliseconds idle);
    // True while a converter is running.
    bool running() const;
    // How many times a converter was started (a restart after a failure counts).
    int starts() const { return starts_; }

private:
    struct Session;
    bool startSession(const std::string &program, const std::string &document,
                      std::chrono::steady_clock::time_point deadline);

    ConverterOptions options_;
    std::unique_ptr<Session> session_;
    bool oneShot_ = false; // the bridge cannot drive a converter here
    int starts_ = 0;
    std::chrono::steady_clock::time_point lastUse_;
};

// A converted document, for the clipboard: after an import the window leaves the document
// there, as rich text and as plain text.
struct ImportedDocument {
    std::string rtf;  // the converter's RTF
    std::string text; // the document's text as the buffer pane read it: cp1251, CR LF
};

// Appends the text of the Word document at `path` to `source` (Editor): the document is
// converted and read into `buffer` (RichEdit1, which does not wrap, so paragraphs stay
// whole), each of the buffer's lines is appended to `source` as Lines.Add does (a last
// empty line is not appended; formatting does not travel), and the buffer is cleared.
// `source` is not cleared first; its selection ends after the appended text and its
// modified and read-only flags stay as they were. An empty document appends nothing.
//
// On any failure `source` is left unchanged and `buffer` is empty; the exceptions are
// those of convertToRtf, plus StreamError(kLineInsertionError) when the text would not fit
// under the source pane's text limit.
ImportedDocument ImportWordDocument(const std::string &path, TextPane &buffer, TextPane &source,
                                    const ConverterOptions &options = {});
// The same through a converter that stays running.
ImportedDocument ImportWordDocument(const std::string &path, TextPane &buffer, TextPane &source,
                                    WordConverter &converter);

} // namespace rivavez::documents
