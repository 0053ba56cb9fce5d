// Helpers for the window tests: a program with a private dictionary folder and batch folder,
// file dialogs answered from a script, modal dialogs answered from a timer, cp1251 literals.
#pragma once

#include "engine/cp1251.h"
#include "engine/settings_dialog.h"
#include "mainwindow/main_window.h"
#include "mainwindow/pane_view.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QMessageBox;

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace rivavez::test {

// UTF-8 source text as the pane's cp1251 bytes, and back.
inline std::string cp(const char *utf8) { return cp1251::fromUtf8(utf8); }
inline QString q(const std::string &cp1251Text) { return QString::fromStdString(cp1251::toUtf8(cp1251Text)); }

// The program as start-up builds it, with its own empty dictionary folder and its batch
// results going to "пакетная обработка" in a folder of its own.
struct Program {
    QTemporaryDir dic;
    QTemporaryDir out;
    std::unique_ptr<gui::MainWindow> window;

    explicit Program(const QStringList &arguments = {});
    ~Program();

    gui::MainWindow &w() { return *window; }
    SettingsDialog &dialog() { return *window->settingsDialog(); }
    std::string dicFolder() const { return dic.path().toStdString() + "/"; }
    QString batchFolder() const { return out.path() + QStringLiteral("/пакетная обработка"); }
    // Shows the window (FormShow runs) and makes it the active window.
    void show();
    // Writes a word file of the dictionary: one word per line, cp1251, CR LF.
    void addWords(const char *prefixUtf8, std::initializer_list<const char *> wordsUtf8);
    // "Коррекция", then "Старт" in the dialog; returns when the dialog has closed.
    void runCorrection();
};

// Answers the window's file dialogs in their place: each request takes the next scripted
// answer (none left: the user cancels), and every request is kept.
class FileDialogs {
public:
    explicit FileDialogs(gui::MainWindow &w);
    ~FileDialogs(); // the platform's dialogs come back
    FileDialogs(const FileDialogs &) = delete;
    FileDialogs &operator=(const FileDialogs &) = delete;
    FileDialogs &choose(const QStringList &files, bool readOnly = false);
    FileDialogs &cancel();
    std::vector<gui::FileDialogRequest> requests;

private:
    gui::MainWindow &w_;
    std::deque<gui::FileDialogAnswer> answers_;
};

// Runs `action` on the next modal widget that appears (within a few seconds). The returned
// watcher may be deleted to stop waiting.
QTimer *onNextModal(std::function<void(QWidget *)> action);
// The same for the next message box, passing over other modal widgets (the settings dialog).
QTimer *onNextMessageBox(std::function<void(QMessageBox *)> action);
// Runs `trigger`, answers the message box it opens and returns the box's text (empty when
// no box appeared).
QString messageBoxText(const std::function<void()> &trigger);

// Writes `bytes` to folder/relative (folders made on the way); returns the full path.
QString writeFile(const QString &folder, const QString &relative, const std::string &bytes);
std::string readFile(const QString &path);
// A file of tests/fixtures.
std::string fixture(const char *name);
// Names of the entries of a folder, sorted.
QStringList entries(const QString &folder);
// The text of an RTF or text file as the pane reads it.
std::string paneTextOf(const QString &path);
// cp1251 CR LF text as UTF-8 lines; a text ending in a line break has no empty last line.
QStringList linesOf(const std::string &cp1251Text);

// The entries of the window's error list as shown.
QStringList listed(const gui::MainWindow &w);

// The document's text with paragraph separators as CR LF and the pane's code page: what the
// model must hold when view and model agree.
std::string viewText(const gui::PaneView &view);

// Foreground colour of the document character at `docPos` (0x00BBGGRR, -1 when none).
int32_t viewColourAt(const gui::PaneView &view, int docPos);

// Types text into a widget key by key, as a keyboard would deliver it (QTest's key clicks
// know only ASCII).
void typeText(QWidget *w, const QString &text);

// Esc and the close box, as the user reaches them: a key press and a close request.
void tryToDismiss(QDialog &d);

// Places the caret of a view at a pane position by a mouse click of the user.
void clickAt(gui::PaneView &view, int panePos);

} // namespace rivavez::test
