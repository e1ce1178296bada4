// Draws the images of the main window's menu buttons into a folder and writes the resource
// file that lists them: "<button>_base.png" (unchecked), "<button>_active.png" (checked) and
// their double-resolution "retina_" variants, 80 x 80 points each.
//   gui_button_image_maker <output folder>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

const QColor kDark(0x34, 0x2f, 0x27);
const QColor kGreen(0x83, 0xb5, 0x53);
const QColor kLightGreen(0xa4, 0xe2, 0x68);

// The button's symbol in a 32 x 32 box.
void drawSymbol(QPainter& p, const QString& button)
{
    // Symbols use the painter's current pen, brush and transform. Any name not matched here falls
    // through to the settings symbol, so a new button needs its own branch.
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
        // y grows downwards, so starting each bar at 30 minus its height stands all three on the
        // same base line.
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(4 + i * 9, 30 - heights[i], 6, heights[i]));
    } else if (button == "compare") {
        p.drawRect(QRectF(5, 8, 8, 22));
        p.drawRect(QRectF(19, 14, 8, 16));
        p.drawLine(QPointF(2, 30), QPointF(30, 30));
    } else if (button == "info") {
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.drawLine(QPointF(16, 14), QPointF(16, 23));
        // The round-capped pen makes this single point a dot as wide as the line.
        p.drawPoint(QPointF(16, 9));
    } else {  // settings
        p.drawEllipse(QRectF(10, 10, 12, 12));
        // Eight spokes, 45 degrees apart, run from radius 9 to 14 and so start 3 units outside the
        // circle of radius 6.
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265358979 / 4;
            p.drawLine(QPointF(16 + 9 * std::cos(a), 16 + 9 * std::sin(a)),
                       QPointF(16 + 14 * std::cos(a), 16 + 14 * std::sin(a)));
        }
    }
}

QImage drawButton(const QString& button, bool active, int scale)
{
    QImage image(80 * scale, 80 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(active ? kGreen : kDark);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in points. At scale 2 the same calls draw on 160 x 160 pixels,
    // so the retina picture is drawn afresh, not enlarged.
    p.scale(scale, scale);
    // Drawn before the translate below, so that the stripe starts at the button's corner.
    if (active) p.fillRect(QRectF(0, 0, 80, 4), kLightGreen);
    // Centres the 32-unit symbol across the button, (80 - 32) / 2 = 24, and leaves more room below
    // it than above.
    p.translate(24, 14);
    QPen pen(active ? kDark : Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawSymbol(p, button);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt removes the options it recognises
    // from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_button_image_maker <output folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "gui_button_image_maker: cannot create %s\n", argv[1]);
        return 1;
    }
    // Gathers one line per saved picture, 5 buttons x 2 states x 2 scales = 20. A failed save
    // returns early, before the list is written.
    QStringList entries;
    const QStringList buttons = {"home", "results", "compare", "info", "settings"};
    for (const QString& button : buttons) {
        for (bool active : {false, true}) {
            const QString name = button + (active ? "_active.png" : "_base.png");
            for (int scale : {1, 2}) {
                const QString file = (scale == 2 ? "retina_" : "") + name;
                if (!drawButton(button, active, scale).save(dir.filePath(file), "PNG")) {
                    std::fprintf(stderr, "gui_button_image_maker: cannot write %s\n", qPrintable(file));
                    return 1;
                }
                // The bare file name works because the list is saved in the same folder as the
                // pictures; the "/" prefix makes them available as, for example,
                // ":/retina_home_active.png".
                entries << QString("    <file>%1</file>").arg(file);
            }
        }
    }
    QFile qrc(dir.filePath("menu_buttons.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "gui_button_image_maker: cannot write the resource list\n");
        return 1;
    }
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/\">\n" << entries.join("\n") << "\n  </qresource>\n</RCC>\n";
    return out.status() == QTextStream::Ok ? 0 : 1;
}
