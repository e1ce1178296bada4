// The pictures of the pages.
//   "page_images": the built-in pictures of the home, benchmark, compare and options pages
//     (start and select buttons with their hover and pressed looks, the start button's
//     background, the home page's bottom line, the skip and stop buttons, the search magnifier,
//     the social-network buttons, the organisation's logo), plain and double-resolution
//     ("retina_")
//   "test_pictures": the installation pictures of every test of the test list: "<test id>.png"
//     (the row icon), "<test id>_full.png" (the description panel) and "<test id>_loading.png"
//     (the loading screen)

#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include "image_set.h"

namespace gui_images {

namespace {

const QColor kDarkGreen(0x52, 0x71, 0x34);

// A round button: a lit disc with a rim, lighter when hovered, darker when pressed.
Drawing roundButton(const QColor& base, int look)
{
    return [base, look](QPainter& p, const QSizeF& size) {
        const QColor fill = look == 1 ? base.lighter(112) : look == 2 ? base.darker(115) : base;
        const QRectF disc(2, 2, size.width() - 4, size.height() - 4);
        QRadialGradient light(disc.center() - QPointF(0, disc.height() * 0.25), disc.width() * 0.75);
        light.setColorAt(0, fill.lighter(118));
        light.setColorAt(1, fill);
        p.setPen(QPen(fill.darker(130), 2));
        p.setBrush(light);
        p.drawEllipse(disc);
    };
}

// The soft grey ring behind the start button.
void startBackground(QPainter& p, const QSizeF& size)
{
    const QRectF ring(4, 4, size.width() - 8, size.height() - 8);
    QRadialGradient shade(ring.center(), ring.width() / 2);
    shade.setColorAt(0.55, QColor(0xee, 0xee, 0xee));
    shade.setColorAt(0.95, QColor(0xdd, 0xdd, 0xdd));
    shade.setColorAt(1, QColor(0xdd, 0xdd, 0xdd, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(ring);
}

void bottomLine(QPainter& p, const QSizeF& size)
{
    QLinearGradient line(0, 0, size.width(), 0);
    line.setColorAt(0, kLightGreen);
    line.setColorAt(1, kGreen);
    p.fillRect(QRectF(QPointF(0, 0), size), line);
}

// The compare page's magnifier beside the search field.
void loupe(QPainter& p, const QSizeF& size)
{
    const qreal unit = size.width() / 32;
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 2.5 * unit, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(7 * unit, 7 * unit, 13 * unit, 13 * unit));
    p.drawLine(QPointF(18 * unit, 18 * unit), QPointF(25 * unit, 25 * unit));
}

// A bar button of the benchmark page with its word.
Drawing barButton(const QString& word, bool hover)
{
    return [word, hover](QPainter& p, const QSizeF& size) {
        p.setPen(Qt::NoPen);
        p.setBrush(hover ? kGreen : kDarkGreen);
        p.drawRoundedRect(QRectF(QPointF(0, 0), size), 4, 4);
        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, word);
    };
}

// A social-network button: a green disc with the network's initial.
Drawing socialButton(const QString& initial)
{
    return [initial](QPainter& p, const QSizeF& size) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(QPointF(2, 2), size - QSizeF(4, 4)));
        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(int(size.height() * 0.45));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, initial);
    };
}

// The organisation's logo: a dark mark and its name in a 142 x 29 strip, the size it is shown at.
void organisationLogo(QPainter& p, const QSizeF& size)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kDarkGreen);
    p.drawRoundedRect(QRectF(0, 0, size.height(), size.height()), 5, 5);
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size.height(), size.height()), Qt::AlignCenter, "O");
    p.setPen(kDark);
    p.drawText(QRectF(size.height() + 8, 0, size.width() - size.height() - 8, size.height()),
               Qt::AlignLeft | Qt::AlignVCenter, "ORLENZ");
}

// The colour of a test's compute API prefix ("cl_", "cu_", "mtl_").
QColor apiColour(const QString& testId)
{
    if (testId.startsWith("cu_")) return QColor(0x76, 0xb9, 0x00);
    if (testId.startsWith("mtl_")) return QColor(0x8e, 0x8e, 0x93);
    return QColor(0x2f, 0x7f, 0xc1);
}

