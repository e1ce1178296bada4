/*
 * Puts a ResultDetailPage on a CursorListModel and a fake service and checks the labels, spacer
 * and charts it builds. A test picks a result with an empty cursor, then delivers a ResultGroup
 * through the service; the model's change makes the page rebuild, and the page asks the service
 * for a cursor per chart row, which the test can fill in turn. Widget pointers taken from the page
 * die with the next delivery. The dictionary is one instance shared by the tests, so a test that
 * selects another language selects English again at its end.
 */
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cursors/result_item.h"
#include "foundation/cursor_list_model.h"
#include "foundation/dictionary.h"
#include "presentation/result_detail_page.h"
#include "foundation/shared_cursor.h"
#include "foundation/testing/message_box_answers.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/results_fake_service.h"
#include "widgets/chart_widget.h"

namespace {

// A passed result; the fixed version and renderer supply the two header rows that follow the
// result rows in the details.
tfw::Result result(const std::string& id, double score, const std::string& unit)
{
    tfw::Result r;
    r.setResultId(id);
    r.setStatus(tfw::Result::OK);
    r.setScore(score);
    r.setUnit(unit);
    r.setBenchmarkVersion("2.0.2");
    r.gfxResult().setRenderer("llvmpipe (LLVM 15.0.6, 256 bits)");
    return r;
}

// A chart with one series, named like the chart itself. The series has to be appended before
// back() can be filled.
tfw::Chart chart(const std::string& id, std::vector<double> xs, std::vector<double> ys)
{
    tfw::Chart c;
    c.setChartId(id);
    c.setSampleAxis("ms");
    c.domain().setName("Iteration");
    c.domain().values() = std::move(xs);
    c.values().emplace_back();
    c.values().back().setName(id);
    c.values().back().values() = std::move(ys);
    return c;
}

// Two results, one flag and two charts, the second with a single point.
tfw::ResultGroup storedGroup()
{
    // The page does not read this row id: the id in its chart requests is the one given to
    // setResultId(). pick() has to pass 42 as well for the two to agree.
    tfw::ResultGroup group;
    group.setRowId(42);
    group.addResult(result("cl_swell", 1234.5, "MB/s"));
    group.addResult(result("cl_swell_fps", 59.75, "FPS"));
    group.flags().push_back("custom_resolution");
    group.charts().push_back(chart("frametime", {1, 2, 3}, {16.5, 17, 16.75}));
    group.charts().push_back(chart("single", {1}, {5}));
    return group;
}

// What a rich-text line shows.
std::string shownText(const QLabel* label)
{
    // Parsing the label's text as HTML drops the FONT tag and turns entities back into characters.
    // Text that reached the label unescaped would lose its tags here, so a comparison with the
    // literal text shows whether escaping took place.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText().toStdString();
}

// The members are destroyed in reverse order, the page first, then the model and the service. The
// page holds plain pointers to both, and its charts hold cursors from the service, so this
// declaration order has to stay.
class ResultDetailPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The page is a member and has already run localize() in its constructor, in the language
        // selected at that time. This call settles the language for texts translated from here on.
        gui_test::selectEnglish();
        page.setService(&service);
        page.setModel(&model);
        page.resize(800, 700);
    }
    // Picks a result as the results page does: an empty cursor first, then title and id.
    void pick(const QString& title, std::int64_t id)
    {
        // The rows must not arrive before setResultId(): update() passes the current id to
        // getChart(), so an early delivery would request the charts of the previous result. The
        // cursor set here is still empty, so a rebuild at this point requests none.
        model.setCursor(shareCursor(service.getResultDetails(id)));
        page.setTitle(title);
        page.setResultId(id);
    }
    QVBoxLayout* layout(const char* name) { return page.findChild<QVBoxLayout*>(name); }
    // The text lines in row order, without the name at index 0. An entry is null if the widget
    // there is not a QLabel. The page owns the labels and deletes them at its next rebuild, so the
    // list has to be fetched again after each delivery.
    std::vector<QLabel*> lines()
    {
        std::vector<QLabel*> labels;
        QVBoxLayout* details = layout("detailsLayout");
        // after the name; the spacer below the lines is no line
        for (int i = 1; i < details->count(); ++i)
            if (!details->itemAt(i)->spacerItem()) labels.push_back(qobject_cast<QLabel*>(details->itemAt(i)->widget()));
        return labels;
    }
    // Starts at 0, unlike lines(), because the chart layout has no fixed first item:
    // clearDetails() empties it completely. A widget of another type shows up as null.
    std::vector<ChartWidget*> charts()
    {
        std::vector<ChartWidget*> widgets;
        QVBoxLayout* chartLayout = layout("chartLayout");
        for (int i = 0; i < chartLayout->count(); ++i)
            widgets.push_back(qobject_cast<ChartWidget*>(chartLayout->itemAt(i)->widget()));
        return widgets;
    }
    QLabel* nameLabel() { return page.findChild<QLabel*>("resultNameLabel"); }

    ResultsFakeService service;
    CursorListModel model;
    ResultDetailPage page;
};

}  // namespace

