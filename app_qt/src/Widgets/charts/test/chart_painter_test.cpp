#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "chart_test_support.h"
#include "foundation/testing/qt_application.h"
#include "widgets/chart_painter.h"

using namespace chart_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const QColor kCanvas(255, 0, 255);  // shows where the painter drew nothing

// The chart of the examples: 579 x 349 pixels and the legend column, a plot of 500 x 300 at
// (70, 10).
int exampleWidth(const QStringList& names) { return 579 + legendWidthOn(names); }

struct Canvas {
    explicit Canvas(int width = 579, int height = 349) : image(width, height, QImage::Format_RGB32), painter(&image)
    {
        image.fill(kCanvas);
    }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    QImage image;
    ChartPainter painter;
};

struct Line {
    double position;
    const char* label;
};
using Lines = std::vector<Line>;

// The lines where they are expected, moved by the offset.
void expectLines(const QVector<ChartGridLine>& shown, const Lines& expected, const char* axis, int offset = 0)
{
    SCOPED_TRACE(axis);
    ASSERT_EQ(shown.size(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(shown[static_cast<int>(i)].position, expected[i].position + offset, 1e-9) << "line " << i;
        EXPECT_EQ(shown[static_cast<int>(i)].label.toStdString(), expected[i].label) << "line " << i;
    }
}

}  // namespace

struct NiceStepCase {
    double x;
    double step;
};

TEST(ChartPainterSteps, NiceStepsAreOneOrFiveTimesAPowerOfTen)
{
    const NiceStepCase cases[] = {{5, 10},   {2, 5},   {0.3, 0.5}, {1, 1},       {100, 100},     {0.12, 0.5},
                                  {60, 100}, {7, 10},  {3, 5},     {1234, 5000}, {0.0009, 0.001}, {0.05, 0.1}};
    for (const NiceStepCase& c : cases) EXPECT_DOUBLE_EQ(ChartPainter::niceStep(c.x), c.step) << "x = " << c.x;
    EXPECT_DOUBLE_EQ(ChartPainter::ceilToStep(51, 25), 75);
    EXPECT_DOUBLE_EQ(ChartPainter::ceilToStep(-51, 25), -50);
}

struct LabelCase {
    const char* name;
    double value;
    double dataStep;
    const char* label;
};

TEST(ChartPainterSteps, LabelsHaveTheStepsDecimalsAndNoNegativeZero)
{
    const LabelCase cases[] = {
        {"whole step", 900, 100, "900"},
        {"step of five", 15, 5, "15"},
        {"half step", 0.5, 0.5, "0.5"},
        {"hundredths", 0.15, 0.05, "0.15"},
        {"negative zero", -0.0, 5, "0"},
        {"residue below zero", -1e-17, 0.5, "0.0"},
        {"residue above zero", 3e-16, 0.05, "0.00"},
        {"small negative within the last decimal", -0.04, 0.5, "0.0"},
        {"negative value", -0.5, 0.5, "-0.5"},
    };
    for (const LabelCase& c : cases)
        EXPECT_EQ(ChartPainter::gridLabel(c.value, c.dataStep).toStdString(), c.label) << c.name;
}

struct GridCase {
    const char* name;
    std::vector<QPolygonF> series;
    Lines x;
    Lines y;
    // a y label wider than the label column: the plot moves right by the difference
    const char* widestYLabel = nullptr;
};

// How far a y label pushes the plot right of its place at x = 70.
int labelShift(const char* label)
{
    if (!label) return 0;
    const QImage probe(1, 1, QImage::Format_RGB32);
    return std::max(0, QFontMetrics(QFont(), &probe).horizontalAdvance(label) + 10 - 50);
}

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class ChartPainterGrid : public testing::TestWithParam<GridCase> {};

