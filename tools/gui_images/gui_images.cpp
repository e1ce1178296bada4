// The GUI's built-in images ("gui_images"): the product logo (plain and double resolution) and
// the device-type icons, which the configuration rows name without an extension (":/config_gpu").

#include <QFont>
#include <QPainterPath>

#include "image_set.h"

namespace gui_images {

namespace {

// A rounded green square holding three rising bars, then the product name.
void logo(QPainter& p, const QSizeF&)
{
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
}

// A chip outline with pins on every side and the device type in its middle.
void deviceIcon(QPainter& p, const QString& label)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    chipPins(p, 4, 12, 7, 3, 6, 3, 39);
    p.setBrush(Qt::white);
    p.setPen(QPen(kGreen, 2.5));
    p.drawRoundedRect(QRectF(9, 9, 30, 30), 4, 4);

    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(label.size() > 3 ? 8 : 10);
    p.setFont(font);
    p.setPen(kDark);
    p.drawText(QRectF(9, 9, 30, 30), Qt::AlignCenter, label);
}

}  // namespace

bool drawGuiImages(ImageSet& set)
{
    if (!set.saveBoth({244, 82}, logo, "logo.png")) return false;
    // device types of the configuration list, as the rows name them in lower case
    const QStringList types = {"acc", "cpu", "dgpu", "gpu", "igpu", "mgpu", "soc"};
    for (const QString& type : types) {
        const QString label = type.toUpper();
        const QString name = "config_" + type + ".png";
        if (!set.saveBoth({48, 48}, [&](QPainter& p, const QSizeF&) { deviceIcon(p, label); }, name)) return false;
        set.alias("config_" + type, name);
    }
    return true;
}

}  // namespace gui_images
