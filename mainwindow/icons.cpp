/*
 * Each picture is painted with QPainter into a fresh pixmap filled transparent, so only the drawn
 * strokes show. draw() turns a ToolIcon into a 16 x 16 pixmap that toolIcon() wraps in a QIcon.
 * programIconPixmap() paints a 32 x 32 ruled sheet with a red tick. page() draws the sheets that
 * the Copy and Paste pictures share.
 */
#include "mainwindow/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace rivavez::gui {

namespace {

// Rules start 3 px below the top and are spaced 2.5 px apart until 1 px above the bottom. For
// Copy's first sheet (top 1.5, bottom 11.5), that gives rules at y = 4.5, 7 and 9.5.
void page(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(120, 120, 160), 1));
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

QPixmap draw(ToolIcon which)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // With antialiasing off, 1 px outlines on whole coordinates stay crisp; only Undo and Cut turn
    // it on for their curves and slanted strokes.
    p.setRenderHint(QPainter::Antialiasing, false);
    // There is no default case, so a value outside the enum yields a fully transparent pixmap.
    switch (which) {
    case ToolIcon::Open:
        p.setPen(QColor(120, 90, 0));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 5, 13, 9);
        p.drawRect(1, 3, 5, 2);
        break;
    case ToolIcon::Save:
        p.setPen(QColor(20, 20, 80));
        p.setBrush(QColor(60, 80, 170));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(4, 9, 7, 5);
        break;
    case ToolIcon::Print:
        p.setPen(QColor(40, 40, 40));
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(1, 6, 13, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 7, 5);
        break;
    case ToolIcon::Undo: {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(30, 90, 30), 2));
        QPainterPath path;
        path.moveTo(4, 6);
        path.cubicTo(10, 2, 15, 8, 10, 13);
        p.drawPath(path);
        p.drawLine(4, 6, 4, 2);
        p.drawLine(4, 6, 8, 6);
        break;
    }
    case ToolIcon::Cut:
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.drawLine(4, 1, 10, 10);
        p.drawLine(11, 1, 5, 10);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(4, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(11, 12), 2.5, 2.5);
        break;
    case ToolIcon::Copy:
        page(p, QRectF(1.5, 1.5, 8, 10));
        page(p, QRectF(6.5, 4.5, 8, 10));
        break;
    case ToolIcon::Paste:
        p.setPen(QColor(90, 60, 20));
        p.setBrush(QColor(190, 140, 70));
        p.drawRect(1, 2, 10, 13);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(4, 1, 4, 3);
        page(p, QRectF(6.5, 6.5, 8, 8));
        break;
    }
    return pm;
}

} // namespace

QIcon toolIcon(ToolIcon which)
{
    return QIcon(draw(which));
}

QPixmap programIconPixmap()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 21, 27));
    p.setPen(QPen(QColor(120, 120, 160), 1));
    // The rules fall at y = 8, 12, 16, 20 and 24, five in all, inside the sheet that spans y 2.5
    // to 29.5.
    for (int y = 8; y < 27; y += 4)
        p.drawLine(9, y, 23, y);
    p.setPen(QPen(QColor(220, 0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(9, 18), QPointF(14, 24), QPointF(25, 9)}));
    return pm;
}

} // namespace rivavez::gui
