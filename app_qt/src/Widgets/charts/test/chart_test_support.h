#pragma once

#include <QColor>
#include <QPolygonF>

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

}  // namespace chart_test
