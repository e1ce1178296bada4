/*
 * Drives the results page with a fake service and real list models, and checks which requests
 * reach the service and which panels and rows show. The fixture puts the models on the page, then
 * a cursor with the best results and one session; tests refresh that cursor, choose a history row
 * or click a part of a result row. Clicks are handed on through the event loop, so the tests wait
 * for their effect before they check it. The parameterized suites cover the selection after a
 * rebuild and the room that charts get at two window sizes.
 */
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cursors/session.h"
#include "foundation/cursor_list_model.h"
#include "foundation/item_roles.h"
#include "presentation/result_detail_page.h"
#include "presentation/results_page.h"
#include "foundation/testing/message_box_answers.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/results_fake_service.h"
#include "foundation/testing/rows.h"
#include "widgets/chart_widget.h"
#include "widgets/description_widget.h"
#include "widgets/group_widget.h"
#include "widgets/item_scroll_widget.h"
#include "widgets/results_history_item_widget.h"
#include "widgets/selectable_scroll_widget.h"
#include "widgets/test_widget.h"

namespace {

constexpr std::int64_t kSession = 1714557600000;  // a start time in milliseconds
// Later than kSession by 3600000 ms, one hour, so it goes before kSession in a list with the
// newest first.
constexpr std::int64_t kNewerSession = 1714561200000;

// Keeps the order of the ids, as the page does not sort; the rows differ in nothing but the id.
// The id -1 stands for the best results.
std::vector<bsvc::Session> sessions(const std::vector<std::int64_t>& ids)
{
    std::vector<bsvc::Session> rows;
    for (std::int64_t id : ids) rows.push_back(bsvc::Session{id, "PoCL", true});
    return rows;
}

// A negative score stands for a test without a result: its row id is left unset and the rowId
// argument is ignored, as for cl_contour with -1 and 0.
bsvc::ResultItem storedResult(const std::string& name, const std::string& group, double score, std::int64_t rowId,
                              const std::string& imagesFolder = "/opt/calcuvia/images")
{
    bsvc::ResultItem item = resultItem(name, group, score);
    if (score >= 0) item.group.setRowId(rowId);
    item.imagesFolder = imagesFolder;
    return item;
}

// The results of a session: group "compute" without any result, group "ocean" with one.
std::vector<bsvc::ResultItem> sessionResults()
{
    return {storedResult("cl_contour", "compute", -1, 0), storedResult("cl_swell", "ocean", 1234.5, 77)};
}

class ResultsPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The history texts are translated while the rows are built, so the language is chosen
        // before the session model gets its rows.
        gui_test::selectEnglish();
        // All three ids give the same rows, so a difference between the lists shown comes from the
        // hiding of groups and not from the data.
        service.sessionResults[-1] = sessionResults();
        service.sessionResults[kSession] = sessionResults();
        service.sessionResults[kNewerSession] = sessionResults();
        page.setSessionModel(&sessionModel);
        page.setResultModel(&resultModel);
        page.setDetailModel(&detailModel);
        page.setService(&service);
        // The page has its models by now, so this fills the history through the model's reset, not
        // through the first call in setSessionModel.
        sessionModel.setCursor(sessionCursor);
        page.resize(1200, 700);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    template <typename T = QWidget>
    T* child(const char* name)
    {
        return page.findChild<T*>(name);
    }
    SelectableScrollWidget* history() { return child<SelectableScrollWidget>("resultsHistoryScrollWidget"); }
    ResultsHistoryItemWidget* historyRow(int row)
    {
        return qobject_cast<ResultsHistoryItemWidget*>(history()->itemAt(row));
    }
    ItemScrollWidget* results() { return child<ItemScrollWidget>("resultsScrollWidget"); }
    // The rows of the result list: "group <name>" or "test <title>".
    std::vector<std::string> resultRows()
    {
        // Widgets that are neither a group nor a test are left out, so this can be shorter than
        // the list's own count.
        std::vector<std::string> rows;
        for (int i = 0; i < results()->count(); ++i) {
            QWidget* row = results()->widgetAt(i);
            if (auto* group = qobject_cast<GroupWidget*>(row))
                rows.push_back("group " + group->index().data(GroupRole).toString().toStdString());
            else if (auto* test = qobject_cast<TestWidget*>(row))
                rows.push_back("test " + test->index().data().toString().toStdString());
        }
        return rows;
    }
    // Gives nullptr when no row has the title, which clickPart reports as a failure.
    TestWidget* resultRow(const QString& title)
    {
        for (int i = 0; i < results()->count(); ++i)
            if (auto* test = qobject_cast<TestWidget*>(results()->widgetAt(i)); test && test->index().data() == title)
                return test;
        return nullptr;
    }
    // A click as the user makes it, on a part of a row; the list hands it on queued.
    void clickPart(QWidget* row, const char* part)
    {
        // A failed ASSERT leaves only this helper and the calling test goes on; the callers
        // therefore assert the effect of the click themselves.
        ASSERT_NE(row, nullptr);
        auto* target = row->findChild<QWidget*>(part);
        ASSERT_NE(target, nullptr) << part;
        // rows added to a shown list show, laid out, at the next pass of the event loop
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->isVisible(); }, 5000)) << part;
        // The event goes to the row and not to the part, so the centre of the part is mapped into
        // the row's coordinates.
        QTest::mouseClick(row, Qt::LeftButton, {}, target->mapTo(row, target->rect().center()));
    }
    void selectSession(int row)
    {
        // The page hears of this as it does of a user's choice and requests the results. The check
        // below also compares against the row asked for, since a selection that did not take would
        // leave another current item.
        history()->setCurrentRow(row);
        ASSERT_EQ(history()->currentItem(), history()->itemAt(row));
    }
    // True only when all the parents show too, so a widget inside a hidden panel counts as not
    // visible.
    bool visible(const char* name) { return child(name)->isVisible(); }

    ResultsFakeService service;
    // The model shares this cursor, so a test that calls setRows on it changes what the page's
    // history is built from.
    std::shared_ptr<bsvc::ListCursor<bsvc::Session>> sessionCursor = cursorOf(sessions({-1, kSession}));
    CursorListModel sessionModel, resultModel, detailModel;
    // Declared last and so destroyed first, while the service and the models it points to still
    // exist.
    QtUI::ResultsPage page;
};

