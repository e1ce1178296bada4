#include "widgets/chart_painter.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The house colours, then each next one as far from all before it as a colour of medium
// lightness can be, so that neighbouring series (CPU0, CPU1, ...) never look alike.
const QColor kPalette[] = {
    QColor("#4699B8"), QColor("#8BAB4D"), QColor("#E4902E"), QColor("#5C17E6"), QColor("#E6398F"),
    QColor("#5C73E6"), QColor("#73483F"), QColor("#E61728"), QColor("#13BF13"), QColor("#E639E6"),
    QColor("#30BF9B"), QColor("#995499"), QColor("#E67E87"), QColor("#993D0F"), QColor("#BF9B69"),
    QColor("#3F735D"), QColor("#3D5C99"), QColor("#0B7325"), QColor("#99264D"), QColor("#8330BF"),
    QColor("#73590B")};
constexpr int kPaletteSize = static_cast<int>(sizeof(kPalette) / sizeof(kPalette[0]));

// Past the palette: hues a golden angle apart, in three lightnesses.
QColor generatedColor(int index)
{
    constexpr double kGoldenAngle = 0.381966;  // of a full turn
    const double hue = std::fmod(0.61 + index * kGoldenAngle, 1.0);
    const double saturation[] = {0.8, 0.6, 0.9}, value[] = {0.75, 0.55, 0.6};
    return QColor::fromHsvF(hue, saturation[index % 3], value[index % 3]);
}

