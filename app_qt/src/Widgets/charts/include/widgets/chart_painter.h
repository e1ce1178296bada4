#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVector>

class QFontMetrics;
class QPaintDevice;
class QPainter;

struct ChartSeries {
    QPolygonF points;  // data units, in the order given
    QString name;
    QColor color;
    // Some point has a finite value other than 0. The run-time readings record a value the
    // machine cannot measure as 0, so a series without readings is held but never drawn.
    bool hasReadings = true;
};

// One grid line: where it lies along its axis (widget pixels, before truncation) and its label.
struct ChartGridLine {
    double position;
    QString label;
};

// Draws one line chart onto a paint device: axis titles, a grid at "nice" steps with value
// labels (their column as wide as the widest y label needs), the series as polylines, a frame
// round the plot and a legend in a column right of the plot. Series without readings are left
// out; when no series has any, the plot only says so. Keeps the user's zoom and pan (the
// view), which survive series changes and resizes; everything else is computed again at every
// paint. An axis whose data have no extent (one
// value, or no finite point) is drawn over a substitute range round that value; an x axis of
// whole numbers (iterations) has no grid line between them. GUI thread only.
class ChartPainter {
public:
    static constexpr int kTextRowHeight = 20;
    static constexpr int kLabelColumnWidth = 50;
    static constexpr int kMargin = 10;
    static constexpr int kMinXGridSpacing = 50;
    static constexpr int kMinYGridSpacing = 30;
    static constexpr double kMaxZoom = 100.0;
    // The least plot a chart gets: a few grid lines on either axis.
    static constexpr int kMinPlotHeight = 150;
    static constexpr int kMinPlotWidth = 250;
    // A legend row: its colour box, then the name, cut with an ellipsis beyond the widest.
    static constexpr int kLegendBoxWidth = 20;
    static constexpr int kMaxLegendTextWidth = 160;

    // The device is not owned; its size is read at every paint.
    explicit ChartPainter(QPaintDevice* device);

    void paint();

    // The view stays.
    void clearSeries();
    // Colour from the palette, by the number of series already held.
    void addSeries(const QPolygonF& points, const QString& name);
    void appendSeries(const QPolygonF& points, const QString& name, const QColor& color);
    void setXTitle(const QString& title) { xTitle_ = title; }
    void setYTitle(const QString& title) { yTitle_ = title; }
    // What the plot says when it holds series but none has readings.
    void setNoReadingsText(const QString& text) { noReadingsText_ = text; }

    // The smallest device size at which, with text of these metrics, the plot is at least
    // kMinPlotWidth x kMinPlotHeight (only as tall as its titles and note need when no series
    // has readings), each axis title fits its strip along the plot unclipped and every legend
    // row lies beside the plot.
    QSize minimumSize(const QFontMetrics& metrics) const;
    // The width of the legend column right of the plot, its margins included, for these names
    // in text of these metrics; 0 without names.
    static int legendWidth(const QFontMetrics& metrics, const QStringList& names);
    // Some series has readings: the plot draws them, else only its note.
    bool hasReadings() const;

    // Pans by whole widget pixels, within the zoomed plot.
    void translate(double dx, double dy);
    // Zooms each axis by its factor about a widget position, keeping the point there; each
    // axis' magnification stays within 1..kMaxZoom.
    void zoom(const QPointF& position, double fx, double fy);

    // The steps of paint, in order; each reads what the steps before it computed.
    void computePlotRect();
    void computeDataTransform();
    void computeGrid();
    // Horizontal lines from the bottom up and vertical lines from the left, as drawn; none for
    // an axis without a finite grid.
    QVector<ChartGridLine> yGridLines() const;
    QVector<ChartGridLine> xGridLines() const;

    // Steps of 1, 5, 10, 50 … times a power of ten: the smallest of them at or above x, but
    // exactly half a power of ten goes up to the power.
    static double niceStep(double x);
    static double ceilToStep(double a, double step);
    // A grid line's label: the value in fixed notation with as many decimals as the data step
    // between lines needs (none on an axis of whole numbers); a value nearer zero than the
    // last decimal reads as 0, never -0.
    static QString gridLabel(double value, double dataStep, bool wholeNumbers = false);
    // The colour of the series at that place: each place its own, the first ones as far apart
    // as can be.
    static QColor paletteColor(int index);
    // Some point has a finite y other than 0.
    static bool hasReadings(const QPolygonF& points);

    const QRect& plotRect() const { return plotRect_; }
    const QPointF& gridOrigin() const { return gridOrigin_; }
    const QSizeF& gridStep() const { return gridStep_; }
    const QTransform& view() const { return view_; }
    const QTransform& dataTransform() const { return dataTransform_; }
    // The data range of the last computeDataTransform, y widened.
    const QRectF& dataRange() const { return dataRange_; }
    const QList<ChartSeries>& series() const { return series_; }
    const QString& xTitle() const { return xTitle_; }
    const QString& yTitle() const { return yTitle_; }
    // The x values of the drawn series are all whole numbers.
    bool wholeXAxis() const { return wholeX_; }

private:
    // The font the device's painter draws with.
    QFont deviceFont() const;
    QStringList shownNames() const;
    void clampView();
    // The data value at a widget position along one axis.
    double dataX(double widgetX) const;
    double dataY(double widgetY) const;
    int plotWidth() const { return plotRect_.width(); }
    int plotHeight() const { return plotRect_.height(); }

    void drawXTitle(QPainter& painter);
    void drawYTitle(QPainter& painter);
    void drawYGrid(QPainter& painter);
    void drawXGrid(QPainter& painter);
    void drawSeries(QPainter& painter);
    void drawFrame(QPainter& painter);
    void drawLegend(QPainter& painter);
    void drawNoReadings(QPainter& painter);

    QPaintDevice* device_;
    QRect plotRect_;
    QPointF gridOrigin_;
    QSizeF gridStep_;  // 0 on an axis without a grid
    QString xTitle_;
    QString yTitle_;
    QString noReadingsText_;
    bool wholeX_ = false;
    QTransform view_;
    QTransform dataTransform_;
    QRectF dataRange_;
    QList<ChartSeries> series_;
};
