// Draws the pictures of the list widgets into a folder and writes the resource file that lists
// them ("widget_images"): the check box of the rows, the group check box of the group headers,
// the open arrow of the test rows and the default device picture, each plain and
// double-resolution ("retina_").
//   gui_widget_image_maker <output folder>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

const QColor kGreen(0x83, 0xb5, 0x53);
const QColor kGrey(0xbb, 0xbb, 0xbb);
const QColor kDark(0x44, 0x44, 0x44);

using Drawing = std::function<void(QPainter&)>;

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
    p.setBrush(kDark);
    for (int i = 0; i < 4; ++i) {
        const qreal offset = 11 + i * 5.5;
        p.drawRect(QRectF(offset, 3, 2.5, 5));
        p.drawRect(QRectF(offset, 32, 2.5, 5));
        p.drawRect(QRectF(3, offset, 5, 2.5));
        p.drawRect(QRectF(32, offset, 5, 2.5));
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(kDark, 2));
    p.drawRoundedRect(QRectF(8, 8, 24, 24), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRect(QRectF(14, 14, 12, 12));
}

struct Picture {
    const char* name;
    int size;  // points, square
    Drawing draw;
};

bool save(const Picture& picture, int scale, const QDir& dir, QStringList& entries)
{
    QImage image(picture.size * scale, picture.size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        picture.draw(p);
    }
    const QString file = (scale == 2 ? "retina_" : "") + QString::fromLatin1(picture.name);
    if (!image.save(dir.filePath(file), "PNG")) {
        std::fprintf(stderr, "gui_widget_image_maker: cannot write %s\n", qPrintable(dir.filePath(file)));
        return false;
    }
    entries << QString("    <file>%1</file>").arg(file);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_widget_image_maker <output folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "gui_widget_image_maker: cannot create %s\n", argv[1]);
        return 1;
    }
    const Picture pictures[] = {
        {"checkbox_check.png", 22, [](QPainter& p) { checkBox(p, true); }},
        {"checkbox_uncheck.png", 22, [](QPainter& p) { checkBox(p, false); }},
        {"group_checkbox_check.png", 22, [](QPainter& p) { groupCheckBox(p, true); }},
        {"group_checkbox_uncheck.png", 22, [](QPainter& p) { groupCheckBox(p, false); }},
        {"arrow.png", 22, arrow},
        {"cpu.png", 40, processor},
    };
    QStringList entries;
    for (const Picture& picture : pictures)
        for (int scale : {1, 2})
            if (!save(picture, scale, dir, entries)) return 1;

    QFile qrc(dir.filePath("widget_images.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "gui_widget_image_maker: cannot write the resource list\n");
        return 1;
    }
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/\">\n" << entries.join("\n") << "\n  </qresource>\n</RCC>\n";
    return out.status() == QTextStream::Ok ? 0 : 1;
}