bool finitePoint(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The bounding box of the finite points; null (no extent) when there are none.
QRectF finiteBounds(const QPolygonF& points)
{
    double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
    for (const QPointF& p : points) {
        if (!finitePoint(p)) continue;
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    if (left > right) return QRectF();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// True when lo..hi spread over the pixels gives a finite, positive scale.
bool usableRange(double lo, double hi, int pixels)
{
    const double extent = hi - lo;
    const double scale = std::max(pixels, 1) / extent;
    return extent > 0 && std::isfinite(extent) && std::isfinite(scale) && scale > 0;
}

// An axis without a usable extent gets one round its value: 10 % of the value either side
// (at least the least half width), else 1 either side, else -1..1.
void substituteDegenerateRange(double& lo, double& hi, int pixels, double leastHalf)
{
    if (usableRange(lo, hi, pixels)) return;
    const double centre = lo / 2 + hi / 2;
    for (const double half : {std::max(std::abs(centre) * 0.1, leastHalf), 1.0}) {
        if (std::isfinite(centre) && usableRange(centre - half, centre + half, pixels)) {
            lo = centre - half;
            hi = centre + half;
            return;
        }
    }
    lo = -1;
    hi = 1;
}

// Pixels between grid lines for a scale of k pixels per data unit, the data step at least the
// least one; 0 without a finite grid.
double pixelGridStep(double k, int minSpacing, double leastDataStep)
{
    if (!(k > 0) || !std::isfinite(k)) return 0;
    const double step = std::max(ChartPainter::niceStep(minSpacing / k), leastDataStep) * k;
    return std::isfinite(step) && step > 0 ? step : 0;
}

// Draws the finite stretches of the polyline; a lone point as a dot.
void drawFinitePolyline(QPainter& painter, const QPolygonF& points)
{
    QPolygonF run;
    auto flush = [&] {
        if (run.size() == 1)
            painter.drawPoint(run.front());
        else if (run.size() > 1)
            painter.drawPolyline(run);
        run.clear();
    };
    for (const QPointF& p : points) {
        if (finitePoint(p))
            run << p;
        else
            flush();
    }
    flush();
}

}  // namespace

ChartPainter::ChartPainter(QPaintDevice* device) : device_(device) {}

QColor ChartPainter::paletteColor(int index)
{
    return index < kPaletteSize ? kPalette[index] : generatedColor(index);
}

bool ChartPainter::hasReadings(const QPolygonF& points)
{
    return std::any_of(points.begin(), points.end(), [](const QPointF& p) { return finitePoint(p) && p.y() != 0; });
}

bool ChartPainter::hasReadings() const
{
    return std::any_of(series_.begin(), series_.end(), [](const ChartSeries& s) { return s.hasReadings; });
}

QStringList ChartPainter::shownNames() const
{
    QStringList names;
    for (const ChartSeries& s : series_)
        if (s.hasReadings) names << s.name;
    return names;
}

QFont ChartPainter::deviceFont() const
{
    // a painter on a widget takes the widget's font, on any other device the default one
    if (const auto* widget = dynamic_cast<const QWidget*>(device_)) return widget->font();
    return QFont();
}

int ChartPainter::legendWidth(const QFontMetrics& metrics, const QStringList& names)
{
    if (names.isEmpty()) return 0;
    int text = 0;
    for (const QString& name : names)
        text = std::max(text, std::min(metrics.horizontalAdvance(name), kMaxLegendTextWidth));
    return kMargin + kLegendBoxWidth + kMargin + text;
}

void ChartPainter::clearSeries() { series_.clear(); }

void ChartPainter::addSeries(const QPolygonF& points, const QString& name)
{
    appendSeries(points, name, paletteColor(series_.size()));
}

void ChartPainter::appendSeries(const QPolygonF& points, const QString& name, const QColor& color)
{
    series_.append(ChartSeries{points, name, color, hasReadings(points)});
}

void ChartPainter::paint()
{
    QPainter painter(device_);
    computePlotRect();
    computeDataTransform();
    computeGrid();
    drawXTitle(painter);
    drawYTitle(painter);
    if (!series_.isEmpty() && !hasReadings()) {
        drawFrame(painter);
        drawNoReadings(painter);
        return;
    }
    drawYGrid(painter);
    drawXGrid(painter);
    drawSeries(painter);
    drawFrame(painter);
    drawLegend(painter);
}

QSize ChartPainter::minimumSize(const QFontMetrics& metrics) const
{
    const QStringList names = shownNames();
    // the legend's rows from kMargin below the plot's top, and as much room below the last
    const int legendHeight = 2 * kMargin + kTextRowHeight * static_cast<int>(names.size());
    // without readings the plot holds a short note, two text rows
    const int leastPlotHeight = series_.isEmpty() || hasReadings() ? kMinPlotHeight : 2 * kTextRowHeight;
    const int plotHeight = std::max({leastPlotHeight, metrics.horizontalAdvance(yTitle_), legendHeight});
    const int plotWidth = std::max(kMinPlotWidth, metrics.horizontalAdvance(xTitle_));
    // the margins of computePlotRect round the plot, the legend column right of it
    return QSize(plotWidth + kLabelColumnWidth + kTextRowHeight + kMargin + legendWidth(metrics, names) - 1,
                 plotHeight + kMargin + 2 * kTextRowHeight - 1);
}

void ChartPainter::computePlotRect()
{
    const QFontMetrics metrics(deviceFont(), device_);
    plotRect_.setTop(kMargin);
    plotRect_.setLeft(kLabelColumnWidth + kTextRowHeight);
    plotRect_.setBottom(device_->height() - 2 * kTextRowHeight);
    plotRect_.setRight(device_->width() - kMargin - legendWidth(metrics, shownNames()));
    // y labels wider than their column push the plot right (their lines follow the height alone)
    computeDataTransform();
    computeGrid();
    int widest = 0;
    for (const ChartGridLine& line : yGridLines()) widest = std::max(widest, metrics.horizontalAdvance(line.label));
    if (widest + kMargin > kLabelColumnWidth) plotRect_.setLeft(kTextRowHeight + widest + kMargin);
}

void ChartPainter::computeDataTransform()
{
    // the drawn series only; an x axis of whole numbers when every drawn x is one
    QRectF range(0, 0, 10, 10);
    bool first = true, anyX = false, wholeX = true;
    for (const ChartSeries& s : series_) {
        if (!s.hasReadings) continue;
        const QRectF box = finiteBounds(s.points);
        range = first ? box : range.united(box);
        first = false;
        for (const QPointF& p : s.points) {
            if (!finitePoint(p)) continue;
            anyX = true;
            wholeX = wholeX && p.x() == std::floor(p.x());
        }
    }
    wholeX_ = anyX && wholeX;
    double xMin = range.left(), xMax = range.right();
    const double h = range.height();
    double yMin = range.top() - 0.1 * h, yMax = range.bottom() + 0.1 * h;
    // one whole number: its neighbours either side
    substituteDegenerateRange(xMin, xMax, plotWidth(), wholeX_ ? 1.0 : 0.0);
    substituteDegenerateRange(yMin, yMax, plotHeight(), 0.0);
    dataRange_ = QRectF(QPointF(xMin, yMin), QPointF(xMax, yMax));

    dataTransform_ = QTransform::fromTranslate(-xMin, -yMin) *
                     QTransform::fromScale(plotWidth() / (xMax - xMin), -plotHeight() / (yMax - yMin)) * view_ *
                     QTransform::fromTranslate(plotRect_.left(), plotRect_.bottom());
}

void ChartPainter::computeGrid()
{
    // a device too small for a plot has no grid, nor has a plot without readings
    const bool gridded = series_.isEmpty() || hasReadings();
    const double stepX = gridded && plotWidth() > 0
                             ? pixelGridStep(std::abs(dataTransform_.m11()), kMinXGridSpacing, wholeX_ ? 1.0 : 0.0)
                             : 0;
    const double stepY =
        gridded && plotHeight() > 0 ? pixelGridStep(std::abs(dataTransform_.m22()), kMinYGridSpacing, 0.0) : 0;
    gridStep_ = QSizeF(stepX, stepY);
    gridOrigin_ = QPointF(plotRect_.left(), plotRect_.bottom());
    const QPointF origin = dataTransform_.map(QPointF(0, 0));
    if (stepX > 0) {
        const double r = std::remainder(origin.x(), stepX);
        gridOrigin_.setX(r + ceilToStep(plotRect_.left() - r, stepX));
    }
    if (stepY > 0) {
        const double r = std::remainder(origin.y(), stepY);
        gridOrigin_.setY(r + ceilToStep(plotRect_.bottom() - r, stepY) - stepY);
    }
}

QVector<ChartGridLine> ChartPainter::yGridLines() const
{
    QVector<ChartGridLine> lines;
    const double step = gridStep_.height();
    if (!(step > 0)) return lines;
    const double dataStep = step / std::abs(dataTransform_.m22());
    // at least kMinYGridSpacing apart: the count bounds a walk that floating point might stall
    const int most = plotHeight() / kMinYGridSpacing + 2;
    for (double y = gridOrigin_.y(); y > plotRect_.top() && lines.size() < most; y -= step)
        lines.append({y, gridLabel(dataY(y), dataStep)});
    return lines;
}

QVector<ChartGridLine> ChartPainter::xGridLines() const
{
    QVector<ChartGridLine> lines;
    const double step = gridStep_.width();
    if (!(step > 0)) return lines;
    const double dataStep = step / std::abs(dataTransform_.m11());
    const int most = plotWidth() / kMinXGridSpacing + 2;
    for (double x = gridOrigin_.x(); x <= plotRect_.right() && lines.size() < most; x += step)
        lines.append({x, gridLabel(dataX(x), dataStep, wholeX_)});
    return lines;
}

// The data transform is a scale and a translation: each axis maps back on its own. (A general
// inverse gives up on a determinant near zero, which a large range on one axis makes.)
double ChartPainter::dataX(double widgetX) const
{
    return (widgetX - dataTransform_.dx()) / dataTransform_.m11();
}

double ChartPainter::dataY(double widgetY) const
{
    return (widgetY - dataTransform_.dy()) / dataTransform_.m22();
}

double ChartPainter::niceStep(double x)
{
    const double a = std::pow(10.0, std::ceil(std::log10(x)));
    return x < a / 2 ? a / 2 : a;
}

double ChartPainter::ceilToStep(double a, double step) { return std::ceil(a / step) * step; }

QString ChartPainter::gridLabel(double value, double dataStep, bool wholeNumbers)
{
    const int decimals = wholeNumbers ? 0 : static_cast<int>(std::max(0.0, 1.0 - std::log10(dataStep)));
    // residue of the arithmetic round zero prints as "0", never "-0"
    if (!(std::abs(value) >= std::pow(10.0, -decimals))) value = 0;
    return QString::number(value, 'f', decimals);
}

void ChartPainter::translate(double dx, double dy)
{
    computePlotRect();
    view_ = QTransform(view_.m11(), 0, 0, view_.m22(), view_.dx() + dx, view_.dy() + dy);
    clampView();
}

void ChartPainter::zoom(const QPointF& position, double fx, double fy)
{
    computePlotRect();
    const double sx = view_.m11(), sy = view_.m22();
    fx = std::max(1 / sx, std::min(fx, kMaxZoom / sx));
    fy = std::max(1 / sy, std::min(fy, kMaxZoom / sy));
    const QPointF p = position - QPointF(plotRect_.left(), plotRect_.bottom());
    view_ = QTransform(sx * fx, 0, 0, sy * fy, fx * view_.dx() + p.x() * (1 - fx), fy * view_.dy() + p.y() * (1 - fy));
    clampView();
}

void ChartPainter::clampView()
{
    const double sx = std::max(1.0, std::min(view_.m11(), kMaxZoom));
    const double sy = std::max(1.0, std::min(view_.m22(), kMaxZoom));
    const double width = std::max(plotWidth(), 0), height = std::max(plotHeight(), 0);
    const double tx = std::max((1 - sx) * width, std::min(view_.dx(), 0.0));
    const double ty = std::min((sy - 1) * height, std::max(view_.dy(), 0.0));
    view_ = QTransform(sx, 0, 0, sy, tx, ty);
}

void ChartPainter::drawXTitle(QPainter& painter)
{
    painter.drawText(QRect(plotRect_.left(), plotRect_.bottom() + kTextRowHeight, plotWidth(), kTextRowHeight),
                     Qt::AlignCenter, xTitle_);
}

void ChartPainter::drawYTitle(QPainter& painter)
{
    painter.save();
    painter.rotate(270);
    painter.drawText(QRect(-plotHeight(), 0, plotHeight(), kTextRowHeight), Qt::AlignCenter, yTitle_);
    painter.restore();
}

void ChartPainter::drawYGrid(QPainter& painter)
{
    painter.save();
    for (const ChartGridLine& line : yGridLines()) {
        const int y = static_cast<int>(line.position);
        painter.setPen(QPen(QColor(Qt::lightGray), 1));
        painter.drawLine(plotRect_.left(), y, plotRect_.right(), y);
        painter.setPen(QPen(QColor(Qt::black), 1));
        painter.drawText(QRect(kTextRowHeight, static_cast<int>(line.position - kTextRowHeight / 2),
                               plotRect_.left() - kMargin - kTextRowHeight, kTextRowHeight),
                         Qt::AlignRight | Qt::AlignVCenter, line.label);
    }
    painter.restore();
}

void ChartPainter::drawXGrid(QPainter& painter)
{
    painter.save();
    for (const ChartGridLine& line : xGridLines()) {
        const int x = static_cast<int>(line.position);
        painter.setPen(QPen(QColor(Qt::lightGray), 1));
        painter.drawLine(x, plotRect_.top(), x, plotRect_.bottom());
        painter.setPen(QPen(QColor(Qt::black), 1));
        painter.drawText(QRect(static_cast<int>(line.position - kMinXGridSpacing / 2), plotRect_.bottom() + 5,
                               kMinXGridSpacing, kTextRowHeight),
                         Qt::AlignHCenter | Qt::AlignTop, line.label);
    }
    painter.restore();
}

void ChartPainter::drawSeries(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(plotRect_);
    QPen pen;
    pen.setWidth(2);
    for (const ChartSeries& s : series_) {
        if (!s.hasReadings) continue;
        pen.setColor(s.color);
        painter.setPen(pen);
        drawFinitePolyline(painter, dataTransform_.map(s.points));
    }
    painter.restore();
}

void ChartPainter::drawFrame(QPainter& painter)
{
    painter.setPen(QPen(QColor(Qt::black), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plotRect_.left(), plotRect_.top(), plotWidth() - 1, plotHeight() - 1);
}

void ChartPainter::drawLegend(QPainter& painter)
{
    const QStringList names = shownNames();
    const int width = legendWidth(painter.fontMetrics(), names);
    if (width == 0) return;
    const int left = plotRect_.right() + 1 + kMargin;
    const int textWidth = width - (kMargin + kLegendBoxWidth + kMargin);
    painter.save();
    // beside the plot, into the right margin, and no lower than the plot
    painter.setClipRect(QRect(plotRect_.right() + 1, plotRect_.top(), width + kMargin, plotHeight()));
    int row = 0;
    for (const ChartSeries& s : series_) {
        if (!s.hasReadings) continue;
        const QRect box(left, plotRect_.top() + kMargin + kTextRowHeight * row++ + 2, kLegendBoxWidth,
                        kTextRowHeight - 4);
        painter.setPen(QColor(Qt::gray));
        painter.setBrush(QColor(Qt::white));
        painter.drawRect(box);
        painter.fillRect(QRect(box.left() + 2, box.top() + 2, box.width() - 3, box.height() - 3), s.color);
        painter.setPen(s.color);
        // only a name wider than the column is cut: the ellipsis' own measure may differ by a pixel
        const QString name = painter.fontMetrics().horizontalAdvance(s.name) > textWidth
                                 ? painter.fontMetrics().elidedText(s.name, Qt::ElideRight, textWidth)
                                 : s.name;
        painter.drawText(QRect(left + kLegendBoxWidth + kMargin, box.top(), textWidth + kMargin, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    painter.restore();
}

void ChartPainter::drawNoReadings(QPainter& painter)
{
    painter.save();
    painter.setPen(QColor(Qt::darkGray));
    painter.drawText(plotRect_.adjusted(kMargin, 0, -kMargin, 0), Qt::AlignCenter | Qt::TextWordWrap,
                     noReadingsText_);
    painter.restore();
}
