/*
 * Sets the program up in steps the caller runs in order: the optional Qt translation, then the
 * main window with its settings dialog and icon, then the centred first show. The dialog is
 * parented to the window, so it is deleted along with the window.
 */
#include "mainwindow/startup.h"

#include "engine/settings_dialog.h"
#include "mainwindow/main_window.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

namespace rivavez::gui {

void installRussianTranslation(QApplication &app)
{
    // Parented to the application so a loaded translator lives as long as it does; one that fails
    // to load is deleted at once, and the standard buttons keep Qt's own texts.
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

MainWindow *createProgram(QApplication &app, const QStringList &arguments)
{
    QApplication::setApplicationName(QStringLiteral("Rivavez"));
    auto *window = new MainWindow;
    if (!arguments.isEmpty())
        window->setCommandLineDocument(arguments.first());
    auto *dialog = new SettingsDialog(window->engineState(), window);
    window->attachSettingsDialog(dialog);
    app.setWindowIcon(QIcon(window->programIcon()));
    return window;
}

void showCentred(MainWindow *window)
{
    // Sized before the move, so the centring uses the window's final size.
    window->adjustSize();
    if (QScreen *screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
}

} // namespace rivavez::gui
