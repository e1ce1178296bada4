#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "cursors/compare_result.h"
#include "cursors/duel_item.h"
#include "presentation/compare_page.h"
#include "foundation/cursor_list_model.h"
#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/rows.h"
#include "service_interface/testing/null_benchmark_service.h"
#include "widgets/compare_widget.h"
#include "widgets/duel_widget.h"
#include "widgets/scroll_widget.h"
#include "widgets/selectable_scroll_widget.h"
#include "widgets/test_widget.h"

using namespace bsvc;

namespace {

// Hands out empty cursors as the service does and records every request; the test delivers
// their rows later.
struct CompareService : NullBenchmarkService {
    struct CompareRequest {
        std::string title, filter;
        bool operator==(const CompareRequest& o) const { return title == o.title && filter == o.filter; }
    };
    std::vector<CompareRequest> compareRequests;
    std::vector<std::vector<std::string>> duelRequests;
    std::shared_ptr<ListCursor<CompareResult>> compareCursor;
    std::shared_ptr<ListCursor<DuelItem>> duelCursor;

    Cursor* getCompareResults(const char* title, const char* filter) override
    {
        compareRequests.push_back({title, filter});
        compareCursor = std::make_shared<ListCursor<CompareResult>>();
        return compareCursor->retainSelf();
    }
    Cursor* getDuelResults(const char* a, const char* b, const char* c, const char* d) override
    {
        duelRequests.push_back({a, b, c, d});
        duelCursor = std::make_shared<ListCursor<DuelItem>>();
        return duelCursor->retainSelf();
    }
};

void PrintTo(const CompareService::CompareRequest& r, std::ostream* os) { *os << r.title << "|" << r.filter; }

CompareResult device(const std::string& name, double score, double fps = -1)
{
    CompareResult row;
    row.title = name;
    row.api = "cl";
    row.primaryScore = score;
    row.secondaryScore = fps;
    return row;
}

// Scores n, n-1, ... 1, from "Device 1" down.
std::vector<CompareResult> devices(int n)
{
    std::vector<CompareResult> rows;
    for (int i = 1; i <= n; ++i) rows.push_back(device("Device " + std::to_string(i), 10.0 * (n - i + 1)));
    return rows;
}

DuelItem duelRow(const std::string& title, double a, double b)
{
    DuelItem row;
    row.title = title;
    row.unit = "Frames/s";
    row.scoreA = a;
    row.scoreB = b;
    return row;
}

class ComparePageTest : public testing::Test {
protected:
    ComparePageTest()
    {
        gui_test::selectEnglish();
        page.setResultModel(&results);
        page.setCompareModel(&compare);
        page.setDuelModel(&duel);
        page.setService(&service);
        page.resize(1280, 716);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    ~ComparePageTest() override { page.hide(); }

    template <typename T>
    T* child(const char* name)
    {
        return page.findChild<T*>(name);
    }
    SelectableScrollWidget* testList() { return child<SelectableScrollWidget>("testListWidget"); }
    ScrollWidget* compareList() { return child<ScrollWidget>("compareScrollWidget"); }
    ScrollWidget* duelList() { return child<ScrollWidget>("duelScrollWidget"); }
    CompareWidget* compareRow(int row) { return qobject_cast<CompareWidget*>(compareList()->widgetAt(row)); }

    // The stored best results, as the main window's model receives them.
    void showResults(std::vector<ResultItem> rows) { results.setCursor(cursorOf<ResultItem>(std::move(rows))); }
    void showTwoResults()
    {
        showResults({resultItem("cl_swell", "game_effects", 44.5), resultItem("cl_contour_128", "advanced_compute")});
    }
    void deliverCompareRows(std::vector<CompareResult> rows)
    {
        ASSERT_TRUE(service.compareCursor);
        service.compareCursor->setRows(std::move(rows));
    }
    // Scrolls the compare list to its end once the rows added last are laid out (the scroll
    // range has grown since the last call).
    void scrollToEnd()
    {
        QScrollBar* bar = compareList()->verticalScrollBar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > lastMaximum_; }));
        lastMaximum_ = bar->maximum();
        bar->setValue(bar->maximum());
    }
    // A left click in the middle of the row once it is laid out.
    void clickRow(QWidget* row)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible() && row->width() > 0; }));
        QCoreApplication::sendPostedEvents();
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
    }
    int lastMaximum_ = 0;

    CompareService service;
    CursorListModel results, compare, duel;
    QtUI::ComparePage page;
};

}  // namespace