TEST_P(ChartPainterGrid, PutsItsLinesAtNiceStepsInsideThePlot)
{
    const int shift = labelShift(GetParam().widestYLabel);
    Canvas canvas(exampleWidth(GetParam().series.empty() ? QStringList() : QStringList{"s"}) + shift);
    for (const QPolygonF& s : GetParam().series) canvas.painter.addSeries(s, "s");
    canvas.painter.paint();
    EXPECT_EQ(canvas.painter.plotRect(), QRect(QPoint(70 + shift, 10), QPoint(569 + shift, 309)));
    expectLines(canvas.painter.xGridLines(), GetParam().x, "x", shift);
    expectLines(canvas.painter.yGridLines(), GetParam().y, "y");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ChartPainterGrid,
    testing::Values(
        // x 0..1000 over 500 px: 0.5 px per unit, a line every 100 units; the one for 1000 would
        // fall at 570, right of the plot. y 0..1 widened to -0.1..1.1: 250 px per unit.
        GridCase{"ThousandByOne",
                 {points({{0, 0}, {1000, 1}})},
                 {{70, "0"}, {120, "100"}, {170, "200"}, {220, "300"}, {270, "400"}, {320, "500"}, {370, "600"},
                  {420, "700"}, {470, "800"}, {520, "900"}},
                 {{284, "0.0"}, {159, "0.5"}, {34, "1.0"}}},
        // the range without series: x 0..10, y 0..10 widened to -1..11
        GridCase{"NoSeries",
                 {},
                 {{70, "0.0"}, {120, "1.0"}, {170, "2.0"}, {220, "3.0"}, {270, "4.0"}, {320, "5.0"}, {370, "6.0"},
                  {420, "7.0"}, {470, "8.0"}, {520, "9.0"}},
                 {{284, "0"}, {159, "5"}, {34, "10"}}},
        // zero lies at the top of the data: its label is "0.0", not "-0.0"; x counts whole steps
        GridCase{"BelowZero",
                 {points({{-10, -1}, {-5, 0}})},
                 {{70, "-10"}, {170, "-9"}, {270, "-8"}, {370, "-7"}, {470, "-6"}},
                 {{284, "-1.0"}, {159, "-0.5"}, {34, "0.0"}}},
        // three iterations over 500 px would get a line every half iteration: an x axis of whole
        // numbers has a line per whole one; y 10..12 widened to 9.8..12.2, 125 px per unit
        GridCase{"IterationsHaveWholeSteps",
                 {points({{0, 10}, {1, 12}, {2, 11}})},
                 {{70, "0"}, {320, "1"}},
                 {{284, "10.0"}, {221.5, "10.5"}, {159, "11.0"}, {96.5, "11.5"}, {34, "12.0"}}},
        // times in milliseconds keep their half steps
        GridCase{"FractionalXKeepsItsSteps",
                 {points({{0, 10}, {1.5, 12}, {2, 11}})},
                 {{70, "0.0"}, {195, "0.5"}, {320, "1.0"}, {445, "1.5"}},
                 {{284, "10.0"}, {221.5, "10.5"}, {159, "11.0"}, {96.5, "11.5"}, {34, "12.0"}}},
        // y 0..1e15 widened to -1e14..1.1e15: 2.5e-13 px per unit, a line every 5e14 units;
        // the labels of both axes are data values, not pixel positions
        GridCase{"HugeYRange",
                 {points({{0, 0}, {1000, 1e15}})},
                 {{70, "0"}, {120, "100"}, {170, "200"}, {220, "300"}, {270, "400"}, {320, "500"}, {370, "600"},
                  {420, "700"}, {470, "800"}, {520, "900"}},
                 {{284, "0"}, {159, "500000000000000"}, {34, "1000000000000000"}},
                 "1000000000000000"},
        // a single point does not widen a range that has an extent
        GridCase{"LonePointOutsideTheRange",
                 {points({{0, 0}, {1000, 1}}), points({{5000, 7}})},
                 {{70, "0"}, {120, "100"}, {170, "200"}, {220, "300"}, {270, "400"}, {320, "500"}, {370, "600"},
                  {420, "700"}, {470, "800"}, {520, "900"}},
                 {{284, "0.0"}, {159, "0.5"}, {34, "1.0"}}}),
    [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

struct ViewStep {
    enum Kind { Zoom, Translate } kind;
    QPointF at;  // zoom: the widget position; translate: (dx, dy)
    double fx = 1, fy = 1;
};

struct ViewCase {
    const char* name;
    std::vector<ViewStep> steps;
    double sx, sy, tx, ty;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class ChartPainterView : public testing::TestWithParam<ViewCase> {};

// The plot's bottom-left corner is (70, 309), its middle (320, 159); it is 500 x 300.
TEST_P(ChartPainterView, StaysWithinItsZoomAndPanLimits)
{
    Canvas canvas(exampleWidth({"s"}));
    canvas.painter.addSeries(points({{0, 0}, {1000, 1}}), "s");
    canvas.painter.paint();
    for (const ViewStep& step : GetParam().steps) {
        if (step.kind == ViewStep::Zoom)
            canvas.painter.zoom(step.at, step.fx, step.fy);
        else
            canvas.painter.translate(step.at.x(), step.at.y());
    }
    const QTransform& view = canvas.painter.view();
    EXPECT_DOUBLE_EQ(view.m11(), GetParam().sx);
    EXPECT_DOUBLE_EQ(view.m22(), GetParam().sy);
    EXPECT_DOUBLE_EQ(view.dx(), GetParam().tx);
    EXPECT_DOUBLE_EQ(view.dy(), GetParam().ty);
    EXPECT_EQ(view.m12(), 0);
    EXPECT_EQ(view.m21(), 0);
}

const QPointF kCorner(70, 309), kMiddle(320, 159);

INSTANTIATE_TEST_SUITE_P(
    Steps, ChartPainterView,
    testing::Values(
        ViewCase{"ZoomAboutTheCorner", {{ViewStep::Zoom, kCorner, 2, 2}}, 2, 2, 0, 0},
        ViewCase{"ZoomAboutTheMiddleKeepsItInPlace", {{ViewStep::Zoom, kMiddle, 2, 2}}, 2, 2, -250, 150},
        ViewCase{"ZoomYOnly", {{ViewStep::Zoom, kMiddle, 1, 2}}, 1, 2, 0, 150},
        ViewCase{"ZoomOutAtFullViewChangesNothing", {{ViewStep::Zoom, kMiddle, 0.5, 0.5}}, 1, 1, 0, 0},
        ViewCase{"ZoomStopsAtAHundred", {{ViewStep::Zoom, kCorner, 1000, 1}}, 100, 1, 0, 0},
        ViewCase{"ZoomInAtMostChangesNothing",
                 {{ViewStep::Zoom, kCorner, 100, 100}, {ViewStep::Zoom, kMiddle, 2, 2}},
                 100, 100, 0, 0},
        ViewCase{"ZoomOutReturnsToFullView",
                 {{ViewStep::Zoom, kMiddle, 4, 4}, {ViewStep::Zoom, kCorner, 0.1, 0.1}},
                 1, 1, 0, 0},
        ViewCase{"DragAtFullViewChangesNothing", {{ViewStep::Translate, {30, -20}}}, 1, 1, 0, 0},
        ViewCase{"DragWhenZoomedPans",
                 {{ViewStep::Zoom, kCorner, 2, 2}, {ViewStep::Translate, {-100, 50}}},
                 2, 2, -100, 50},
        ViewCase{"DragStopsAtTheZoomedPlotsEdges",
                 {{ViewStep::Zoom, kCorner, 2, 2}, {ViewStep::Translate, {-900, 900}}},
                 2, 2, -500, 300},
        ViewCase{"DragStopsAtTheLeftAndBottom",
                 {{ViewStep::Zoom, kCorner, 2, 2}, {ViewStep::Translate, {40, -40}}},
                 2, 2, 0, 0}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(ChartPainterView, SurvivesNewSeries)
{
    Canvas canvas(exampleWidth({"s"}));
    canvas.painter.addSeries(points({{0, 0}, {1000, 1}}), "s");
    canvas.painter.paint();
    canvas.painter.zoom(kMiddle, 2, 2);
    const QTransform zoomed = canvas.painter.view();
    canvas.painter.clearSeries();
    canvas.painter.addSeries(points({{0, 0}, {10, 10}}), "s");
    canvas.painter.paint();
    EXPECT_EQ(canvas.painter.view(), zoomed);
    // the zoom applies to the data: the middle of the data lies at the middle of the plot
    EXPECT_EQ(canvas.painter.dataTransform().map(QPointF(5, 5)), QPointF(320, 159));
}

struct DegenerateCase {
    const char* name;
    std::vector<QPolygonF> series;
    QRectF range;  // x and y, y widened
};

void PrintTo(const DegenerateCase& c, std::ostream* os) { *os << c.name; }

class ChartPainterDegenerate : public testing::TestWithParam<DegenerateCase> {};

// An axis without extent gets a substitute range; the grid is finite and the paint ends.
TEST_P(ChartPainterDegenerate, DrawsAFiniteGrid)
{
    Canvas canvas(exampleWidth({"s"}));
    for (const QPolygonF& s : GetParam().series) canvas.painter.addSeries(s, "s");
    canvas.painter.paint();

    const QRectF& range = canvas.painter.dataRange();
    const QRectF& expected = GetParam().range;
    EXPECT_DOUBLE_EQ(range.left(), expected.left());
    EXPECT_DOUBLE_EQ(range.right(), expected.right());
    EXPECT_NEAR(range.top(), expected.top(), 1e-12);
    EXPECT_NEAR(range.bottom(), expected.bottom(), 1e-12);
    const QTransform& t = canvas.painter.dataTransform();
    for (double m : {t.m11(), t.m22(), t.dx(), t.dy()}) EXPECT_TRUE(std::isfinite(m));
    const auto x = canvas.painter.xGridLines(), y = canvas.painter.yGridLines();
    EXPECT_GE(x.size(), 2);
    EXPECT_GE(y.size(), 2);
    for (const auto* lines : {&x, &y})
        for (const ChartGridLine& line : *lines) {
            EXPECT_TRUE(std::isfinite(line.position));
            EXPECT_FALSE(line.label.contains("nan", Qt::CaseInsensitive) || line.label.contains("inf"))
                << line.label.toStdString();
            EXPECT_FALSE(line.label.startsWith("-0") && line.label.toDouble() == 0) << line.label.toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ChartPainterDegenerate,
    testing::Values(
        DegenerateCase{"SinglePoint", {points({{5, 7}})}, QRectF(QPointF(4, 6.3), QPointF(6, 7.7))},
        DegenerateCase{"ConstantY", {points({{0, 3}, {10, 3}})}, QRectF(QPointF(0, 2.7), QPointF(10, 3.3))},
        DegenerateCase{"ConstantX", {points({{2, 0}, {2, 10}})}, QRectF(QPointF(1, -1), QPointF(3, 11))},
        DegenerateCase{"ConstantFractionalX", {points({{2.5, 0}, {2.5, 10}})},
                       QRectF(QPointF(2.25, -1), QPointF(2.75, 11))},
        DegenerateCase{"ConstantNonZero", {points({{0, 2}, {1, 2}, {2, 2}})},
                       QRectF(QPointF(0, 1.8), QPointF(2, 2.2))},
        DegenerateCase{"OnlyLonePoints", {points({{1, 1}}), points({{3, 5}})},
                       QRectF(QPointF(2, 4.5), QPointF(4, 5.5))},
        DegenerateCase{"NotFinitePointsLeftOut",
                       {points({{0, kNaN}, {1, 2}, {2, kInf}, {3, 4}})},
                       QRectF(QPointF(1, 1.8), QPointF(3, 4.2))},
        DegenerateCase{"ExtentTooSmallForAScale",
                       {points({{0, 0}, {1e-320, 1}})},
                       QRectF(QPointF(-1, -0.1), QPointF(1, 1.1))}),
    [](const testing::TestParamInfo<DegenerateCase>& info) { return std::string(info.param.name); });

TEST(ChartPainterDegenerate, TinyDeviceDrawsNoGridAndEnds)
{
    Canvas canvas(40, 30);
    canvas.painter.addSeries(points({{0, 0}, {1, 1}}), "s");
    canvas.painter.paint();
    EXPECT_TRUE(canvas.painter.xGridLines().isEmpty());
    EXPECT_TRUE(canvas.painter.yGridLines().isEmpty());
    canvas.painter.zoom(QPointF(10, 10), 2, 2);
    canvas.painter.translate(5, 5);
    for (double m : {canvas.painter.view().m11(), canvas.painter.view().dx(), canvas.painter.view().dy()})
        EXPECT_TRUE(std::isfinite(m));
}

// The frequency chart of a machine with 16 processors holds 17 series: CPU0 .. CPU15 and GPU.
TEST(ChartPainterSeries, EverySeriesHasAColourOfItsOwn)
{
    Canvas canvas;
    for (int i = 0; i < 64; ++i) canvas.painter.addSeries(points({{0, 0}, {1, 1}}), QString::number(i));
    ASSERT_EQ(canvas.painter.series().size(), 64);
    // the house colours first
    EXPECT_EQ(canvas.painter.series()[0].color, QColor("#4699B8"));
    EXPECT_EQ(canvas.painter.series()[1].color, QColor("#8BAB4D"));
    EXPECT_EQ(canvas.painter.series()[2].color, QColor("#E4902E"));
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(canvas.painter.series()[i].color, ChartPainter::paletteColor(i)) << i;
        for (int j = 0; j < i; ++j) {
            const QColor a = canvas.painter.series()[i].color, b = canvas.painter.series()[j].color;
            EXPECT_NE(a, b) << "series " << j << " and " << i << ": " << describe(a);
            // the 17 of the frequency chart apart at a glance
            if (i < 17) {
                EXPECT_GE(perceivedDistance(a, b), 25) << "series " << j << " and " << i << ": " << describe(a)
                                                       << " " << describe(b);
            }
        }
    }
    canvas.painter.clearSeries();
    EXPECT_TRUE(canvas.painter.series().isEmpty());
    canvas.painter.addSeries(points({{0, 0}}), "again");
    EXPECT_EQ(canvas.painter.series().front().color, QColor("#4699B8"));
}

struct NoReadingsCase {
    const char* name;
    QPolygonF points;
};

// The run-time readings a machine cannot take (no GPU clock, no temperature or battery
// sensor) arrive as 0 for the whole run.
TEST(ChartPainterSeries, AChartWithoutReadingsSaysSoInsteadOfDrawingZeros)
{
    const NoReadingsCase cases[] = {
        {"zero all the run", points({{0, 0}, {200, 0}, {400, 0}})},
        {"no finite point", points({{kNaN, 1}, {2, kInf}})},
        {"zeros and gaps", points({{0, 0}, {200, kNaN}, {400, 0}})},
        {"no points", QPolygonF()},
    };
    const QColor blue("#4699B8");
    for (const NoReadingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.painter.addSeries(c.points, "Temperature");
        canvas.painter.setXTitle("Time (ms)");
        canvas.painter.setYTitle("Temp. (C)");
        canvas.painter.setNoReadingsText("No readings");
        canvas.painter.paint();
        // no grid, no line at 0, no legend: the frame and the note
        EXPECT_TRUE(canvas.painter.xGridLines().isEmpty());
        EXPECT_TRUE(canvas.painter.yGridLines().isEmpty());
        const QRect plot = canvas.painter.plotRect();
        int seriesInk = 0, noteInk = 0;
        for (int y = plot.top() + 1; y < plot.bottom(); ++y)
            for (int x = plot.left() + 1; x < plot.right(); ++x) {
                seriesInk += near(canvas.at(x, y), blue, 40);
                noteInk += canvas.at(x, y) != kCanvas;
            }
        EXPECT_EQ(seriesInk, 0);
        EXPECT_GT(noteInk, 20) << "the note";
        for (int x = plot.right() + 1; x < canvas.image.width(); ++x)
            for (int y = 0; y < canvas.image.height(); ++y)
                ASSERT_EQ(canvas.at(x, y), kCanvas) << "legend at " << x << "," << y;
        // the chart keeps what it was given
        ASSERT_EQ(canvas.painter.series().size(), 1);
        EXPECT_FALSE(canvas.painter.series().front().hasReadings);
    }
}

// A processor clock beside a GPU clock the machine cannot read: the GPU is left out of the
// range, the drawing and the legend.
TEST(ChartPainterSeries, SeriesWithoutReadingsAreLeftOut)
{
    const QPolygonF cpu = points({{0, 2593}, {200, 2593}, {400, 2600}});
    const QPolygonF gpu = points({{0, 0}, {200, 0}, {400, 0}});
    Canvas canvas(exampleWidth({"CPU0"}));
    canvas.painter.addSeries(cpu, "CPU0");
    canvas.painter.addSeries(gpu, "GPU");
    canvas.painter.paint();
    EXPECT_EQ(canvas.painter.plotRect().right(), 569) << "the legend holds the CPU alone";
    EXPECT_GT(canvas.painter.dataRange().top(), 2500);
    for (const ChartGridLine& line : canvas.painter.yGridLines()) EXPECT_GE(line.label.toDouble(), 2500);
    const QColor gpuColour = canvas.painter.series()[1].color;
    int gpuInk = 0;
    for (int y = 0; y < canvas.image.height(); ++y)
        for (int x = 0; x < canvas.image.width(); ++x) gpuInk += near(canvas.at(x, y), gpuColour, 40);
    EXPECT_EQ(gpuInk, 0) << "neither a line nor a legend row in " << describe(gpuColour);
}

// What lands on the pixels: the grid under the series, frame and legend on top, no background.
TEST(ChartPainterPixels, GridSeriesFrameAndLegend)
{
    Canvas canvas(exampleWidth({"GPU"}));
    canvas.painter.addSeries(points({{0, 0}, {1000, 1}}), "GPU");
    canvas.painter.setXTitle("Iteration");
    canvas.painter.setYTitle("Time (ms)");
    canvas.painter.paint();
    const QColor grid(0xC0, 0xC0, 0xC0), black(Qt::black), blue("#4699B8"), grey(0xA0, 0xA0, 0xA4);

    // the frame along the plot's first and last columns and rows
    for (const QPoint p : {QPoint(70, 150), QPoint(569, 150), QPoint(300, 10), QPoint(300, 309)})
        EXPECT_EQ(canvas.at(p.x(), p.y()), black) << p.x() << "," << p.y() << " " << describe(canvas.at(p.x(), p.y()));
    // grid lines away from the series and the legend
    EXPECT_EQ(canvas.at(120, 100), grid) << describe(canvas.at(120, 100));
    EXPECT_EQ(canvas.at(520, 200), grid) << describe(canvas.at(520, 200));
    EXPECT_EQ(canvas.at(200, 159), grid) << describe(canvas.at(200, 159));
    EXPECT_EQ(canvas.at(200, 34), grid) << describe(canvas.at(200, 34));
    // no horizontal line on the bottom row's neighbour, none between the lines
    EXPECT_EQ(canvas.at(200, 300), kCanvas);
    EXPECT_EQ(canvas.at(100, 100), kCanvas);
    // the series from (70, 284) to (570, 34), 2 px wide
    EXPECT_TRUE(near(canvas.at(370, 133), blue)) << describe(canvas.at(370, 133));
    EXPECT_TRUE(near(canvas.at(170, 233), blue)) << describe(canvas.at(170, 233));
    // legend: a grey box with the series colour inside, 10 px right of the plot at P.top + 12
    EXPECT_EQ(canvas.at(580, 30), grey) << describe(canvas.at(580, 30));
    EXPECT_EQ(canvas.at(585, 27), blue) << describe(canvas.at(585, 27));
    EXPECT_EQ(canvas.at(597, 35), blue) << describe(canvas.at(597, 35));

    auto inked = [&](const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += canvas.at(x, y) != kCanvas;
        return n;
    };
    EXPECT_GT(inked(QRect(0, 0, 20, 300)), 20) << "y title";
    EXPECT_GT(inked(QRect(70, 330, 500, 19)), 20) << "x title";
    EXPECT_GT(inked(QRect(45, 314, 50, 16)), 3) << "x label 0";
    EXPECT_GT(inked(QRect(20, 274, 40, 20)), 3) << "y label 0.0";
    EXPECT_EQ(inked(QRect(570, 0, 10, 349)), 0) << "between the plot and the legend";
    EXPECT_GT(inked(QRect(610, 22, canvas.image.width() - 610, 16)), 10) << "the legend's name";
    EXPECT_EQ(inked(QRect(canvas.image.width() - 10, 0, 10, 349)), 0) << "right margin";
    EXPECT_EQ(inked(QRect(20, 0, 50, 8)), 0) << "above the labels";
}

// The legend covers no data: a line along the top of the plot shows where the legend of a
// single series used to sit.
TEST(ChartPainterPixels, LegendLeavesThePlotFree)
{
    Canvas canvas(exampleWidth({"delta time"}));
    canvas.painter.addSeries(points({{0, 0}, {100, 1}, {1000, 1}}), "delta time");
    canvas.painter.paint();
    const QRect plot = canvas.painter.plotRect();
    EXPECT_EQ(plot, QRect(QPoint(70, 10), QPoint(569, 309)));
    const QColor blue("#4699B8"), grey(0xA0, 0xA0, 0xA4);
    int legendInk = 0;
    for (int y = plot.top() + 1; y < plot.bottom(); ++y)
        for (int x = plot.left() + 1; x < plot.right(); ++x) legendInk += canvas.at(x, y) == grey;
    EXPECT_EQ(legendInk, 0) << "legend box outlines inside the plot";
    // the line at y = 1 runs at the plot's row 34 up to its right edge
    for (int x : {449, 460, 520, 565})
        EXPECT_TRUE(near(canvas.at(x, 34), blue)) << x << " " << describe(canvas.at(x, 34));
}

// A clock that barely moves: labels such as "2599.0" are wider than the 40 px of the label
// column; the column widens instead of cutting "25" off.
TEST(ChartPainterPixels, LongYLabelsFitTheirColumn)
{
    Canvas canvas(exampleWidth({"CPU0"}) + 40);
    canvas.painter.addSeries(points({{0, 2593}, {200, 2599}, {400, 2593}}), "CPU0");
    canvas.painter.paint();
    const QFontMetrics metrics(QFont(), &canvas.image);
    const QVector<ChartGridLine> lines = canvas.painter.yGridLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().label.startsWith("259")) << lines.front().label.toStdString();
    for (const ChartGridLine& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line.label), canvas.painter.plotRect().left() - 10 - 20)
            << line.label.toStdString();
    // the title strip and the labels stay apart, the plot's right edge where it was
    EXPECT_EQ(canvas.painter.plotRect().right(), 569 + 40);
}

TEST(ChartPainterPixels, LegendRowsStayBesideThePlotAndLongNamesAreCut)
{
    QStringList names{QString(40, 'W')};
    for (int i = 1; i < 16; ++i) names << "row";
    Canvas canvas(exampleWidth(names));
    for (const QString& name : names) canvas.painter.addSeries(points({{0, 0}, {1, 1}}), name);
    canvas.painter.paint();
    EXPECT_EQ(canvas.painter.plotRect(), QRect(QPoint(70, 10), QPoint(569, 309)));
    const int width = canvas.image.width();
    int text = 0;
    for (int y = 22; y < 38; ++y) {
        for (int x = width - 10; x < width; ++x) EXPECT_EQ(canvas.at(x, y), kCanvas) << x << "," << y;
        for (int x = 610; x < width - 10; ++x) text += canvas.at(x, y) != kCanvas;
    }
    EXPECT_GT(text, 20);
    // the last rows would reach below the plot's bottom row: they are cut there
    for (int y = 310; y < 349; ++y)
        for (int x = 570; x < width; ++x)
            EXPECT_EQ(canvas.at(x, y), kCanvas) << "legend below the plot " << x << "," << y;
}

TEST(ChartPainterPixels, SinglePointShowsInTheMiddle)
{
    Canvas canvas(exampleWidth({"one"}));
    canvas.painter.addSeries(points({{5, 7}}), "one");
    canvas.painter.paint();
    EXPECT_EQ(canvas.painter.dataTransform().map(QPointF(5, 7)), QPointF(320, 159));
    EXPECT_TRUE(near(canvas.at(320, 159), QColor("#4699B8"), 60)) << describe(canvas.at(320, 159));
}
