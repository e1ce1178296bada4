// The images of the main window's menu buttons ("menu_buttons"): "<button>_base.png"
// (unchecked), "<button>_active.png" (checked) and their double-resolution "retina_" variants,
// 80 x 80 points each.

#include <QPainterPath>

#include <cmath>

#include "image_set.h"

namespace gui_images {

namespace {

// The button's symbol in a 32 x 32 box.
void drawSymbol(QPainter& p, const QString& button)
{
    if (button == "home") {
        QPainterPath roof;
        roof.moveTo(2, 15);
        roof.lineTo(16, 3);
        roof.lineTo(30, 15);
        p.drawPath(roof);
        p.drawRect(QRectF(7, 15, 18, 14));
        p.drawRect(QRectF(14, 21, 5, 8));
    } else if (button == "results") {
        const qreal heights[] = {10, 18, 26};
        // Bars stand on y = 30; since y grows downwards, the top is 30 minus the height, so the
        // first bar spans 20 to 30.
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(4 + i * 9, 30 - heights[i], 6, heights[i]));
    } else if (button == "compare") {
        p.drawRect(QRectF(5, 8, 8, 22));
        p.drawRect(QRectF(19, 14, 8, 16));
        p.drawLine(QPointF(2, 30), QPointF(30, 30));
    } else if (button == "info") {
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.drawLine(QPointF(16, 14), QPointF(16, 23));
        // The caller's wide, round-capped pen turns this single point into the dot of the i.
        p.drawPoint(QPointF(16, 9));
    } else {  // settings
        // Every name not matched above ends here too, so a new button needs its own branch.
        p.drawEllipse(QRectF(10, 10, 12, 12));
        for (int i = 0; i < 8; ++i) {
            // Steps of 45 degrees; i = 2 gives a spoke from (16, 25) to (16, 30), starting 3
            // points outside the circle.
            const double a = i * 3.14159265358979 / 4;
            p.drawLine(QPointF(16 + 9 * std::cos(a), 16 + 9 * std::sin(a)),
                       QPointF(16 + 14 * std::cos(a), 16 + 14 * std::sin(a)));
        }
    }
}

void drawButton(QPainter& p, const QString& button, bool active)
{
    // Painted before the translation, so the strip lies along the top edge of the whole button.
    if (active) p.fillRect(QRectF(0, 0, 80, 4), kLightGreen);
    // Centres the 32-wide symbol box across the 80 points: (80 - 32) / 2 = 24.
    p.translate(24, 14);
    QPen pen(active ? kDark : Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawSymbol(p, button);
}

}  // namespace

bool drawMenuButtons(ImageSet& set)
{
    const QStringList buttons = {"home", "results", "compare", "info", "settings"};
    for (const QString& button : buttons) {
        for (bool active : {false, true}) {
            const QString name = button + (active ? "_active.png" : "_base.png");
            // Capturing the loop variables by reference works because saveBoth() runs the drawing
            // before it returns.
            const Drawing drawing = [&](QPainter& p, const QSizeF&) { drawButton(p, button, active); };
            if (!set.saveBoth({80, 80}, drawing, name, active ? kGreen : kDark)) return false;
        }
    }
    return true;
}

}  // namespace gui_images