TEST_F(ResultDetailPageTest, ShowsTheFormUntilTheFirstRows)
{
    EXPECT_EQ(page.objectName(), "ResultDetailPage");
    EXPECT_EQ(nameLabel()->text(), "Title");
    EXPECT_EQ(page.findChild<QLabel*>("titleLabel")->text(), "Results");
    EXPECT_EQ(page.findChild<QPushButton*>("closeButton")->text(), "Close");
    // setModel() connects signals without rebuilding, so the form's own items are still in the
    // layout: the name and three more. The first rebuild deletes those from index 1 on.
    ASSERT_EQ(layout("detailsLayout")->count(), 4);
    EXPECT_EQ(page.findChild<QLabel*>("scoreLabel")->text(), "Score:");
}

TEST_F(ResultDetailPageTest, OneLinePerTextRowAndOneChartPerChartRow)
{
    pick("cl_swell", 42);
    EXPECT_EQ(nameLabel()->text(), "Swell (OpenCL)");
    EXPECT_TRUE(charts().empty());
    service.deliverDetails(storedGroup());

    // The last three end in a blank because valueText() appends one when a text value has no
    // reason. The scores take the other branch, number, blank, unit, and end with the unit. The
    // second title has no translation and shows as its key.
    const std::vector<std::string> expected = {"Swell (OpenCL): 1234.5 MB/s", "cl_swell_fps: 59.75 FPS",
                                               "Benchmark version: 2.0.2 ", "Renderer: llvmpipe (LLVM 15.0.6, 256 bits) ",
                                               "*: custom_resolution "};
    const std::vector<QLabel*> shown = lines();
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_NE(shown[i], nullptr);
        EXPECT_EQ(shownText(shown[i]), expected[i]) << i;
        EXPECT_EQ(shown[i]->textFormat(), Qt::RichText);
    }
    // shownText() drops the colour, so the markup itself is compared once.
    EXPECT_EQ(shown[0]->text(), "Swell (OpenCL): <FONT color=\"#4699B8\">1234.5 MB/s</FONT>");

    // results 0-1, headers 2-3, flag 4, charts 5-6
    ASSERT_EQ(service.chartRequests.size(), 2u);
    EXPECT_EQ(service.chartRequests[0].resultId, 42);
    EXPECT_EQ(service.chartRequests[0].detailRow, 5);
    EXPECT_EQ(service.chartRequests[1].resultId, 42);
    EXPECT_EQ(service.chartRequests[1].detailRow, 6);
    const std::vector<ChartWidget*> widgets = charts();
    ASSERT_EQ(widgets.size(), 2u);
    for (ChartWidget* widget : widgets) ASSERT_NE(widget, nullptr);

    // each chart fills itself when its rows arrive
    service.chartRequests[0].cursor.lock()->setChart(storedGroup().charts()[0]);
    // Filling the first cursor must leave the second chart empty, which shows that each widget
    // listens to its own cursor. The three points are the chart's three iterations.
    ASSERT_EQ(widgets[0]->chartPainter().series().size(), 1);
    EXPECT_EQ(widgets[0]->chartPainter().series().front().points.size(), 3);
    EXPECT_TRUE(widgets[1]->chartPainter().series().isEmpty());
}

