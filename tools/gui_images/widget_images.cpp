// The pictures of the list widgets ("widget_images"): the check box of the rows, the group
// check box of the group headers, the open arrow of the test rows, the default device picture,
// the lead arrows of the duel rows, the support marks and the section icons of the
// system-information rows, each plain and double-resolution ("retina_").

#include <QPainterPath>

#include "image_set.h"

namespace gui_images {

namespace {

const QColor kGrey(0xbb, 0xbb, 0xbb);
const QColor kRowDark(0x44, 0x44, 0x44);

// draws in a box of the picture's points
using RowDrawing = std::function<void(QPainter&)>;

void checkMark(QPainter& p, const QColor& colour, qreal width)
{
    QPainterPath tick;
    tick.moveTo(6, 11.5);
    tick.lineTo(9.5, 15);
    tick.lineTo(16.5, 7.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}

// 22 x 22: a rounded box, green and ticked when checked.
void checkBox(QPainter& p, bool checked)
{
    const QRectF box(2, 2, 18, 18);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawRoundedRect(box, 3, 3);
        checkMark(p, Qt::white, 2.4);
    } else {
        p.setPen(QPen(kGrey, 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
}

// 22 x 22, for the green group bar: a white outline, ticked in white when checked.
void groupCheckBox(QPainter& p, bool checked)
{
    p.setPen(QPen(Qt::white, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.9, 2.9, 16.2, 16.2), 3, 3);
    if (checked) checkMark(p, Qt::white, 2.4);
}

// 22 x 22: a chevron pointing right.
void arrow(QPainter& p)
{
    QPainterPath chevron;
    chevron.moveTo(8, 5);
    chevron.lineTo(14, 11);
    chevron.lineTo(8, 17);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGrey, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
}

// 40 x 40: a processor with pins on every side.
void processor(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kRowDark);
    chipPins(p, 4, 11, 5.5, 2.5, 5, 3, 32);
    p.setBrush(Qt::white);
    p.setPen(QPen(kRowDark, 2));
    p.drawRoundedRect(QRectF(8, 8, 24, 24), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRect(QRectF(14, 14, 12, 12));
}

// 62 x 62: a laptop, its screen lit green.
void device(QPainter& p)
{
    p.setPen(QPen(kRowDark, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12, 12, 38, 27), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRect(QRectF(16, 16, 30, 19));
    p.setBrush(kRowDark);
    QPainterPath base;
    base.moveTo(8, 42);
    base.lineTo(54, 42);
    base.lineTo(57, 48);
    base.lineTo(5, 48);
    base.closeSubpath();
    p.drawPath(base);
}

// 58 x 64: a horizontal arrow pointing left or right, wide enough for a lead text in white.
RowDrawing leadArrow(const QColor& colour, bool pointsLeft, qreal bodyHeight)
{
    return [colour, pointsLeft, bodyHeight](QPainter& p) {
        const qreal top = 32 - bodyHeight / 2, bottom = 32 + bodyHeight / 2, head = 10;
        QPainterPath arrow;
        arrow.moveTo(0, 32);
        arrow.lineTo(head, top - 4);
        arrow.lineTo(head, top);
        arrow.lineTo(58, top);
        arrow.lineTo(58, bottom);
        arrow.lineTo(head, bottom);
        arrow.lineTo(head, bottom + 4);
        arrow.closeSubpath();
        if (!pointsLeft) {
            p.translate(58, 0);
            p.scale(-1, 1);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(arrow);
    };
}

// 58 x 64: the side without a lead shows a faint line only.
void blankArrow(QPainter& p)
{
    p.setPen(QPen(QColor(0xee, 0xee, 0xee), 2));
    p.drawLine(QPointF(6, 32), QPointF(52, 32));
}

// 14 x 14: a green disc with a tick, or a grey disc with a cross.
void supportMark(QPainter& p, bool supported)
{
    p.setPen(Qt::NoPen);
    p.setBrush(supported ? kGreen : kGrey);
    p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (supported) {
        p.drawPolyline(QPolygonF({QPointF(3.8, 7.2), QPointF(6, 9.6), QPointF(10.4, 4.6)}));
    } else {
        p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
    }
}

// The section icons of the system-information rows, 40 x 40, drawn in the dark outline and
// green fill of the other pictures.
void outline(QPainter& p, qreal width = 2)
{
    p.setPen(QPen(kRowDark, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void display(QPainter& p)
{
    outline(p);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 7, 30, 20), 2, 2);
    p.drawLine(QPointF(20, 27), QPointF(20, 32));
    p.drawLine(QPointF(13, 33), QPointF(27, 33));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRect(QRectF(8, 10, 24, 14));
}

void chipset(QPainter& p)
{
    outline(p);
    for (int i = 0; i < 3; ++i) {
        const qreal at = 14 + i * 6;
        p.drawLine(QPointF(at, 4), QPointF(at, 9));
        p.drawLine(QPointF(at, 31), QPointF(at, 36));
    }
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 9, 22, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(15, 15, 10, 10));
}

void graphicsCard(QPainter& p)
{
    outline(p);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 10, 32, 18));
    p.drawLine(QPointF(8, 28), QPointF(8, 33));
    p.drawLine(QPointF(8, 33), QPointF(24, 33));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(18, 12, 14, 14));
    p.setBrush(kRowDark);
    p.drawRect(QRectF(8, 14, 6, 10));
}

// A cube in outline: the graphics and compute interfaces.
void cube(QPainter& p)
{
    outline(p);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF({QPointF(20, 5), QPointF(34, 12), QPointF(20, 19), QPointF(6, 12)}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(6, 12), QPointF(20, 19), QPointF(20, 35), QPointF(6, 28)}));
    p.drawPolygon(QPolygonF({QPointF(20, 19), QPointF(34, 12), QPointF(34, 28), QPointF(20, 35)}));
}

void memory(QPainter& p)
{
    outline(p);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 12, 32, 14));
    for (int i = 0; i < 7; ++i) p.drawLine(QPointF(7 + i * 4.3, 26), QPointF(7 + i * 4.3, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(7 + i * 10, 15, 7, 8));
}

void storage(QPainter& p)
{
    outline(p);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 5, 26, 30), 3, 3);
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(12, 9, 16, 16));
    p.setBrush(kRowDark);
    p.drawEllipse(QRectF(18.5, 15.5, 3, 3));
    p.drawLine(QPointF(12, 30), QPointF(28, 30));
}

