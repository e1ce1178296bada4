// Draws the GUI's built-in images into a folder and writes the resource file that lists
// them: the product logo (plain and double resolution) and the device-type icons, which the
// configuration rows name without an extension (":/config_gpu").
//   gui_image_maker <output folder>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

const QColor kGreen(0x83, 0xb5, 0x53);
const QColor kLightGreen(0xa4, 0xe2, 0x68);
const QColor kDark(0x34, 0x2f, 0x27);

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A rounded green square holding three rising bars, then the product name.
QImage drawLogo(int scale)
{
    QImage image = canvas(244 * scale, 82 * scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    QRectF mark(6, 9, 64, 64);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRoundedRect(mark, 14, 14);
    p.setBrush(Qt::white);
    const qreal barWidth = 10, gap = 6, base = 61;
    const qreal heights[] = {16, 28, 40};
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(17 + i * (barWidth + gap), base - heights[i], barWidth, heights[i]), 2, 2);
    p.setBrush(kLightGreen);
    p.drawEllipse(QPointF(59, 17), 4, 4);

    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(kDark);
    p.drawText(QRectF(80, 9, 160, 44), Qt::AlignLeft | Qt::AlignVCenter, "calcuvia");
    font.setBold(false);
    font.setPixelSize(10);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    p.setFont(font);
    p.setPen(kGreen);
    p.drawText(QRectF(82, 51, 160, 18), Qt::AlignLeft | Qt::AlignVCenter, "COMPUTE BENCHMARK");
    return image;
}

// A chip outline with pins on every side and the device type in its middle.
QImage drawDeviceIcon(const QString& label, int scale)
{
    QImage image = canvas(48 * scale, 48 * scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    for (int i = 0; i < 4; ++i) {
        qreal offset = 12 + i * 7.0;
        p.drawRect(QRectF(offset, 3, 3, 6));
        p.drawRect(QRectF(offset, 39, 3, 6));
        p.drawRect(QRectF(3, offset, 6, 3));
        p.drawRect(QRectF(39, offset, 6, 3));
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(kGreen, 2.5));
    p.drawRoundedRect(QRectF(9, 9, 30, 30), 4, 4);

    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(label.size() > 3 ? 8 : 10);
    p.setFont(font);
    p.setPen(kDark);
    p.drawText(QRectF(9, 9, 30, 30), Qt::AlignCenter, label);
    return image;
}

bool save(const QImage& image, const QDir& dir, const QString& name, QStringList& entries)
{
    if (!image.save(dir.filePath(name), "PNG")) {
        std::fprintf(stderr, "gui_image_maker: cannot write %s\n", qPrintable(dir.filePath(name)));
        return false;
    }
    entries << QString("    <file>%1</file>").arg(name);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_image_maker <output folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "gui_image_maker: cannot create %s\n", argv[1]);
        return 1;
    }

    QStringList entries;
    bool ok = save(drawLogo(1), dir, "logo.png", entries);
    ok = save(drawLogo(2), dir, "retina_logo.png", entries) && ok;

    // device types of the configuration list, as the rows name them in lower case
    const QStringList types = {"acc", "cpu", "dgpu", "gpu", "igpu", "mgpu", "soc"};
    for (const QString& type : types) {
        const QString label = type.toUpper();
        const QString name = "config_" + type + ".png";
        ok = save(drawDeviceIcon(label, 1), dir, name, entries) && ok;
        ok = save(drawDeviceIcon(label, 2), dir, "retina_" + name, entries) && ok;
        entries << QString("    <file alias=\"config_%1\">%2</file>").arg(type, name);
    }
    if (!ok) return 1;

    QFile qrc(dir.filePath("gui_images.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "gui_image_maker: cannot write the resource list\n");
        return 1;
    }
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/\">\n" << entries.join("\n") << "\n  </qresource>\n</RCC>\n";
    return out.status() == QTextStream::Ok ? 0 : 1;
}