TEST_F(ResultDetailPageTest, AScoreShowsTheDigitsOfTheResultsList)
{
    pick("cl_swell", 42);
    tfw::ResultGroup group;
    group.addResult(result("cl_swell", 7.541190425704635, "iterations/sec"));
    service.deliverDetails(group);
    ASSERT_FALSE(lines().empty());
    // the list's text of the same score (the results list's major)
    bsvc::ResultItem item;
    item.results.push_back(bsvc::ResultInfo{});
    item.group = group;
    // The list's text also starts with the score and a blank, so cutting at the first blank leaves
    // the digits. They are compared with a literal, and the page's line with the same literal, so
    // neither side can drift unnoticed.
    const std::string listed = item.major();
    EXPECT_EQ(listed.substr(0, listed.find(' ')), "7.54119");
    EXPECT_EQ(shownText(lines()[0]), "Swell (OpenCL): 7.54119 iterations/sec");
}

// The unit the plug-in stored shows in the reader's language.
TEST_F(ResultDetailPageTest, AScoreShowsItsUnitInTheLanguage)
{
    struct Case {
        const char* language;
        const char* unit;
        const char* shown;
    } cases[] = {
        {"de_DE", "iterations/sec", "Swell (OpenCL): 43.9066 Iterationen/s"},
        {"ja_JP", "mvoxels/sec", "Swell (OpenCL): 43.9066 百万ボクセル/秒"},
        {"ru_RU", "Msample/sec", "Swell (OpenCL): 43.9066 млн сэмплов/с"},
        {"zh_TW", "mpixel/sec", "Swell (OpenCL): 43.9066 百萬像素/秒"},
        {"en_GB", "Mtriangles/sec", "Swell (OpenCL): 43.9066 Mtriangles/sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Must come before pick() and the delivery: the name is translated in setTitle() and the
        // lines in update(), and nothing translates them again when the language changes later.
        QtUI::Dictionary::instance().selectLanguage(c.language);
        pick("cl_swell", 42);
        tfw::ResultGroup group;
        group.addResult(result("cl_swell", 43.9066, c.unit));
        service.deliverDetails(group);
        ASSERT_FALSE(lines().empty());
        EXPECT_EQ(shownText(lines()[0]), c.shown);
    }
    gui_test::selectEnglish();
}

// A result that did not pass: its status and the stored reason, translated, in each language.
TEST_F(ResultDetailPageTest, AResultThatDidNotPassShowsItsStatusAndReason)
{
    // For these results the major value is a status key rather than a number, so valueText()
    // translates it and adds the minor value in brackets. The reason goes through the dictionary
    // too: a known key or sentence is translated, while "clBuildProgram failed" comes out
    // unchanged.
    struct Case {
        const char* name;
        tfw::Result::Status status;
        const char* reason;
        const char* language;
        const char* shown;
    } cases[] = {
        {"cannot_create_en", tfw::Result::FAILED, "STATUS_CANNOT_CREATE_TEST", "en_GB",
         "Swell (OpenCL): Failed (The test could not be created)"},
        {"cannot_create_de", tfw::Result::FAILED, "STATUS_CANNOT_CREATE_TEST", "de_DE",
         "Swell (OpenCL): Fehlgeschlagen (Der Test konnte nicht erstellt werden)"},
        {"plain_reason", tfw::Result::FAILED, "clBuildProgram failed", "en_GB",
         "Swell (OpenCL): Failed (clBuildProgram failed)"},
        {"cancelled_de", tfw::Result::CANCELLED, "Test cancelled", "de_DE",
         "Swell (OpenCL): Abgebrochen (Test abgebrochen)"},
    };
    for (const Case& c : cases) {
        QtUI::Dictionary::instance().selectLanguage(c.language);
        pick("cl_swell", 42);
        tfw::ResultGroup group;
        // The score 0 and the unit are set on purpose: neither may appear in the line of a result
        // that did not pass.
        tfw::Result failed = result("cl_swell", 0, "iterations/sec");
        failed.setStatus(c.status);
        failed.setErrorString(c.reason);
        group.addResult(failed);
        service.deliverDetails(group);
        ASSERT_FALSE(lines().empty()) << c.name;
        EXPECT_EQ(shownText(lines()[0]), c.shown) << c.name;
    }
    gui_test::selectEnglish();
}

// A result that did not pass has no charts, only its three lines: they stay together under
// the name, and a long reason wraps within the page's width.
TEST_F(ResultDetailPageTest, TheLinesOfAFailedResultWrapAndKeepToTheTop)
{
    const std::pair<tfw::Result::Status, const char*> cases[] = {
        {tfw::Result::FAILED,
         "Volume file too short: media/ct/head.raw holds 3 bytes, 16777216 needed; the data folder may be "
         "incomplete, synchronise it again or install the program again"},
        {tfw::Result::CANCELLED, "Test cancelled"},
    };
    page.resize(640, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        pick("cl_contour_128", 42);
        tfw::ResultGroup group;
        tfw::Result failed = result("cl_contour_128", 0, "MVoxels/s");
        failed.setStatus(c.first);
        failed.setErrorString(c.second);
        group.addResult(failed);
        service.deliverDetails(group);
        const std::vector<QLabel*> shown = lines();
        // One result row plus version and renderer. Without charts nothing else claims the page's
        // height, so the spacer below the lines has to take it.
        ASSERT_EQ(shown.size(), 3u);
        // laid out once the page has handled the layout requests of the new lines
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.back()->geometry().top() > shown.front()->geometry().top(); }));
        app_test::screenshot(c.first == tfw::Result::FAILED ? "result-detail-failed" : "result-detail-cancelled",
                             &page);

        QWidget* previous = nameLabel();
        for (QLabel* line : shown) {
            // A label's geometry is relative to its parent inside the scroll area, so it is mapped
            // to the page before being compared with the page's width.
            const QRect onPage(line->mapTo(&page, QPoint(0, 0)), line->size());
            EXPECT_LE(onPage.right(), page.width()) << shownText(line);
            // A label lower than its height for the given width would cut off wrapped text.
            EXPECT_GE(line->height(), line->heightForWidth(line->width())) << shownText(line);
            // Both rectangles are in the same parent's coordinates. If the free height were shared
            // out among the lines instead of going to the spacer, the gaps would grow far beyond
            // 20 pixels.
            EXPECT_LE(line->geometry().top() - previous->geometry().bottom(), 20) << shownText(line);
            previous = line;
        }
        if (c.first == tfw::Result::FAILED) {
            EXPECT_GT(shown.front()->height(), 2 * shown.back()->height()) << "the long reason takes lines";
        }
    }
}

