#include "mainwindow/guarded.h"

#include <QMessageBox>

#include <exception>

namespace rivavez::gui {

void showError(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, kApplicationTitle, message);
}

bool runGuarded(QWidget *parent, const std::function<void()> &body)
{
    QString message;
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        // Our own failures carry UTF-8 texts; so do the standard library's (ASCII).
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // Shown outside the catch block, so a failure while showing cannot nest.
    showError(parent, message);
    return false;
}

} // namespace rivavez::gui