void features(QPainter& p)
{
    outline(p);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(6, 6, 28, 28), 3, 3);
    for (int i = 0; i < 3; ++i) {
        const qreal y = 12 + i * 8;
        p.setPen(Qt::NoPen);
        p.setBrush(i == 1 ? kGrey : kGreen);
        p.drawEllipse(QRectF(10, y - 2.5, 5, 5));
        outline(p, 1.6);
        p.drawLine(QPointF(18, y), QPointF(30, y));
    }
}

void battery(QPainter& p)
{
    outline(p);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4, 12, 29, 16), 2, 2);
    p.setBrush(kRowDark);
    p.drawRect(QRectF(33, 17, 3, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRect(QRectF(7, 15, 17, 10));
}

RowDrawing camera(bool front)
{
    return [front](QPainter& p) {
        outline(p);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 11, 32, 22), 3, 3);
        p.drawRect(QRectF(13, 7, 10, 4));
        p.setBrush(front ? kGreen : kRowDark);
        p.drawEllipse(QRectF(13, 15, 14, 14));
        if (front) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(17, 19, 4, 4));
        }
    };
}

// The operating system: a window with its title bar.
void systemWindow(QPainter& p)
{
    outline(p);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 7, 30, 26), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRect(QRectF(6, 8, 28, 6));
    p.setBrush(kGrey);
    p.drawRect(QRectF(9, 18, 14, 3));
    p.drawRect(QRectF(9, 24, 20, 3));
}

// A section without a picture of its own.
void noPicture(QPainter& p)
{
    outline(p);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6, 6, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(16, 16, 8, 8));
}

struct Picture {
    const char* name;
    int size;  // points
    RowDrawing draw;
    int height = 0;  // points; the size when 0 (square)
};

}  // namespace

bool drawWidgetImages(ImageSet& set)
{
    const Picture pictures[] = {
        {"checkbox_check.png", 22, [](QPainter& p) { checkBox(p, true); }},
        {"checkbox_uncheck.png", 22, [](QPainter& p) { checkBox(p, false); }},
        {"group_checkbox_check.png", 22, [](QPainter& p) { groupCheckBox(p, true); }},
        {"group_checkbox_uncheck.png", 22, [](QPainter& p) { groupCheckBox(p, false); }},
        {"arrow.png", 22, arrow},
        {"cpu.png", 40, processor},
        {"device.png", 62, device},
        {"duel_green_arrow.png", 58, leadArrow(kGreen, true, 26), 64},
        {"duel_red_arrow.png", 58, leadArrow(QColor(0xd9, 0x53, 0x4f), false, 26), 64},
        {"duel_blue_arrow_left.png", 58, leadArrow(QColor(0x4a, 0x9c, 0xd6), true, 12), 64},
        {"duel_blue_arrow_right.png", 58, leadArrow(QColor(0x4a, 0x9c, 0xd6), false, 12), 64},
        {"duel_arrow_blank.png", 58, blankArrow, 64},
        {"support.png", 14, [](QPainter& p) { supportMark(p, true); }},
        {"notsupport.png", 14, [](QPainter& p) { supportMark(p, false); }},
        {"display.png", 40, display},
        {"chipset.png", 40, chipset},
        {"gpu.png", 40, graphicsCard},
        {"3d_api.png", 40, cube},
        {"ram.png", 40, memory},
        {"storage.png", 40, storage},
        {"features.png", 40, features},
        {"battery.png", 40, battery},
        {"front_camera.png", 40, camera(true)},
        {"back_camera.png", 40, camera(false)},
        {"windows.png", 40, systemWindow},
        {"none.png", 40, noPicture},
    };
    for (const Picture& picture : pictures) {
        const QSize points(picture.size, picture.height > 0 ? picture.height : picture.size);
        const RowDrawing& rowDrawing = picture.draw;
        if (!set.saveBoth(points, [&](QPainter& p, const QSizeF&) { rowDrawing(p); }, picture.name)) return false;
    }
    return true;
}

}  // namespace gui_images
