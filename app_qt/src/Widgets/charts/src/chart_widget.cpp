/*
 * Shows a table model as a line chart that can be panned and zoomed. A model reset or data change
 * runs update(), which empties painter_ and refills it from the model: row 0 holds the x values
 * shared by the series in the rows after it. Mouse and wheel events change only the painter's
 * view, then repaint.
 */
#include "widgets/chart_widget.h"

#include <QDataStream>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <utility>

#include "foundation/item_roles.h"
#include "foundation/text_helpers.h"

// Bytes left over after the last full 8 are dropped: 20 bytes give 2 values, and an empty array
// gives none.
QVector<double> littleEndianDoubles(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    // QDataStream reads big-endian unless told otherwise.
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    QVector<double> values(bytes.size() / 8);
    for (double& value : values) stream >> value;
    return values;
}

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent), painter_(this)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&model_, &QAbstractItemModel::modelReset, this, &ChartWidget::update);
    connect(&model_, &QAbstractItemModel::dataChanged, this, &ChartWidget::update);
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::setCursor(std::shared_ptr<bsvc::Cursor> cursor) { model_.setCursor(std::move(cursor)); }

// A series added from outside lasts until the next update(), which clears the painter.
void ChartWidget::addSeries(const QPolygonF& points, const QString& name) { painter_.addSeries(points, name); }

void ChartWidget::setXTitle(const QString& title) { painter_.setXTitle(title); }

void ChartWidget::setYTitle(const QString& title) { painter_.setYTitle(title); }

void ChartWidget::update()
{
    // a model that reports its rows twice must not show its series twice
    painter_.clearSeries();
    painter_.setNoReadingsText(translate("ChartNoReadings"));
    const int rows = model_.rowCount();
    if (rows > 0) {
        const QModelIndex domain = model_.index(0, 0);
        setXTitle(translate(domain.data(MetricRole).toString()));
        const QVector<double> xs = littleEndianDoubles(domain.data(DataRole).toByteArray());
        for (int row = 1; row < rows; ++row) {
            const QModelIndex series = model_.index(row, 0);
            // Each row overwrites the y title, so the last series names the axis.
            setYTitle(translate(series.data(MetricRole).toString()));
            const QVector<double> ys = littleEndianDoubles(series.data(DataRole).toByteArray());
            QPolygonF points;
            points.reserve(xs.size());
            // The x values set the number of points: xs {0, 1, 2} with ys {5, 6} give (0,5),
            // (1,6), (2,0), and surplus ys are ignored.
            for (int i = 0; i < xs.size(); ++i) points << QPointF(xs[i], i < ys.size() ? ys[i] : 0.0);
            addSeries(points, translate(series.data(Qt::DisplayRole).toString()));
        }
    }
    // Makes the layout ask for minimumSizeHint() again, as the painter's content has changed.
    updateGeometry();
    // the rows usually arrive after the widget was first painted
    QWidget::update();
}

QSize ChartWidget::minimumSizeHint() const { return painter_.minimumSize(fontMetrics()); }

void ChartWidget::mousePressEvent(QMouseEvent* event)
{
    lastMousePos_ = event->pos();
    event->accept();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint delta = event->pos() - lastMousePos_;
    painter_.translate(delta.x(), delta.y());
    // The next delta counts from here; without this, each move would add the whole drag again.
    lastMousePos_ = event->pos();
    event->accept();
    repaint();
}

void ChartWidget::wheelEvent(QWheelEvent* event)
{
    // Equal turns up and down cancel: a delta of 120 gives about 1.087, and -120 its reciprocal.
    const double factor = std::pow(2.0, event->angleDelta().y() * 0.001);
    double fx = factor, fy = factor;
    // Shift zooms y alone and Control x alone; both held together match neither test and zoom both
    // axes.
    if (event->modifiers() == Qt::ShiftModifier)
        fx = 1;
    else if (event->modifiers() == Qt::ControlModifier)
        fy = 1;
    painter_.zoom(event->position(), fx, fy);
    event->accept();
    repaint();
}

void ChartWidget::paintEvent(QPaintEvent* event)
{
    painter_.paint();
    event->accept();
}
