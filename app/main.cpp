// The GUI program: start-up in the order of the program's design, then the event loop.
#include "mainwindow/main_window.h"
#include "mainwindow/startup.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The menu entry the window belongs to (desktop shells match windows and icons by it).
    QGuiApplication::setDesktopFileName(QStringLiteral("rivavez"));
    rivavez::gui::installRussianTranslation(app);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    std::unique_ptr<rivavez::gui::MainWindow> window(rivavez::gui::createProgram(app, arguments));
    rivavez::gui::showCentred(window.get());
    return app.exec();
}