struct ResetCase {
    const char* name;
    std::vector<std::int64_t> sessions;
    bool pending;
    // Both the history row and the position in sessions, as the history has one row for each id in
    // the same order.
    int selected;  // -1: none
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class ResultsPageReset : public ResultsPageTest, public testing::WithParamInterface<ResetCase> {};

// A chart as a run stores it: the y title, the x title and one series per name, over 50 samples.
tfw::Chart storedChart(const std::string& id, const std::string& yTitle, const std::string& xTitle,
                       const std::vector<std::string>& names)
{
    tfw::Chart chart;
    chart.setChartId(id);
    chart.setSampleAxis(yTitle);
    chart.domain().setName(xTitle);
    // The samples lie at 0, 100 and so on up to 4900.
    for (int i = 0; i < 50; ++i) chart.domain().values().push_back(i * 100.0);
    for (const std::string& name : names) {
        chart.values().emplace_back();
        chart.values().back().setName(name);
        // A sawtooth of four-digit values: sample 24 gives 1000 + 888 = 1888, and sample 25 wraps
        // to 1000 + 25 = 1025.
        for (int i = 0; i < 50; ++i) chart.values().back().values().push_back(1000.0 + (i * 37) % 900);
    }
    return chart;
}

// The four charts of a run on this machine: iteration times, and the sampler's frequency chart
// (one series per processor, 15 here, and the GPU), battery level and temperature.
std::vector<tfw::Chart> runCharts()
{
    std::vector<std::string> clocks;
    for (int i = 0; i < 15; ++i) clocks.push_back("CPU" + std::to_string(i));
    // Makes 16 series, by far the longest legend of the four charts; the others have one row each.
    clocks.push_back("GPU");
    // In the last title the degree sign and the C are separate literals, because a hex escape
    // takes in every hex digit that follows and C is one.
    return {storedChart("compute time (msecs)", "milliseconds", "iteration", {"delta time"}),
            storedChart("frequency", "Freq. (MHz)", "Time (ms)", clocks),
            storedChart("level", "Level (%)", "Time (ms)", {"Level"}),
            storedChart("temperature", "Temp. (\xC2\xB0" "C)", "Time (ms)", {"Temperature"})};
}

struct WindowCase {
    const char* name;
    QSize window;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// The main window's menu bar under the pages.
constexpr int kMenuHeight = 80;

class ResultsPageCharts : public ResultsPageTest, public testing::WithParamInterface<WindowCase> {};

}  // namespace

TEST_F(ResultsPageTest, HistoryListsBestResultsThenTheSessionsAsGiven)
{
    ASSERT_EQ(history()->count(), 2);
    EXPECT_EQ(historyRow(0)->majorText(), "Best results");
    // The expected title comes from a session with the same id and an empty second field, so the
    // test spells out no title and shows that this field has no part in it.
    const bsvc::Session session{kSession, "", true};
    EXPECT_EQ(historyRow(1)->majorText().toStdString(), session.title());
    EXPECT_TRUE(historyRow(1)->minorText().isEmpty());
    EXPECT_EQ(historyRow(1)->index.data(IdRole).toLongLong(), kSession);
    EXPECT_EQ(historyRow(0)->findChild<QLabel*>("majorLabel")->styleSheet(),
              "QLabel#majorLabel { font-weight: bold; } ");
    // The fixture never calls setResetPending, so the rebuild selects nothing and no request goes
    // out.
    EXPECT_EQ(history()->currentItem(), nullptr) << "no session chosen by itself";
    EXPECT_TRUE(service.sessionRequests.empty());
    EXPECT_EQ(child<QLabel>("sectionTitleLabel")->text(), "Results");
    EXPECT_FALSE(visible("subresultsPanel"));
    EXPECT_FALSE(visible("descriptionPanel"));
    EXPECT_FALSE(visible("diagramPanel"));
}

// The main window builds the page when its tab is first opened; by then the best results may
// have reached the result model: the list shows them at once, not after a click.
TEST(ResultsPageOnFirstUse, ShowsTheResultsTheModelHoldsAlready)
{
    // The fixture fills the session model only after the page has it; here both models have their
    // cursors before the page exists, so the page must pick up the rows in its setters.
    gui_test::selectEnglish();
    CursorListModel sessionModel, resultModel, detailModel;
    sessionModel.setCursor(cursorOf(sessions({-1, kSession})));
    resultModel.setCursor(cursorOf(sessionResults()));
    ResultsFakeService service;
    QtUI::ResultsPage page;
    page.setSessionModel(&sessionModel);
    page.setResultModel(&resultModel);
    page.setDetailModel(&detailModel);
    page.setService(&service);
    page.resize(1200, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* list = page.findChild<ItemScrollWidget*>("resultsScrollWidget");
    // No session was chosen, so empty groups are not hidden: compute and cl_contour count along
    // with ocean and cl_swell.
    EXPECT_EQ(list->count(), 4) << "two groups with a test each";
    EXPECT_TRUE(service.sessionRequests.empty());
    app_test::screenshot("results-first-open", &page);
}

TEST_P(ResultsPageReset, SelectsTheNewestSessionOnlyWhenAsked)
{
    const ResetCase& c = GetParam();
    // Set after the fixture's own rebuild, which would have used the request up.
    if (c.pending) page.setResetPending();
    // The cases have 1, 3 or 0 rows, none the fixture's 2: a refresh with the same count keeps the
    // history rows and would not test the selection.
    sessionCursor->setRows(sessions(c.sessions));
    ASSERT_EQ(history()->count(), static_cast<int>(c.sessions.size()));
    if (c.selected < 0) {
        EXPECT_EQ(history()->currentItem(), nullptr);
        EXPECT_TRUE(service.sessionRequests.empty());
    } else {
        EXPECT_EQ(history()->currentItem(), history()->itemAt(c.selected));
        // Exactly one request, for the id at the selected row; in the case after a run that is
        // kNewerSession at row 1.
        EXPECT_EQ(service.sessionRequests, (std::vector<std::int64_t>{c.sessions[c.selected]}));
    }
    // the request was used up: the next rebuild selects nothing
    const std::size_t requests = service.sessionRequests.size();
    // Four rows differ from the count in every case, so the history is rebuilt once more, this
    // time with nothing pending.
    sessionCursor->setRows(sessions({-1, kNewerSession, kSession, 5}));
    EXPECT_EQ(history()->currentItem(), nullptr);
    EXPECT_EQ(service.sessionRequests.size(), requests);
}

// OnlyBestResults and NoSessions lie on the near side of the page's limit of more than one row: a
// pending request finds no session to select and is still used up.
INSTANTIATE_TEST_SUITE_P(
    Sessions, ResultsPageReset,
    testing::Values(ResetCase{"OnlyBestResults", {-1}, true, -1},
                    ResetCase{"NewSessionAfterARun", {-1, kNewerSession, kSession}, true, 1},
                    ResetCase{"NotAsked", {-1, kNewerSession, kSession}, false, -1},
                    ResetCase{"NoSessions", {}, true, -1}),
    [](const testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

TEST_F(ResultsPageTest, SameCountRefreshKeepsTheHistoryRows)
{
    // A QPointer turns null when its widget is deleted, so it tells whether this very row survived
    // the refresh.
    QPointer<ResultsHistoryItemWidget> row = historyRow(1);
    sessionCursor->setRows(sessions({-1, kNewerSession}));
    EXPECT_FALSE(row.isNull());
    EXPECT_EQ(history()->count(), 2);
}

TEST_F(ResultsPageTest, ASessionHidesGroupsWithoutResultsTheBestResultsShowEvery)
{
    selectSession(1);
    EXPECT_EQ(service.sessionRequests, (std::vector<std::int64_t>{kSession}));
    // The only test in compute has the score -1, so the whole group goes; ocean stays for its
    // 1234.5.
    EXPECT_EQ(resultRows(), (std::vector<std::string>{"group ocean", "test cl_swell"}));

    // A real mouse click this time, where selectSession sets the row from code. The id -1 turns
    // the hiding off, so compute comes back.
    QTest::mouseClick(historyRow(0), Qt::LeftButton, {}, QPoint(100, 22));
    EXPECT_EQ(service.sessionRequests, (std::vector<std::int64_t>{kSession, -1}));
    EXPECT_EQ(resultRows(),
              (std::vector<std::string>{"group compute", "test cl_contour", "group ocean", "test cl_swell"}));
}

TEST_F(ResultsPageTest, AResultClickShowsItsDetailsWithOneChartPerChart)
{
    selectSession(1);
    clickPart(resultRow("cl_swell"), "onscreenResultWidget");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("diagramPanel"); }, 5000));
    EXPECT_FALSE(visible("resultsPanel"));
    // 77 is the row id given in sessionResults: the click went from the grouped row to its source
    // row and on to the service.
    EXPECT_EQ(service.detailRequests, (std::vector<std::int64_t>{77}));
    auto* detail = child<ResultDetailPage>("diagramPanel");
    EXPECT_EQ(detail->resultId(), 77);
    EXPECT_EQ(detail->findChild<QLabel*>("resultNameLabel")->text(), "Swell (OpenCL)");

    tfw::ResultGroup group;
    tfw::Result result;
    result.setResultId("cl_swell");
    result.setScore(1234.5);
    result.setUnit("MB/s");
    group.addResult(result);
    group.charts().emplace_back();
    // The details arrive after the page is already open, and only then does it ask for the chart,
    // with the id set by the click.
    service.deliverDetails(group);
    ASSERT_EQ(service.chartRequests.size(), 1u);
    EXPECT_EQ(service.chartRequests[0].resultId, 77);
    EXPECT_EQ(service.chartRequests[0].detailRow, 3);
    EXPECT_EQ(detail->findChildren<ChartWidget*>().size(), 1);

    // The button is clicked directly and its signal leads to resetPanels at once, so no wait is
    // needed before the checks.
    QTest::mouseClick(detail->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(visible("diagramPanel"));
    EXPECT_TRUE(visible("resultsPanel"));
    EXPECT_TRUE(visible("resultsHistoryScrollWidget"));
}

TEST_F(ResultsPageTest, DescriptionTwiceReturnsToTheHistoryAnotherOneReplacesIt)
{
    // Added before the session is chosen, since the rows are handed over on request. The folder
    // has .png in its name, to catch a path built by replacing the first .png or every one.
    service.sessionResults[kSession].push_back(storedResult("cl_flow", "ocean", 3, 78, "/opt/x.png/images"));
    selectSession(1);
    auto* description = child<DescriptionWidget>("descriptionPanel");
    // Read anew on each call, because the same panel is filled again for the next description.
    auto picture = [&] { return description->findChild<QLabel*>("testPictureLabel")->styleSheet(); };

    // This descriptionPanel is a part of the result row, found below the row; the page's own panel
    // has the same name.
    clickPart(resultRow("cl_swell"), "descriptionPanel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("descriptionPanel"); }, 5000));
    EXPECT_FALSE(visible("resultsHistoryScrollWidget"));
    EXPECT_TRUE(visible("resultsScrollWidget"));
    EXPECT_EQ(description->title(), "cl_swell");
    EXPECT_EQ(description->description(), "cl_swell_desc");
    EXPECT_TRUE(picture().contains("/opt/calcuvia/images/cl_swell_full.png")) << picture().toStdString();

    clickPart(resultRow("cl_flow"), "descriptionPanel");
    // The panel is visible already from the first description, so only the new title tells that
    // the second click has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return description->title() == "cl_flow"; }, 5000));
    EXPECT_TRUE(visible("descriptionPanel"));
    // only the file name's ending changes
    EXPECT_TRUE(picture().contains("/opt/x.png/images/cl_flow_full.png")) << picture().toStdString();

    clickPart(resultRow("cl_flow"), "descriptionPanel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("resultsHistoryScrollWidget"); }, 5000));
    EXPECT_FALSE(visible("descriptionPanel"));
    // forgotten: the same button opens it again
    clickPart(resultRow("cl_flow"), "descriptionPanel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("descriptionPanel"); }, 5000));
}

TEST_F(ResultsPageTest, ShowingThePageAgainReturnsToTheHistory)
{
    selectSession(1);
    clickPart(resultRow("cl_swell"), "onscreenResultWidget");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("diagramPanel"); }, 5000));
    // Hiding changes no panel; the show event that follows is what brings the lists back and
    // closes the detail page.
    page.hide();
    page.show();
    EXPECT_FALSE(visible("diagramPanel"));
    EXPECT_TRUE(visible("resultsHistoryScrollWidget"));
    EXPECT_TRUE(visible("resultsScrollWidget"));
}

// Each chart keeps a readable plot, both axis titles whole and every legend row, at the
// window's default size and at its smallest; the page scrolls instead.
TEST_P(ResultsPageCharts, EveryChartHasRoomForItsPlotTitlesAndLegend)
{
    // the page fills the space above the window's menu bar, whatever its content would like
    const QSize area = GetParam().window - QSize(0, kMenuHeight);
    QWidget window;
    // A fixed size keeps the content from stretching the window: 768 - 80 leaves 688 pixels of
    // height, and 600 - 80 leaves 520.
    window.setFixedSize(area);
    page.setParent(&window);
    page.setGeometry(QRect(QPoint(), area));
    window.show();
    // Changing the parent hides a widget, so the page has to be shown again by itself; showing the
    // window is not enough.
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    selectSession(1);
    clickPart(resultRow("cl_swell"), "onscreenResultWidget");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("diagramPanel"); }, 5000));
    auto* detail = child<ResultDetailPage>("diagramPanel");

    tfw::ResultGroup group;
    tfw::Result result;
    result.setResultId("cl_swell");
    result.setScore(7.54);
    result.setUnit("Iterations/s");
    group.addResult(result);
    group.charts() = runCharts();
    service.deliverDetails(group);
    ASSERT_EQ(service.chartRequests.size(), group.charts().size());
    // The fake holds the cursors weakly, so lock works only while the page's side keeps them
    // alive. The count checked before makes the shared index valid.
    for (std::size_t i = 0; i < group.charts().size(); ++i)
        service.chartRequests[i].cursor.lock()->setChart(group.charts()[i]);

    const QList<ChartWidget*> charts = detail->findChildren<ChartWidget*>();
    ASSERT_EQ(charts.size(), 4);
    // laid out in a later pass of the event loop: one below the other, each as tall as it asks
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < charts.size(); ++i) {
                if (charts[i]->height() < charts[i]->minimumSizeHint().height()) return false;
                if (i > 0 && charts[i]->y() < charts[i - 1]->geometry().bottom()) return false;
            }
            return true;
        },
        5000));
    for (ChartWidget* chart : charts) {
        // Renders the chart even where it is scrolled out of sight, so that the painter has worked
        // at the final size before its plot rectangle is read.
        chart->grab();
        const ChartPainter& painter = chart->chartPainter();
        const QRect plot = painter.plotRect();
        const QFontMetrics metrics(chart->font());
        const std::string name = painter.yTitle().toStdString();
        EXPECT_GE(plot.height(), ChartPainter::kMinPlotHeight) << name;
        // the y title runs along the plot's height, the x title along its width
        EXPECT_LE(metrics.horizontalAdvance(painter.yTitle()), plot.height()) << name;
        EXPECT_LE(metrics.horizontalAdvance(painter.xTitle()), plot.width()) << name;
        const int rows = painter.series().size();
        // The rows start one margin below the plot's top, so the frequency chart needs room for 16
        // row heights, the others for one.
        const int lastRowBottom = plot.top() + ChartPainter::kMargin + ChartPainter::kTextRowHeight * rows - 2;
        EXPECT_LE(lastRowBottom, plot.bottom()) << name << ": " << rows << " legend rows";
        // nothing of the chart lies beyond the page's right edge
        EXPECT_LE(chart->mapTo(detail, QPoint(chart->width(), 0)).x(), detail->width()) << name;
    }
    // The charts did not make the page grow; what does not fit is left to scrolling.
    EXPECT_EQ(page.size(), area);
    // The page is a member of the fixture, and the window would delete it as its child on leaving
    // the scope.
    page.setParent(nullptr);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ResultsPageCharts,
                         testing::Values(WindowCase{"Default", QSize(1280, 768)},
                                         WindowCase{"Smallest", QSize(1000, 600)}),
                         [](const testing::TestParamInfo<WindowCase>& info) { return info.param.name; });
