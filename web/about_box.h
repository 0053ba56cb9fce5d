// The about box (objectName "TAboutBox").
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

#include <functional>

namespace rivavez::web {

inline const QString kAuthorLine = QStringLiteral("Разработчики Rivavez");

// A fixed-size dialog, client area 260 x 75, caption "О программе Rivavez", with these children:
//   Label1   (32, 0)              "Rivavez " + version
//   Label3   (32, 19)             the author line
//   Label2   (32, 38)             "сайт " + site address; a click calls openHelpPage
//   Image1   (219, 0, 41 x 44)    the program's icon, stretched
//   Bevel1   (0, 73, 260 x 2)     a horizontal line
//   OKButton (185, 50, 75 x 25)   "OK", the default button; Enter and Esc close the box
// Build one per showing: the box holds no state worth keeping.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const QString &version, const QString &site, std::function<void()> openHelpPage,
             const QIcon &icon, QWidget *parent = nullptr);
};

} // namespace rivavez::web
