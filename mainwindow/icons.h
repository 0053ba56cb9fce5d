// The program's pictures, drawn in code: the toolbar buttons and the application icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace rivavez::gui {

enum class ToolIcon { Open, Save, Print, Undo, Cut, Copy, Paste };

QIcon toolIcon(ToolIcon which);
// The 32 x 32 application icon (the main window's Image1).
QPixmap programIconPixmap();

} // namespace rivavez::gui
