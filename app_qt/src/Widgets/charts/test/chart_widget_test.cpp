/*
 * Drives the chart widget from cursor rows to painted pixels and wheel or mouse gestures. Rows
 * reach it through a list cursor filled beforehand or a chart cursor that is filled later; the
 * first row gives the x values and x title, each later row one series. The checks then read
 * titles, points, grid lines and the view transform back from the widget's painter, and one test
 * samples a grabbed image. The selected language is shared by the whole process, so the
 * translation test finishes by selecting English for the tests that follow.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chart_test_support.h"
#include "cursors/chart_cursor.h"
#include "cursors/list_cursor.h"
#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "widgets/chart_widget.h"

using namespace chart_test;

namespace {

// Packs each double as eight bytes, lowest byte first. Shifting the bit pattern instead of copying
// memory gives the same order on any host: 1.5 has the bits 0x3FF8000000000000 and becomes six
// zero bytes, then F8, then 3F.
std::string littleEndian(const std::vector<double>& values)
{
    std::string bytes;
    for (double v : values) {
        std::uint64_t bits;
        // Copies the bit pattern; a cast to the integer would convert the value and turn 1.5 into
        // 1.
        std::memcpy(&bits, &v, 8);
        for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xff));
    }
    return bytes;
}

// A chart cursor row with its own axis title, as any cursor may have.
struct ChartRow {
    std::string title;
    std::string data;  // bytes
    std::string metric;

    static int columnCount() { return 3; }
    static const char* columnName(int column)
    {
        static const char* const names[] = {"title", "data", "metric"};
        // A column outside 0 to 2 gets an empty name, matching the empty Variant that cell()
        // returns for it.
        return column >= 0 && column < 3 ? names[column] : "";
    }
    // The case numbers have to stay in step with the order of names in columnName(), as nothing
    // else ties a value to its column.
    bsvc::Variant cell(int column) const
    {
        switch (column) {
        case 0: return title;
        case 1: return bsvc::Variant(data, true);
        case 2: return metric;
        default: return bsvc::Variant();
        }
    }
};

ChartRow row(const std::string& title, const std::vector<double>& values, const std::string& metric)
{
    return ChartRow{title, littleEndian(values), metric};
}

// The rows are in place before a widget gets the cursor, so tests using this helper check what
// setCursor() reads at once, not a later announcement.
std::shared_ptr<bsvc::ListCursor<ChartRow>> cursorOf(std::vector<ChartRow> rows)
{
    auto cursor = std::make_shared<bsvc::ListCursor<ChartRow>>();
    cursor->setRows(std::move(rows));
    return cursor;
}

// One set of rows with the titles and series expected from it. The domain row never appears in the
// expected series, so their number is one less than that of the rows, or none without rows.
struct SeriesCase {
    // Becomes part of the generated test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::vector<ChartRow> rows;
    const char* xTitle;
    const char* yTitle;
    std::vector<std::pair<const char*, QPolygonF>> series;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SeriesCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

TEST(ChartData, LittleEndianDoublesIgnoreAShortTail)
{
    const std::string two = littleEndian({1.5, -2});
    EXPECT_EQ(littleEndianDoubles(QByteArray::fromStdString(two)), (QVector<double>{1.5, -2}));
    // 19 bytes hold two whole values of eight, and the last three bytes are dropped.
    EXPECT_EQ(littleEndianDoubles(QByteArray::fromStdString(two + "abc")), (QVector<double>{1.5, -2}));
    // Seven bytes are one short of a value, so the result is empty rather than a value padded with
    // zeros.
    EXPECT_TRUE(littleEndianDoubles(QByteArray::fromStdString(two.substr(0, 7))).isEmpty());
    EXPECT_TRUE(littleEndianDoubles(QByteArray()).isEmpty());
}

class ChartWidgetSeries : public testing::TestWithParam<SeriesCase> {};

TEST_P(ChartWidgetSeries, PairsEverySeriesWithTheXValues)
{
    ChartWidget widget;
    widget.setCursor(cursorOf(GetParam().rows));
    const ChartPainter& painter = widget.chartPainter();
    EXPECT_EQ(painter.xTitle().toStdString(), GetParam().xTitle);
    EXPECT_EQ(painter.yTitle().toStdString(), GetParam().yTitle);
    // Must stop the test on a mismatch, because the loop indexes the expected series by the
    // painter's count.
    ASSERT_EQ(painter.series().size(), static_cast<int>(GetParam().series.size()));
    for (int i = 0; i < painter.series().size(); ++i) {
        EXPECT_EQ(painter.series()[i].name.toStdString(), GetParam().series[i].first);
        EXPECT_EQ(painter.series()[i].points, GetParam().series[i].second) << "series " << i;
        // The colour follows the position among the series, not among the rows: the first row
        // after the domain has palette index 0.
        EXPECT_EQ(painter.series()[i].color, ChartPainter::paletteColor(i));
    }
}

// The number of x values decides the number of points. With five x values, a series of three reads
// 0 for the fourth and fifth, and one of seven loses its last two. In the last case the y blob has
// nine bytes, which is one value, so the second point is (2, 0). With several series the y title
// comes from the last row, even when the units differ.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChartWidgetSeries,
    testing::Values(
        SeriesCase{"NoRows", {}, "", "", {}},
        SeriesCase{"OnlyTheDomain", {row("time", {0, 1, 2}, "Time (ms)")}, "Time (ms)", "", {}},
        SeriesCase{"ThreeSeriesTheLastTitleStands",
                   {row("time", {0, 1}, "Time (ms)"), row("CPU0", {10, 11}, "MHz"), row("CPU1", {20, 21}, "kHz"),
                    row("GPU", {30, 31}, "Freq. (MHz)")},
                   "Time (ms)",
                   "Freq. (MHz)",
                   {{"CPU0", points({{0, 10}, {1, 11}})},
                    {"CPU1", points({{0, 20}, {1, 21}})},
                    {"GPU", points({{0, 30}, {1, 31}})}}},
        SeriesCase{"ShortSeriesReadZeroLongOnesAreCut",
                   {row("i", {1, 2, 3, 4, 5}, "Iteration"), row("short", {7, 8, 9}, "ms"),
                    row("long", {1, 2, 3, 4, 5, 6, 7}, "ms")},
                   "Iteration",
                   "ms",
                   {{"short", points({{1, 7}, {2, 8}, {3, 9}, {4, 0}, {5, 0}})},
                    {"long", points({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}})}}},
        SeriesCase{"BlobTailsAreNoValues",
                   {ChartRow{"i", littleEndian({1, 2}) + "xyz", "x"}, ChartRow{"y", littleEndian({5}) + "\x01", "y"}},
                   "x",
                   "y",
                   {{"y", points({{1, 5}, {2, 0}})}}}),
    [](const testing::TestParamInfo<SeriesCase>& info) { return std::string(info.param.name); });

// The chart cursor of the service: a reset when its chart arrives, also a second time.
TEST(ChartWidget, RowsAnnouncedTwiceGiveTheSeriesOnce)
{
    tfw::Chart chart;
    chart.setSampleAxis("Temp. (C)");
    chart.domain().setName("Time (ms)");
    chart.domain().values() = {0, 200, 400};
    chart.values().emplace_back();
    chart.values().back().setName("Temperature");
    chart.values().back().values() = {40, 41, 42};
    auto cursor = std::make_shared<bsvc::ChartCursor>();

    ChartWidget widget;
    widget.setCursor(cursor);
    // the fresh cursor: the domain row alone, empty
    EXPECT_TRUE(widget.chartPainter().series().isEmpty());
    cursor->setChart(chart);
    // The same chart again must replace the series; if rows were added to those already read, the
    // size below would be 2.
    cursor->setChart(chart);
    ASSERT_EQ(widget.chartPainter().series().size(), 1);
    EXPECT_EQ(widget.chartPainter().series().front().points, points({{0, 40}, {200, 41}, {400, 42}}));
    EXPECT_EQ(widget.chartPainter().xTitle(), "Time (ms)");
    EXPECT_EQ(widget.chartPainter().yTitle(), "Temp. (C)");
}

TEST(ChartWidget, RepaintsWhenTheRowsArriveAfterItWasShown)
{
    auto cursor = std::make_shared<bsvc::ChartCursor>();
    ChartWidget widget;
    widget.resize(579, 349);
    widget.setCursor(cursor);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    // Counts paint events on their way to the widget. Returning false lets each event through, so
    // the widget still paints as usual.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    widget.installEventFilter(&counter);
    QApplication::processEvents();
    // Showing the widget has already caused paints; only those after this point may count as a
    // response to the new rows.
    counter.paints = 0;

    tfw::Chart chart;
    chart.domain().values() = {0, 1};
    chart.values().emplace_back();
    chart.values().back().values() = {0, 1};
    cursor->setChart(chart);
    // Runs the event loop until a paint is seen, for at most five seconds, and goes on as soon as
    // there is one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
    // the series on the widget: its colour on the diagonal of the plot
    const QImage shown = widget.grab().toImage();
    // The series runs from (0, 0) to (1, 1), so (0.5, 0.5) lies on it; the transform turns that
    // data point into a widget pixel.
    const QPoint middle = widget.chartPainter().dataTransform().map(QPointF(0.5, 0.5)).toPoint();
    bool onTheLine = false;  // the 2-px stroke blends at its edges
    // Rounding to a whole pixel can land beside the stroke, so the rows directly above and below
    // count as well.
    for (int dy = -1; dy <= 1; ++dy)
        onTheLine = onTheLine || near(shown.pixelColor(middle + QPoint(0, dy)), QColor("#4699B8"), 16);
    EXPECT_TRUE(onTheLine) << describe(shown.pixelColor(middle)) << " at " << middle.x() << "," << middle.y();
}

// The sampler's charts on a desktop without GPU clock, temperature or battery sensor.
tfw::Chart samplerChart(const char* sampleAxis, std::vector<std::pair<const char*, std::vector<double>>> series)
{
    tfw::Chart chart;
    chart.setSampleAxis(sampleAxis);
    chart.domain().setName("Time (ms)");
    chart.domain().values() = {0, 200, 400, 600};
    // Each series should bring four readings, one for each x value set above.
    for (auto& [name, values] : series) {
        chart.values().emplace_back();
        chart.values().back().setName(name);
        chart.values().back().values() = values;
    }
    return chart;
}

TEST(ChartWidget, ReadingsTheMachineDoesNotHaveAreNotDrawn)
{
    auto frequency = std::make_shared<bsvc::ChartCursor>();
    auto temperature = std::make_shared<bsvc::ChartCursor>();
    ChartWidget frequencyChart, temperatureChart;
    frequencyChart.setCursor(frequency);
    temperatureChart.setCursor(temperature);
    // The GPU series is zero throughout, which stands for a sensor that is absent, while CPU0 has
    // real readings on the same axis.
    frequency->setChart(samplerChart("Freq. (MHz)", {{"CPU0", {2593, 2593, 2600, 2593}}, {"GPU", {0, 0, 0, 0}}}));
    temperature->setChart(samplerChart("Temp. (C)", {{"Temperature", {0, 0, 0, 0}}}));
    for (ChartWidget* chart : {&frequencyChart, &temperatureChart}) {
        // Taken after the charts are set, because the size hint depends on the readings. The width
        // is raised to at least 579 and the height in practice stays that of the hint.
        chart->resize(chart->minimumSizeHint().expandedTo(QSize(579, 10)));
        // Renders the widget without showing it; the image is dropped, and the checks below read
        // what the painter holds after drawing.
        chart->grab();
    }

    // the clocks over the processor's range, not down to a GPU at 0 MHz
    const ChartPainter& clocks = frequencyChart.chartPainter();
    // For a rectangle in Qt top() is the smaller y, here the low end of the values. CPU0 never
    // falls below 2593, whereas a GPU counted in would pull this down to about 0.
    EXPECT_GT(clocks.dataRange().top(), 2000);
    // Without any line the loop below would pass without checking anything.
    ASSERT_FALSE(clocks.yGridLines().isEmpty());
    for (const ChartGridLine& line : clocks.yGridLines()) EXPECT_GT(line.label.toDouble(), 2000);
    // no grid and no zero line for the temperature, and a smaller chart than one with readings
    const ChartPainter& degrees = temperatureChart.chartPainter();
    EXPECT_TRUE(degrees.xGridLines().isEmpty());
    EXPECT_TRUE(degrees.yGridLines().isEmpty());
    EXPECT_LT(temperatureChart.minimumSizeHint().height(), frequencyChart.minimumSizeHint().height());
}

struct LanguageCase {
    const char* locale;
    std::vector<std::pair<const char*, const char*>> texts;  // as stored, as shown
};

// What the test base and the run-time sampler store, shown in the current language.
TEST(ChartWidget, TitlesAndNamesAreShownInTheCurrentLanguage)
{
    const LanguageCase cases[] = {
        {"de_DE",
         {{"iteration", "Iteration"}, {"milliseconds", "Millisekunden"}, {"delta time", "Iterationsdauer"},
          {"Time (ms)", "Zeit (ms)"}, {"Freq. (MHz)", "Takt (MHz)"}, {"Temperature", "Temperatur"},
          {"Temp. (°C)", "Temperatur (°C)"}, {"Level", "Ladestand"},
          {"Level (%)", "Ladestand (%)"}}},
        {"ja_JP",
         {{"iteration", "反復"},
          {"milliseconds", "ミリ秒"},
          {"Time (ms)", "時間 (ms)"}}},
        {"ru_RU", {{"Freq. (MHz)", "Частота (МГц)"}}},
    };
    for (const LanguageCase& c : cases) {
        // Selected before the widget is made, so its titles and names are read under the language
        // being tested.
        QtUI::Dictionary::instance().selectLanguage(c.locale);
        for (const auto& [stored, shown] : c.texts) {
            SCOPED_TRACE(std::string(c.locale) + " " + stored);
            ChartWidget widget;
            // The same stored text serves as the x title, the y title and the series name, so one
            // widget checks all three places of translation.
            widget.setCursor(cursorOf({row("domain", {0, 1}, stored), row(stored, {1, 2}, stored)}));
            EXPECT_EQ(widget.chartPainter().xTitle().toStdString(), shown);
            EXPECT_EQ(widget.chartPainter().yTitle().toStdString(), shown);
            ASSERT_EQ(widget.chartPainter().series().size(), 1);
            EXPECT_EQ(widget.chartPainter().series().front().name.toStdString(), shown);
        }
    }
    gui_test::selectEnglish();
}

class ChartWidgetGestures : public testing::Test {
protected:
    void SetUp() override
    {
        // A fixed size keeps the pixel positions used by the tests inside the plot. The widget is
        // never shown; sendEvent() delivers straight to it and returns after the event is handled.
        widget.resize(579, 349);
        widget.setCursor(cursorOf({row("x", {0, 1000}, "x"), row("y", {0, 1}, "y")}));
    }
    // The delta goes in as the angle delta, in eighths of a degree, where 120 is one notch of a
    // common wheel. Positive turns away from the user and zooms in; the pixel delta is left null.
    void wheel(const QPoint& at, int delta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&widget, &event);
    }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
    {
        // Qt reports no causing button for a move; the buttons held down are passed separately in
        // the buttons argument.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    const QTransform& view() const { return widget.chartPainter().view(); }

    ChartWidget widget;
};

struct WheelCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool zoomsX, zoomsY;
};

TEST_F(ChartWidgetGestures, OneWheelStepZoomsTheAxesTheModifiersChoose)
{
    // One notch of 120 scales by 2 to the power 0.12, about 1.087. The exponent is the delta
    // divided by 1000, which is why a delta of 1000 in the dragging test doubles the scale.
    const double step = std::pow(2.0, 0.12);
    // Shift alone leaves x as it is and Control alone leaves y; both together, or another modifier
    // such as Alt, act like none.
    const WheelCase cases[] = {{"none", Qt::NoModifier, true, true},
                               {"Shift", Qt::ShiftModifier, false, true},
                               {"Control", Qt::ControlModifier, true, false},
                               {"Shift and Control", Qt::ShiftModifier | Qt::ControlModifier, true, true},
                               {"Alt", Qt::AltModifier, true, true}};
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // back to full view: a turn towards the user at scale 1 changes nothing
        wheel(QPoint(300, 150), -120000, Qt::NoModifier);
        // The expected scales below count from 1, so a zoom left over from the case before would
        // make them meaningless.
        ASSERT_DOUBLE_EQ(view().m11(), 1);
        ASSERT_DOUBLE_EQ(view().m22(), 1);
        wheel(QPoint(300, 150), 120, c.modifiers);
        EXPECT_DOUBLE_EQ(view().m11(), c.zoomsX ? step : 1.0);
        EXPECT_DOUBLE_EQ(view().m22(), c.zoomsY ? step : 1.0);
    }
}

TEST_F(ChartWidgetGestures, WheelTowardsTheUserAtFullViewChangesNothing)
{
    wheel(QPoint(300, 150), -120, Qt::NoModifier);
    // Identity covers the translation too, so the view may not shift either, even though the
    // pointer is away from the plot's middle.
    EXPECT_TRUE(view().isIdentity());
}

TEST_F(ChartWidgetGestures, DraggingPansByTheMovement)
{
    mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(110, 105), Qt::LeftButton);
    EXPECT_TRUE(view().isIdentity()) << "no pan at full view";

    wheel(QPoint(320, 159), 1000, Qt::NoModifier);  // about 2x about the plot's middle
    // Kept as numbers, since view() refers to the live transform, which the moves below change.
    const double tx = view().dx(), ty = view().dy();
    // Starts a new drag at (200, 200). Without it the next move would be measured from (110, 105),
    // where the pointer was last.
    mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(210, 205), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view().dx(), tx + 10);
    EXPECT_DOUBLE_EQ(view().dy(), ty + 5);
    // each move pans from the last one
    mouse(QEvent::MouseMove, QPoint(205, 205), Qt::LeftButton);
    // From x 210 back to 205 is a move of -5, so the total is 10 - 5 = 5; measuring each move from
    // the press would give 10 + 5 = 15.
    EXPECT_DOUBLE_EQ(view().dx(), tx + 5);
    EXPECT_DOUBLE_EQ(view().dy(), ty + 5);
}
