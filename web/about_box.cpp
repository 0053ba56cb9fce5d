/*
 * Builds the about dialog: three text labels, an icon, a separator line and an OK button, each
 * placed at fixed pixel positions inside a 260 x 75 client area. The site line is a label subclass
 * that calls the supplied callback on a left click. The dialog keeps no state of its own once it
 * is constructed.
 */
#include "web/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace rivavez::web {

namespace {

// A label that runs a callback when a left click ends over it.
class ClickableLabel : public QLabel {
public:
    ClickableLabel(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent), onClick_(std::move(onClick))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the label's own rectangle, so pressing on the site line and
        // dragging off it cancels the click. A null callback is ignored.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_)
            onClick_();
        // The base handler still runs, so QLabel's own release handling is kept after the
        // callback.
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

// Gives the label its object name and position, then sizes it to its text; it returns the label so
// the caller can keep using it.
QLabel *placeLabel(QLabel *label, const char *name, int left, int top)
{
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

AboutBox::AboutBox(const QString &version, const QString &site, std::function<void()> openHelpPage,
                   const QIcon &icon, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowTitle(QStringLiteral("О программе Rivavez"));
    // Only a title and a close button are asked for, and the size is marked as fixed.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // The 11-pixel font and black text are set on the dialog before the children are created, so
    // every label takes them on.
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    placeLabel(new QLabel(QStringLiteral("Rivavez ") + version, this), "Label1", 32, 0);
    placeLabel(new QLabel(kAuthorLine, this), "Label3", 32, 19);
    auto *siteLine = new ClickableLabel(QStringLiteral("сайт ") + site, std::move(openHelpPage), this);
    siteLine->setCursor(Qt::PointingHandCursor);
    placeLabel(siteLine, "Label2", 32, 38);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(219, 0, 41, 44);
    image->setScaledContents(true);
    // A null icon leaves Image1 empty rather than drawing a blank pixmap.
    if (!icon.isNull())
        image->setPixmap(icon.pixmap(QSize(41, 44)));

    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setGeometry(0, 73, 260, 2);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(185, 50, 75, 25);
    // As the default button, OK also accepts the dialog on Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Esc rejects, which closes the box just as the button does.

    setFixedSize(260, 75);
}

} // namespace rivavez::web
