#pragma once

#include <QPoint>
#include <QPolygonF>
#include <QVector>
#include <QWidget>

#include <memory>

#include "foundation/cursor_list_model.h"
#include "widgets/chart_painter.h"

namespace bsvc {
class Cursor;
}

// The values of a chart cursor's "data" cell: consecutive little-endian 8-byte doubles. A tail
// shorter than 8 bytes is no value.
QVector<double> littleEndianDoubles(const QByteArray& bytes);

// One chart of a stored result: the series of a chart cursor (row 0 the x values, every further
// row one series of y values over them) drawn by a ChartPainter, axis titles and series names
// in the current language; dragging pans and the wheel zooms (Shift alone: y only, Control
// alone: x only). GUI thread only.
class ChartWidget : public QWidget {
    Q_OBJECT

public:
    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // The chart's cursor (from BenchmarkService::getChart); the series follow its rows.
    void setCursor(std::shared_ptr<bsvc::Cursor> cursor);

    void addSeries(const QPolygonF& points, const QString& name);
    void setXTitle(const QString& title);
    void setYTitle(const QString& title);

    // Room for the plot, both axis titles and every legend row (ChartPainter::minimumSize).
    QSize minimumSizeHint() const override;

    const ChartPainter& chartPainter() const { return painter_; }
    const CursorListModel& model() const { return model_; }

public slots:
    // Replaces the painter's series by the model's rows, asks the layout for the room they need
    // and schedules a repaint. A series with fewer values than the x axis reads 0 for the
    // missing ones; surplus values are dropped. Zoom and pan stay.
    void update();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint lastMousePos_;
    ChartPainter painter_;
    CursorListModel model_;
};
