#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace chart_test {

// Each channel within the tolerance: antialiased strokes blend at their edges.
inline bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline std::string describe(const QColor& c) { return c.name().toStdString(); }

inline QPolygonF points(std::vector<QPointF> list) { return QPolygonF(QVector<QPointF>(list.begin(), list.end())); }

// The legend column right of the plot that these names take on an image: a 10-px gap, the
// 20-px colour box, a 10-px gap and the widest name, cut at 160 px.
inline int legendWidthOn(const QStringList& names)
{
    if (names.isEmpty()) return 0;
    const QImage probe(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(QFont(), &probe);
    int widest = 0;
    for (const QString& name : names) widest = std::max(widest, std::min(metrics.horizontalAdvance(name), 160));
    return 10 + 20 + 10 + widest;
}

// How different two colours look: the distance in CIE L*a*b* (1976); about 2 is just
// noticeable, 25 and more tell lines apart at a glance.
inline double perceivedDistance(const QColor& a, const QColor& b)
{
    auto lab = [](const QColor& c) {
        auto linear = [](double u) { return u > 0.04045 ? std::pow((u + 0.055) / 1.055, 2.4) : u / 12.92; };
        const double r = linear(c.redF()), g = linear(c.greenF()), bl = linear(c.blueF());
        const double xyz[] = {(0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * bl,
                              (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883};
        double f[3];
        for (int i = 0; i < 3; ++i) f[i] = xyz[i] > 0.008856 ? std::cbrt(xyz[i]) : 7.787 * xyz[i] + 16.0 / 116;
        return std::vector<double>{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
    };
    const std::vector<double> p = lab(a), q = lab(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

}  // namespace chart_test