TEST_F(ResultDetailPageTest, GroupWithoutResultsStillHasVersionAndRenderer)
{
    pick("cl_swell", 7);
    service.deliverDetails(tfw::ResultGroup());
    const std::vector<QLabel*> shown = lines();
    // An empty version or renderer still has a valid major value. Were it invalid, update() would
    // take the row for a chart row and request a cursor for it.
    ASSERT_EQ(shown.size(), 2u);
    // the value empty, the unit null: the coloured part is one blank
    EXPECT_EQ(shown[0]->text(), "Benchmark version: <FONT color=\"#4699B8\"> </FONT>");
    EXPECT_EQ(shown[1]->text(), "Renderer: <FONT color=\"#4699B8\"> </FONT>");
    EXPECT_TRUE(charts().empty());
    EXPECT_TRUE(service.chartRequests.empty());
}

TEST_F(ResultDetailPageTest, ResultAndDictionaryTextsShowAsText)
{
    pick("<b>bold</b>", 9);
    tfw::ResultGroup group;
    group.addResult(result("<img src=\"x.png\">", 1, "<i>u</i> & more"));
    // The %1 has to survive as written: detailLine() passes title and value to one arg() call,
    // which replaces both markers in a single pass and does not search the inserted text.
    group.flags().push_back("%1 <a href=\"http://x\">link</a>");
    service.deliverDetails(group);
    // The name is set without escaping, so its plain text format is what keeps tags from being
    // interpreted. The lines are rich text and depend on escaping instead.
    EXPECT_EQ(nameLabel()->textFormat(), Qt::PlainText);
    const std::vector<QLabel*> shown = lines();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shownText(shown[0]), "<img src=\"x.png\">: 1 <i>u</i> & more");
    EXPECT_EQ(shownText(shown[3]), "*: %1 <a href=\"http://x\">link</a> ");
}

