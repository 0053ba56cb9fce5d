// The program's one catch point. Every handler that can fail runs its body through
// runGuarded(): a failure ends the handler, its text is shown in a message box titled
// "Rivavez", and the program goes on with whatever state the handler had reached. No
// exception ever travels through Qt's own code.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace rivavez::gui {

inline const QString kApplicationTitle = QStringLiteral("Rivavez");

// Shows `message` (UTF-8 text of a failure) in the program's error box.
void showError(QWidget *parent, const QString &message);

// Runs `body`; returns false when it failed (the failure has been shown).
bool runGuarded(QWidget *parent, const std::function<void()> &body);

} // namespace rivavez::gui
