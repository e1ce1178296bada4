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

// The chart of the examples: 579 x 349 pixels, a plot of 500 x 300 at (70, 10).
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

void expectLines(const QVector<ChartGridLine>& shown, const Lines& expected, const char* axis)
{
    SCOPED_TRACE(axis);
    ASSERT_EQ(shown.size(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(shown[static_cast<int>(i)].position, expected[i].position, 1e-9) << "line " << i;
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
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class ChartPainterGrid : public testing::TestWithParam<GridCase> {};

TEST_P(ChartPainterGrid, PutsItsLinesAtNiceStepsInsideThePlot)
{
    Canvas canvas;
    for (const QPolygonF& s : GetParam().series) canvas.painter.addSeries(s, "s");
    canvas.painter.paint();
    EXPECT_EQ(canvas.painter.plotRect(), QRect(QPoint(70, 10), QPoint(569, 309)));
    expectLines(canvas.painter.xGridLines(), GetParam().x, "x");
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
        // zero lies at the top of the data: its label is "0.0", not "-0.0"
        GridCase{"BelowZero",
                 {points({{-10, -1}, {-5, 0}})},
                 {{70, "-10.0"}, {170, "-9.0"}, {270, "-8.0"}, {370, "-7.0"}, {470, "-6.0"}},
                 {{284, "-1.0"}, {159, "-0.5"}, {34, "0.0"}}},
        // y 0..1e15 widened to -1e14..1.1e15: 2.5e-13 px per unit, a line every 5e14 units;
        // the labels of both axes are data values, not pixel positions
        GridCase{"HugeYRange",
                 {points({{0, 0}, {1000, 1e15}})},
                 {{70, "0"}, {120, "100"}, {170, "200"}, {220, "300"}, {270, "400"}, {320, "500"}, {370, "600"},
                  {420, "700"}, {470, "800"}, {520, "900"}},
                 {{284, "0"}, {159, "500000000000000"}, {34, "1000000000000000"}}},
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
    Canvas canvas;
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
    Canvas canvas;
    canvas.painter.addSeries(points({{0, 0}, {1000, 1}}), "s");
    canvas.painter.paint();
    canvas.painter.zoom(kMiddle, 2, 2);
    const QTransform zoomed = canvas.painter.view();
    canvas.painter.clearSeries();
    canvas.painter.addSeries(points({{0, 0}, {10, 10}}), "t");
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
    Canvas canvas;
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
        DegenerateCase{"SinglePoint", {points({{5, 7}})}, QRectF(QPointF(4.5, 6.3), QPointF(5.5, 7.7))},
        DegenerateCase{"ConstantY", {points({{0, 3}, {10, 3}})}, QRectF(QPointF(0, 2.7), QPointF(10, 3.3))},
        DegenerateCase{"ConstantX", {points({{2, 0}, {2, 10}})}, QRectF(QPointF(1.8, -1), QPointF(2.2, 11))},
        DegenerateCase{"AllZero", {points({{0, 0}, {1, 0}, {2, 0}})}, QRectF(QPointF(0, -1), QPointF(2, 1))},
        DegenerateCase{"OnlyLonePoints", {points({{1, 1}}), points({{3, 5}})},
                       QRectF(QPointF(2.7, 4.5), QPointF(3.3, 5.5))},
        DegenerateCase{"NoFinitePoint", {points({{kNaN, 1}, {2, kInf}})}, QRectF(QPointF(-1, -1), QPointF(1, 1))},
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

TEST(ChartPainterSeries, TakeThePaletteInTurn)
{
    Canvas canvas;
    for (int i = 0; i < 5; ++i) canvas.painter.addSeries(points({{0, 0}, {1, 1}}), QString::number(i));
    const QColor expected[] = {QColor("#4699B8"), QColor("#8BAB4D"), QColor("#E4902E"), QColor("#4699B8"),
                               QColor("#8BAB4D")};
    ASSERT_EQ(canvas.painter.series().size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(canvas.painter.series()[i].color, expected[i]) << i;
    canvas.painter.clearSeries();
    EXPECT_TRUE(canvas.painter.series().isEmpty());
    canvas.painter.addSeries(points({{0, 0}}), "again");
    EXPECT_EQ(canvas.painter.series().front().color, expected[0]);
}

// What lands on the pixels: the grid under the series, frame and legend on top, no background.
TEST(ChartPainterPixels, GridSeriesFrameAndLegend)
{
    Canvas canvas;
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
    // legend: a grey box with the series colour inside, at P.right - 120, P.top + 12
    EXPECT_EQ(canvas.at(449, 30), grey) << describe(canvas.at(449, 30));
    EXPECT_EQ(canvas.at(454, 27), blue) << describe(canvas.at(454, 27));
    EXPECT_EQ(canvas.at(466, 35), blue) << describe(canvas.at(466, 35));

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
    EXPECT_EQ(inked(QRect(570, 0, 9, 349)), 0) << "right of the plot";
    EXPECT_EQ(inked(QRect(20, 0, 50, 8)), 0) << "above the labels";
}

TEST(ChartPainterPixels, LegendIsClippedToThePlot)
{
    Canvas canvas;
    canvas.painter.addSeries(points({{0, 0}, {1, 1}}), QString(40, 'W'));
    // rows 2 to 15 of the legend lie below the plot
    for (int i = 1; i < 16; ++i) canvas.painter.addSeries(points({{0, 0}, {1, 1}}), "row");
    canvas.painter.paint();
    int text = 0;
    for (int y = 22; y < 38; ++y) {
        for (int x = 570; x < 579; ++x) EXPECT_EQ(canvas.at(x, y), kCanvas) << x << "," << y;
        for (int x = 480; x < 569; ++x) text += canvas.at(x, y) != kCanvas;
    }
    EXPECT_GT(text, 20);
    // the part of a legend row below the plot, above the x labels
    for (int y = 310; y < 314; ++y)
        for (int x = 449; x < 470; ++x) EXPECT_EQ(canvas.at(x, y), kCanvas) << "legend below the plot " << x << "," << y;
}

TEST(ChartPainterPixels, SinglePointShowsInTheMiddle)
{
    Canvas canvas;
    canvas.painter.addSeries(points({{5, 7}}), "one");
    canvas.painter.paint();
    EXPECT_EQ(canvas.painter.dataTransform().map(QPointF(5, 7)), QPointF(320, 159));
    EXPECT_TRUE(near(canvas.at(320, 159), QColor("#4699B8"), 60)) << describe(canvas.at(320, 159));
}