// The workload's motif over the whole rectangle: waves, contours, flow arrows, particles,
// facets, skin discs, light rays or exposure bars.
void motif(QPainter& p, const QRectF& r, const QString& testId, const QColor& colour)
{
    const QString family = testId.section('_', 1, 1);
    p.save();
    p.setClipRect(r);
    p.setBrush(Qt::NoBrush);
    const qreal unit = r.width() / 16;
    QPen pen(colour.lighter(150), qMax<qreal>(1, unit * 0.25), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    if (family == "swell") {
        for (int band = 1; band < 6; ++band) {
            QPainterPath wave;
            const qreal y0 = r.top() + r.height() * band / 6;
            wave.moveTo(r.left(), y0);
            for (qreal x = 0; x <= r.width(); x += r.width() / 64)
                wave.lineTo(r.left() + x, y0 + qSin(x / r.width() * 4 * M_PI + band) * r.height() / 18);
            p.drawPath(wave);
        }
    } else if (family == "contour") {
        for (int ring = 1; ring < 8; ++ring)
            p.drawEllipse(r.center(), r.width() * ring / 16, r.height() * ring / 18);
    } else if (family == "flow") {
        for (int i = 1; i < 6; ++i)
            for (int j = 1; j < 4; ++j) {
                const QPointF from(r.left() + r.width() * i / 6 - unit, r.top() + r.height() * j / 4);
                const QPointF to = from + QPointF(unit * 1.6, -unit * 0.5);
                p.drawLine(from, to);
                p.drawLine(to, to + QPointF(-unit * 0.5, -unit * 0.05));
                p.drawLine(to, to + QPointF(-unit * 0.3, unit * 0.4));
            }
    } else if (family == "swarm") {
        p.setPen(Qt::NoPen);
        p.setBrush(colour.lighter(160));
        for (int i = 0; i < 60; ++i) {
            const qreal a = i * 2.39996, d = qSqrt(i / 60.0) * r.height() * 0.45;
            p.drawEllipse(r.center() + QPointF(qCos(a) * d * 1.5, qSin(a) * d), unit * 0.18, unit * 0.18);
        }
    } else if (family == "facet") {
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) {
                const qreal x = r.left() + r.width() * i / 8, y = r.top() + r.height() * j / 4;
                const qreal w = r.width() / 8, h = r.height() / 4;
                p.drawPolygon(QPolygonF({QPointF(x, y + h), QPointF(x + w / 2, y), QPointF(x + w, y + h)}));
            }
    } else if (family == "dermis") {
        for (int ring = 0; ring < 5; ++ring) {
            QColor skin(0xe8, 0xb8, 0x98);
            p.setBrush(skin.darker(100 + ring * 8));
            p.drawEllipse(r.center(), r.height() * (0.45 - ring * 0.08), r.height() * (0.45 - ring * 0.08));
        }
    } else if (family == "lumen") {
        for (int ray = 0; ray < 12; ++ray) {
            const qreal a = ray * M_PI / 6;
            p.drawLine(r.center(), r.center() + QPointF(qCos(a), qSin(a)) * r.width());
        }
    } else {
        for (int bar = 0; bar < 8; ++bar) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsvF(0.1, 0.2, 0.25 + bar * 0.09));
            p.drawRect(QRectF(r.left() + r.width() * bar / 8, r.top() + r.height() * 0.3, r.width() / 8 + 1,
                              r.height() * 0.4));
        }
    }
    p.restore();
}

// A test's picture: the API colour shading into black, its motif, and, large enough, its id.
Drawing testPicture(const QString& testId, bool withName)
{
    return [testId, withName](QPainter& p, const QSizeF& size) {
        const QRectF r(QPointF(0, 0), size);
        const QColor colour = apiColour(testId);
        QLinearGradient shade(r.topLeft(), r.bottomRight());
        shade.setColorAt(0, colour.darker(160));
        shade.setColorAt(1, QColor(0x10, 0x10, 0x10));
        p.fillRect(r, shade);
        motif(p, r, testId, colour);
        if (!withName) return;
        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(qMax(10, int(size.height() / 12)));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(r.adjusted(size.width() / 24, 0, 0, -size.height() / 16), Qt::AlignLeft | Qt::AlignBottom, testId);
    };
}

}  // namespace

bool drawPageImages(ImageSet& set)
{
    struct Picture {
        QString name;
        QSize size;
        Drawing drawing;
    };
    QList<Picture> pictures;
    const QStringList looks = {"", "_hover", "_pressed"};
    for (int look = 0; look < 3; ++look) {
        pictures.append({"start" + looks[look] + ".png", {166, 166}, roundButton(kLightGreen, look)});
        pictures.append({"select" + looks[look] + ".png", {92, 92}, roundButton(kDarkGreen, look)});
    }
    pictures.append({"start_bg.png", {245, 245}, startBackground});
    pictures.append({"skip.png", {90, 33}, barButton("SKIP", false)});
    pictures.append({"skip_hover.png", {90, 33}, barButton("SKIP", true)});
    pictures.append({"stop.png", {90, 33}, barButton("STOP", false)});
    pictures.append({"stop_hover.png", {90, 33}, barButton("STOP", true)});
    const QStringList networks = {"twitter", "facebook", "youtube", "linkedin", "gplus", "vimeo"};
    for (const QString& network : networks)
        pictures.append({"social_" + network + ".png", {64, 64}, socialButton(network.left(1).toUpper())});
    pictures.append({"org_logo.png", {142, 29}, organisationLogo});
    pictures.append({"loupe.png", {32, 32}, loupe});

    for (const Picture& picture : pictures)
        if (!set.saveBoth(picture.size, picture.drawing, picture.name)) return false;
    return set.save(draw({64, 2}, 1, bottomLine), "res/homePage.png");
}


bool drawTestPictures(ImageSet& set, const QString& testList)
{
    QFile file(testList);
    if (!file.open(QIODevice::ReadOnly)) return fail("cannot read " + testList);
    const QJsonArray tests = QJsonDocument::fromJson(file.readAll()).object().value("tests").toArray();
    if (tests.isEmpty()) return fail("no tests in " + testList);
    for (const QJsonValue& test : tests) {
        const QString base = test.toObject().value("test_name").toString();
        for (const QJsonValue& variant : test.toObject().value("variant_postfixes").toArray()) {
            const QString id = base + variant.toString();
            if (!set.save(draw({64, 64}, 1, testPicture(id, false)), id + ".png") ||
                !set.save(draw({480, 270}, 1, testPicture(id, true)), id + "_full.png") ||
                !set.save(draw({1280, 720}, 1, testPicture(id, true)), id + "_loading.png"))
                return false;
        }
    }
    return true;
}

}  // namespace gui_images