TEST_F(ComparePageTest, BestResultsListTheTestsAndTheFirstIsAskedFor)
{
    showTwoResults();
    ASSERT_EQ(testList()->count(), 2);
    EXPECT_EQ(qobject_cast<TestWidget*>(testList()->currentItem())->index().row(), 0);
    EXPECT_EQ(service.compareRequests, (std::vector<CompareService::CompareRequest>{{"cl_swell", ""}}));
    EXPECT_EQ(page.yourDevice()->scoreText(), "44.5");
    EXPECT_EQ(page.yourDevice()->findChild<QLabel*>("metricLabel")->text(), "Frames/s");
    EXPECT_EQ(page.yourDevice()->findChild<QLabel*>("deviceNameLabel")->text(), "Your device");

    // a click on the second test asks for it; the header shows that it has no score
    clickRow(testList()->itemAt(1));
    EXPECT_EQ(service.compareRequests.back(), (CompareService::CompareRequest{"cl_contour_128", ""}));
    EXPECT_EQ(page.yourDevice()->findChild<QLabel*>("scoreLabel")->text(), "N/A");

    // new best results select the first test again
    showTwoResults();
    EXPECT_EQ(service.compareRequests.back(), (CompareService::CompareRequest{"cl_swell", ""}));
    EXPECT_EQ(service.compareRequests.size(), 3u);
}

TEST_F(ComparePageTest, NoTitleNoRequest)
{
    // nothing stored: no test, no request, also not from a search edit
    showResults({});
    QTest::keyClicks(child<QLineEdit>("searchLineEdit"), "ni");
    EXPECT_TRUE(service.compareRequests.empty());

    // the results cleared after a selection: the old title is not asked for again
    showTwoResults();
    service.compareRequests.clear();
    showResults({});
    QTest::keyClicks(child<QLineEdit>("searchLineEdit"), "m");
    EXPECT_TRUE(service.compareRequests.empty());
    EXPECT_EQ(testList()->count(), 0);
}

TEST_F(ComparePageTest, EveryFilterEditIsOneRequestAndTheFilterStays)
{
    showTwoResults();
    service.compareRequests.clear();
    QTest::keyClicks(child<QLineEdit>("searchLineEdit"), "abc");
    EXPECT_EQ(service.compareRequests, (std::vector<CompareService::CompareRequest>{
                                           {"cl_swell", "a"}, {"cl_swell", "ab"}, {"cl_swell", "abc"}}));
    // text the program sets is no edit
    child<QLineEdit>("searchLineEdit")->setText("xyz");
    EXPECT_EQ(service.compareRequests.size(), 3u);
    clickRow(testList()->itemAt(1));
    EXPECT_EQ(service.compareRequests.back(), (CompareService::CompareRequest{"cl_contour_128", "abc"}));
}

TEST_F(ComparePageTest, SixtyRowsPageInTwentyFiveAtATime)
{
    showTwoResults();
    deliverCompareRows(devices(60));
    EXPECT_EQ(compareList()->count(), 25);
    for (int expected : {50, 60, 60}) {
        scrollToEnd();
        EXPECT_EQ(compareList()->count(), expected);
    }
    EXPECT_EQ(compareRow(59)->findChild<QLabel*>("deviceNameLabel")->text(), "Device 60");

    // scrolling up to nine tenths or less adds nothing; an update starts again at 25
    deliverCompareRows(devices(61));
    EXPECT_EQ(compareList()->count(), 25);
    compareList()->verticalScrollBar()->setValue(compareList()->verticalScrollBar()->maximum() * 9 / 10);
    EXPECT_EQ(compareList()->count(), 25);
}