TEST_F(ResultDetailPageTest, EveryChangeRebuildsLinesAndChartsAndReleasesTheOldCharts)
{
    pick("cl_swell", 42);
    service.deliverDetails(storedGroup());
    // Becomes null as soon as the widget is destroyed. deleteItems() deletes directly rather than
    // through the event loop, so the check can follow the delivery at once.
    QPointer<ChartWidget> old = charts().front();
    const std::weak_ptr<bsvc::ChartCursor> oldCursor = service.chartRequests.front().cursor;
    ASSERT_FALSE(oldCursor.expired());

    service.deliverDetails(storedGroup());
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(oldCursor.expired()) << "the deleted chart closed its cursor";
    EXPECT_EQ(lines().size(), 5u);
    EXPECT_EQ(charts().size(), 2u);
    // Two requests per delivery; the fake keeps the old ones in its list.
    EXPECT_EQ(service.chartRequests.size(), 4u);
}

TEST_F(ResultDetailPageTest, ASecondModelReplacesTheFirst)
{
    CursorListModel other;
    // Replacing the model disconnects the first one, so the delivery below reaches that model but
    // sets off no rebuild.
    page.setModel(&other);
    pick("cl_swell", 42);  // on the first model, no longer the page's
    service.deliverDetails(storedGroup());
    EXPECT_EQ(layout("detailsLayout")->count(), 4) << "the form's labels stay";
    // The id and title from pick() are still set on the page, so the second model needs just a
    // cursor.
    other.setCursor(shareCursor(service.getResultDetails(42)));
    service.deliverDetails(storedGroup());
    EXPECT_EQ(lines().size(), 5u);
}

