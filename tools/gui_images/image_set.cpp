/*
 * Renders each picture through a drawing callback, writes it as a PNG and remembers its name for
 * the resource list. save() is the one place here that writes pictures, and saveBoth() goes
 * through it twice. writeList() puts out what entries_ holds at that moment, so it has to follow
 * the saves and aliases.
 */
#include "image_set.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace gui_images {

bool fail(const QString& message)
{
    std::fprintf(stderr, "gui_image_maker: %s\n", qPrintable(message));
    return false;
}

QImage draw(const QSize& points, int scale, const Drawing& drawing, const QColor& background)
{
    QImage image(points * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Lets drawings keep working in points: at scale 2, an 80 x 80 picture has 160 x 160 pixels.
    p.scale(scale, scale);
    drawing(p, QSizeF(points));
    return image;
}

void chipPins(QPainter& p, int count, qreal first, qreal step, qreal width, qreal length, qreal near, qreal far)
{
    for (int i = 0; i < count; ++i) {
        // One offset serves as x for the top and bottom rows and as y for the left and right;
        // first 11 and step 5.5 give 11, 16.5, 22, 27.5.
        const qreal offset = first + i * step;
        p.drawRect(QRectF(offset, near, width, length));
        p.drawRect(QRectF(offset, far, width, length));
        p.drawRect(QRectF(near, offset, length, width));
        p.drawRect(QRectF(far, offset, length, width));
    }
}

ImageSet::ImageSet(const QDir& folder, const QString& name) : folder_(folder), name_(name) {}

bool ImageSet::save(const QImage& image, const QString& file)
{
    const QString path = folder_.filePath(file);
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) return fail("cannot write " + path);
    // Reached after a successful write, so a failed picture is not listed.
    entries_ << QString("    <file>%1</file>").arg(file);
    return true;
}

bool ImageSet::saveBoth(const QSize& points, const Drawing& drawing, const QString& file, const QColor& background)
{
    return save(draw(points, 1, drawing, background), file) && save(draw(points, 2, drawing, background), "retina_" + file);
}

void ImageSet::alias(const QString& alias, const QString& file)
{
    entries_ << QString("    <file alias=\"%1\">%2</file>").arg(alias, file);
}

bool ImageSet::writeList() const
{
    QFile qrc(folder_.filePath(name_ + ".qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return fail("cannot write the resource list " + qrc.fileName());
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/\">\n" << entries_.join("\n") << "\n  </qresource>\n</RCC>\n";
    // Pushes the buffered text out before status() is read, so that a failed write shows there.
    out.flush();
    return out.status() == QTextStream::Ok || fail("cannot write the resource list " + qrc.fileName());
}

}  // namespace gui_images
