// The program's start-up, shared by the executable and the window tests.
#pragma once

#include <QStringList>

class QApplication;

namespace rivavez::gui {

class MainWindow;

// Loads Qt's own Russian translation, so standard buttons read "Да", "Нет", "Отмена".
void installRussianTranslation(QApplication &app);

// The start-up steps: the application title, the main window (its creation steps run), the
// settings dialog, the application's icon. `arguments` are the command-line arguments after
// the program name; the first names the document loaded at first show. The caller shows
// the window (centred) and runs the event loop; the window owns the dialog.
MainWindow *createProgram(QApplication &app, const QStringList &arguments);

// Shows the window centred on the screen.
void showCentred(MainWindow *window);

} // namespace rivavez::gui