TEST_F(ResultDetailPageTest, CloseButtonOnlyAnnouncesTheClose)
{
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy closed(&page, &ResultDetailPage::closeClicked);
    QTest::mouseClick(page.findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(page.isVisible());
}

namespace {

// The four charts of a run on a desktop without GPU clock, temperature or battery sensor: the
// iteration times, 15 processor clocks beside a GPU at 0 MHz, and a level and a temperature
// at 0 all the run.
std::vector<tfw::Chart> desktopCharts()
{
    // Builds a chart from name and value pairs over one domain; the domain's name doubles as its
    // axis title.
    auto chartOf = [](const char* sampleAxis, const char* domainAxis, std::vector<double> domain,
                      std::vector<std::pair<std::string, std::vector<double>>> series) {
        tfw::Chart c;
        c.setSampleAxis(sampleAxis);
        c.setDomainAxis(domainAxis);
        c.domain().setName(domainAxis);
        c.domain().values() = domain;
        for (auto& [name, values] : series) {
            c.values().emplace_back();
            c.values().back().setName(name);
            c.values().back().values() = values;
        }
        return c;
    };
    std::vector<double> times, iterations, iterationTimes, clock, none;
    for (int i = 0; i < 40; ++i) {
        times.push_back(200.0 * i + 0.37);
        // 2599 at samples 0, 7, 14 and so on, 2593 otherwise: a narrow band far above zero.
        clock.push_back(2593 + (i % 7 == 0 ? 6 : 0));
        none.push_back(0);
    }
    for (int i = 0; i < 3; ++i) {
        iterations.push_back(i);
        // Gives 25, 28.5, 25 for the iterations 0, 1, 2.
        iterationTimes.push_back(25 + (i % 2) * 3.5);
    }
    std::vector<std::pair<std::string, std::vector<double>>> clocks;
    for (int cpu = 0; cpu < 15; ++cpu) clocks.push_back({"CPU" + std::to_string(cpu), clock});
    // The sixteenth series, 40 zeros. Counted in, it would pull the start of the chart's range
    // from 2593 down to 0.
    clocks.push_back({"GPU", none});
    return {chartOf("milliseconds", "iteration", iterations, {{"delta time", iterationTimes}}),
            chartOf("Freq. (MHz)", "Time (ms)", times, clocks),
            chartOf("Level (%)", "Time (ms)", times, {{"Level", none}}),
            chartOf("Temp. (°C)", "Time (ms)", times, {{"Temperature", none}})};
}

}  // namespace

// The charts draw only what the machine measured, in the reader's language.
TEST_F(ResultDetailPageTest, ChartsOfADesktopWithoutSensorsShowOnlyWhatWasMeasured)
{
    struct Case {
        const char* name;
        const char* locale;
        const char* iterationAxis;
    } cases[] = {{"German", "de_DE", "Iteration"}, {"Japanese", "ja_JP", "反復"}};
    page.resize(1000, 1150);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtUI::Dictionary::instance().selectLanguage(c.locale);
        pick("cl_swell", 42);
        tfw::ResultGroup group;
        group.addResult(result("cl_swell", 159.5, "iterations/sec"));
        group.charts() = desktopCharts();
        service.deliverDetails(group);
        // Requests pile up over the cases, so this delivery's begin four before the end: index 0
        // in the first case, 4 in the second.
        const std::size_t first = service.chartRequests.size() - group.charts().size();
        for (std::size_t i = 0; i < group.charts().size(); ++i)
            service.chartRequests[first + i].cursor.lock()->setChart(group.charts()[i]);
        const std::vector<ChartWidget*> shown = charts();
        ASSERT_EQ(shown.size(), 4u);
        // The minimum height depends on what a chart shows, so the layout settles some events
        // after the cursors are filled. Heights compared before that would be stale.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (ChartWidget* chart : shown)
                if (!chart->isVisible() || chart->height() < chart->minimumSizeHint().height()) return false;
            return true;
        }));
        // Renders each chart immediately, so the painter values read below follow a completed
        // painting.
        for (ChartWidget* chart : shown) chart->grab();
        app_test::screenshot(QString("result-detail-charts-") + c.name, &page);

        // iterations on whole steps, in the language
        const ChartPainter& iterations = shown[0]->chartPainter();
        EXPECT_EQ(iterations.xTitle().toStdString(), c.iterationAxis);
        // Without grid lines the loop below would pass without checking anything.
        ASSERT_FALSE(iterations.xGridLines().isEmpty());
        for (const ChartGridLine& line : iterations.xGridLines())
            EXPECT_FALSE(line.label.contains('.')) << line.label.toStdString();
        // the clocks over the processors' range, the GPU's 0 MHz left out
        EXPECT_GT(shown[1]->chartPainter().dataRange().top(), 2000);
        // no zero line for the level and the temperature: a short note instead, in a smaller chart
        for (ChartWidget* chart : {shown[2], shown[3]}) {
            // The series of both charts are zero throughout, so no value axis may be drawn.
            EXPECT_TRUE(chart->chartPainter().yGridLines().isEmpty()) << chart->chartPainter().yTitle().toStdString();
            EXPECT_LT(chart->height(), shown[1]->height());
        }
    }
    gui_test::selectEnglish();
}
