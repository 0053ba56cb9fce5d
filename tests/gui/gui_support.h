// Helpers for the window tests: a program with a private dictionary folder, modal dialogs
// answered from a timer, cp1251 literals.
#pragma once

#include "engine/cp1251.h"
#include "engine/settings_dialog.h"
#include "mainwindow/main_window.h"
#include "mainwindow/pane_view.h"

#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace rivavez::test {

// UTF-8 source text as the pane's cp1251 bytes, and back.
inline std::string cp(const char *utf8) { return cp1251::fromUtf8(utf8); }
inline QString q(const std::string &cp1251Text) { return QString::fromStdString(cp1251::toUtf8(cp1251Text)); }

// The program as start-up builds it, with its own empty dictionary folder.
struct Program {
    QTemporaryDir dic;
    std::unique_ptr<gui::MainWindow> window;

    explicit Program(const QStringList &arguments = {});
    ~Program();

    gui::MainWindow &w() { return *window; }
    SettingsDialog &dialog() { return *window->settingsDialog(); }
    std::string dicFolder() const { return dic.path().toStdString() + "/"; }
    // Shows the window (FormShow runs) and makes it the active window.
    void show();
    // Writes a word file of the dictionary: one word per line, cp1251, CR LF.
    void addWords(const char *prefixUtf8, std::initializer_list<const char *> wordsUtf8);
    // "Коррекция", then "Старт" in the dialog; returns when the dialog has closed.
    void runCorrection();
};

// Runs `action` on the next modal widget that appears (within a few seconds). The returned
// watcher may be deleted to stop waiting.
QTimer *onNextModal(std::function<void(QWidget *)> action);
// Runs `trigger`, answers the message box it opens and returns the box's text (empty when
// no box appeared).
QString messageBoxText(const std::function<void()> &trigger);

// The document's text with paragraph separators as CR LF and the pane's code page: what the
// model must hold when view and model agree.
std::string viewText(const gui::PaneView &view);

// Foreground colour of the document character at `docPos` (0x00BBGGRR, -1 when none).
int32_t viewColourAt(const gui::PaneView &view, int docPos);

// Types text into a widget key by key, as a keyboard would deliver it (QTest's key clicks
// know only ASCII).
void typeText(QWidget *w, const QString &text);

// Places the caret of a view at a pane position by a mouse click of the user.
void clickAt(gui::PaneView &view, int panePos);

} // namespace rivavez::test