TEST_F(ComparePageTest, BarsShareOneScaleWithTheHeader)
{
    showTwoResults();  // own score 44.5
    deliverCompareRows(devices(10));  // 100, 90, ... 10
    ASSERT_EQ(compareList()->count(), 10);
    for (int row = 0; row < 10; ++row) {
        EXPECT_DOUBLE_EQ(compareRow(row)->ratio(), (10.0 - row) / 10) << row;
        // every compare row has the compact look: no second line
        EXPECT_TRUE(compareRow(row)->findChild<QLabel*>("manufacturerLabel")->isHidden()) << row;
        EXPECT_EQ(compareRow(row)->findChild<QLabel*>("metricLabel")->text(), "Frames/s") << row;
    }
    EXPECT_DOUBLE_EQ(page.yourDevice()->ratio(), 0.445);

    // an own score above every listed one is the scale of all
    deliverCompareRows({device("Slow", 11.125), device("Slower", 8.9, 30)});
    EXPECT_DOUBLE_EQ(page.yourDevice()->ratio(), 1.0);
    EXPECT_DOUBLE_EQ(compareRow(0)->ratio(), 0.25);
    EXPECT_DOUBLE_EQ(compareRow(1)->ratio(), 0.2);
    EXPECT_EQ(compareRow(1)->findChild<QLabel*>("fpsLabel")->text(), "(30.0 FPS)");

    // no other device: the own bar is full, nothing is divided by zero
    deliverCompareRows({});
    EXPECT_EQ(compareList()->count(), 0);
    EXPECT_DOUBLE_EQ(page.yourDevice()->ratio(), 1.0);
    clickRow(testList()->itemAt(1));  // no own score
    deliverCompareRows({device("Zero", 0)});
    EXPECT_DOUBLE_EQ(page.yourDevice()->ratio(), 0.0);
    EXPECT_DOUBLE_EQ(compareRow(0)->ratio(), 0.0);
}

TEST_F(ComparePageTest, ADeviceClickOpensItsDuelAndCloseBringsTheTestsBack)
{
    showTwoResults();
    std::vector<CompareResult> rows = devices(3);
    rows[1].api = "cu";
    deliverCompareRows(rows);
    clickRow(compareRow(1));
    ASSERT_EQ(service.duelRequests.size(), 1u);
    EXPECT_EQ(service.duelRequests[0], (std::vector<std::string>{"cu", "own", "cu", "Device 2"}));
    EXPECT_TRUE(child<QWidget>("duelPanel")->isVisible());
    EXPECT_FALSE(testList()->isVisible());

    service.duelCursor->setRows({duelRow("cl_swell", 1234, 2098), duelRow("cl_contour_128", -1, 50)});
    ASSERT_EQ(duelList()->count(), 2);
    auto* first = qobject_cast<DuelWidget*>(duelList()->widgetAt(0));
    EXPECT_EQ(first->findChild<QLabel*>("yourScoreLabel")->text(), "1234");
    EXPECT_EQ(first->findChild<QLabel*>("otherScoreLabel")->text(), "2098");
    EXPECT_EQ(first->findChild<QLabel*>("otherMetricLabel")->text(), "Frames/s");
    EXPECT_EQ(first->leadText(), "70.02%");
    EXPECT_EQ(first->indicator(), DuelWidget::Indicator::OtherLead);
    auto* second = qobject_cast<DuelWidget*>(duelList()->widgetAt(1));
    EXPECT_EQ(second->findChild<QLabel*>("yourScoreLabel")->text(), "N/A");
    // the cursor's empty cell is no result: no metric on that side
    EXPECT_TRUE(second->findChild<QLabel*>("yourMetricLabel")->isHidden());
    EXPECT_FALSE(second->findChild<QLabel*>("otherMetricLabel")->isHidden());
    EXPECT_EQ(second->indicator(), DuelWidget::Indicator::Hidden);
    // laid out at their fixed heights, as the compare rows are
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->isVisible() && second->height() > 0; }));
    EXPECT_EQ(first->height(), 118);
    EXPECT_EQ(second->height(), 118);
    EXPECT_EQ(compareRow(2)->height(), 75);

    // another device while the panel is open: its duel replaces the rows
    clickRow(compareRow(0));
    EXPECT_EQ(service.duelRequests.back(), (std::vector<std::string>{"cl", "own", "cl", "Device 1"}));
    EXPECT_EQ(duelList()->count(), 0);
    service.duelCursor->setRows({duelRow("cl_swell", 3000, 1000)});
    EXPECT_EQ(duelList()->count(), 1);
    EXPECT_TRUE(child<QWidget>("duelPanel")->isVisible());

    // the hidden button does nothing; close does
    clickRow(child<QPushButton>("duelSectionHiddenButton"));
    EXPECT_TRUE(child<QWidget>("duelPanel")->isVisible());
    clickRow(child<QPushButton>("duelSectionCloseButton"));
    EXPECT_FALSE(child<QWidget>("duelPanel")->isVisible());
    EXPECT_TRUE(testList()->isVisible());
    EXPECT_EQ(duelList()->count(), 1);  // the duel keeps its rows

    // the header is no device to duel with
    clickRow(page.yourDevice());
    EXPECT_EQ(service.duelRequests.size(), 2u);
}

