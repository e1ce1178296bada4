#pragma once

// What the picture sets of gui_image_maker share: the GUI's colours, a picture drawn in points
// at a scale, and one set's folder with the resource file that lists its pictures.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace gui_images {

const QColor kGreen(0x83, 0xb5, 0x53);
const QColor kLightGreen(0xa4, 0xe2, 0x68);
const QColor kDark(0x34, 0x2f, 0x27);

// Draws in points on a painter already scaled to the picture's resolution.
using Drawing = std::function<void(QPainter&, const QSizeF&)>;

// A picture of `points` at `scale` (2 for the "retina_" pictures), antialiased, on a background
// of one colour (transparent unless given).
QImage draw(const QSize& points, int scale, const Drawing& drawing, const QColor& background = Qt::transparent);

// The pins on the four sides of a chip: `count` pins `width` wide and `length` long on each
// side, the first at `first`, then every `step`; the edges of the pins' rows at `near` and `far`
// (the top and left rows start at `near`, the bottom and right ones at `far`).
void chipPins(QPainter& p, int count, qreal first, qreal step, qreal width, qreal length, qreal near, qreal far);

// The pictures of one set in one folder. Each saved picture is listed, in the order saved, in
// the resource file "<name>.qrc" that writeList() writes into the folder (prefix "/").
class ImageSet {
public:
    ImageSet(const QDir& folder, const QString& name);

    // Writes `image` as the PNG file `file` (relative to the folder; its folders are made) and
    // lists it. False, after a message on standard error, when it cannot be written.
    bool save(const QImage& image, const QString& file);
    // The picture at scale 1 as `file` and at scale 2 as "retina_<file>".
    bool saveBoth(const QSize& points, const Drawing& drawing, const QString& file,
                  const QColor& background = Qt::transparent);
    // Lists `file` once more under the resource name `alias`.
    void alias(const QString& alias, const QString& file);
    bool writeList() const;

    const QDir& folder() const { return folder_; }

private:
    QDir folder_;
    QString name_;
    QStringList entries_;
};

// The sets; each saves its pictures into the set and answers false after a message.
bool drawGuiImages(ImageSet& set);
bool drawMenuButtons(ImageSet& set);
bool drawPageImages(ImageSet& set);
bool drawWidgetImages(ImageSet& set);
// the installation's pictures of every test of the test list (not listed in a resource file)
bool drawTestPictures(ImageSet& set, const QString& testList);

// "gui_image_maker: <message>" on standard error; false
bool fail(const QString& message);

}  // namespace gui_images