TEST_F(ComparePageTest, HeaderLeavesRoomForTheScrollBarOnlyWhenOneShows)
{
    showTwoResults();
    deliverCompareRows(devices(3));
    // the layout requests that a resize posts (the list's, then the header row's) all handled
    auto headerWidthAfterResize = [&](QSize size) {
        page.resize(size);
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return page.yourDevice()->width() - compareList()->width();
    };
    EXPECT_EQ(headerWidthAfterResize({1200, 716}), 0);
    deliverCompareRows(devices(25));
    ASSERT_TRUE(QTest::qWaitFor([&] { return compareList()->contentHeight() > compareList()->height(); }));
    // adding rows alone leaves the header as it is
    EXPECT_EQ(page.yourDevice()->width(), compareList()->width());
    EXPECT_EQ(headerWidthAfterResize({1280, 716}), -26);
    deliverCompareRows(devices(1));
    EXPECT_EQ(headerWidthAfterResize({1240, 716}), 0);
}

// The unit of the scores in the reader's language: the own score, the other devices' rows and
// the duel; a language change renames the own score's unit at once.
TEST_F(ComparePageTest, ScoreUnitsShowInTheLanguage)
{
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    showTwoResults();
    deliverCompareRows(devices(2));
    EXPECT_EQ(page.yourDevice()->findChild<QLabel*>("metricLabel")->text().toStdString(), "Bilder/s");
    ASSERT_EQ(compareList()->count(), 2);
    EXPECT_EQ(compareRow(0)->findChild<QLabel*>("metricLabel")->text().toStdString(), "Bilder/s");
    clickRow(compareRow(0));
    service.duelCursor->setRows({duelRow("cl_swell", 1234, 2098)});
    ASSERT_EQ(duelList()->count(), 1);
    auto* duel = qobject_cast<DuelWidget*>(duelList()->widgetAt(0));
    EXPECT_EQ(duel->findChild<QLabel*>("yourMetricLabel")->text().toStdString(), "Bilder/s");
    EXPECT_EQ(duel->findChild<QLabel*>("otherMetricLabel")->text().toStdString(), "Bilder/s");

    QtUI::Dictionary::instance().selectLanguage("ja_JP");
    page.localize();
    EXPECT_EQ(page.yourDevice()->findChild<QLabel*>("metricLabel")->text().toStdString(), "フレーム/秒");
    gui_test::selectEnglish();
}

TEST_F(ComparePageTest, TextsComeFromTheDictionary)
{
    EXPECT_EQ(child<QLabel>("sectionTitleLabel")->text(), "Compare");
    EXPECT_EQ(child<QLineEdit>("searchLineEdit")->placeholderText(), "Search");
    EXPECT_EQ(child<QLabel>("yourDeviceLabel")->text(), "Your device");
    EXPECT_EQ(child<QLabel>("otherDeviceLabel")->text(), "Other device");
    EXPECT_FALSE(child<QWidget>("duelPanel")->isVisible());
    EXPECT_TRUE(child<QLabel>("loupeLabel")->styleSheet().isEmpty());  // the form's picture at ratio 1
}

// A page built after the best results came (the main window builds it on first use) shows
// them at once and asks for the first test's rows.
TEST(ComparePageBuiltLate, ModelsThatHoldRowsAreShownAtOnce)
{
    gui_test::selectEnglish();
    CompareService service;
    CursorListModel results, compare, duel;
    results.setCursor(cursorOf<ResultItem>(
        {resultItem("cl_swell", "game_effects", 44.5), resultItem("cl_contour_128", "advanced_compute")}));
    QtUI::ComparePage page;
    page.setService(&service);
    page.setCompareModel(&compare);
    page.setDuelModel(&duel);
    page.setResultModel(&results);
    auto* tests = page.findChild<SelectableScrollWidget*>("testListWidget");
    ASSERT_EQ(tests->count(), 2);
    EXPECT_EQ(service.compareRequests, (std::vector<CompareService::CompareRequest>{{"cl_swell", ""}}));
    EXPECT_EQ(page.yourDevice()->scoreText(), "44.5");
    // the compare rows that answer go to the list
    ASSERT_TRUE(service.compareCursor);
    service.compareCursor->setRows(devices(3));
    EXPECT_EQ(page.findChild<ScrollWidget*>("compareScrollWidget")->count(), 3);
}
