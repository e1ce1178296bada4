#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursors/result_item.h"
#include "foundation/cursor_list_model.h"
#include "foundation/dictionary.h"
#include "presentation/result_detail_page.h"
#include "foundation/shared_cursor.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/results_fake_service.h"
#include "widgets/chart_widget.h"

namespace {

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
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText().toStdString();
}

class ResultDetailPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        gui_test::selectEnglish();
        page.setService(&service);
        page.setModel(&model);
        page.resize(800, 700);
    }
    // Picks a result as the results page does: an empty cursor first, then title and id.
    void pick(const QString& title, std::int64_t id)
    {
        model.setCursor(shareCursor(service.getResultDetails(id)));
        page.setTitle(title);
        page.setResultId(id);
    }
    QVBoxLayout* layout(const char* name) { return page.findChild<QVBoxLayout*>(name); }
    std::vector<QLabel*> lines()
    {
        std::vector<QLabel*> labels;
        QVBoxLayout* details = layout("detailsLayout");
        for (int i = 1; i < details->count(); ++i) labels.push_back(qobject_cast<QLabel*>(details->itemAt(i)->widget()));
        return labels;
    }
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
    ASSERT_EQ(layout("detailsLayout")->count(), 4);
    EXPECT_EQ(page.findChild<QLabel*>("scoreLabel")->text(), "Score:");
}

TEST_F(ResultDetailPageTest, OneLinePerTextRowAndOneChartPerChartRow)
{
    pick("cl_swell", 42);
    EXPECT_EQ(nameLabel()->text(), "Swell (OpenCL)");
    EXPECT_TRUE(charts().empty());
    service.deliverDetails(storedGroup());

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
    const std::string listed = item.major();
    EXPECT_EQ(listed.substr(0, listed.find(' ')), "7.54119");
    EXPECT_EQ(shownText(lines()[0]), "Swell (OpenCL): 7.54119 iterations/sec");
}

// A result that did not pass: its status and the stored reason, translated, in each language.
TEST_F(ResultDetailPageTest, AResultThatDidNotPassShowsItsStatusAndReason)
{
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

TEST_F(ResultDetailPageTest, GroupWithoutResultsStillHasVersionAndRenderer)
{
    pick("cl_swell", 7);
    service.deliverDetails(tfw::ResultGroup());
    const std::vector<QLabel*> shown = lines();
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
    group.flags().push_back("%1 <a href=\"http://x\">link</a>");
    service.deliverDetails(group);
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
    QPointer<ChartWidget> old = charts().front();
    const std::weak_ptr<bsvc::ChartCursor> oldCursor = service.chartRequests.front().cursor;
    ASSERT_FALSE(oldCursor.expired());

    service.deliverDetails(storedGroup());
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(oldCursor.expired()) << "the deleted chart closed its cursor";
    EXPECT_EQ(lines().size(), 5u);
    EXPECT_EQ(charts().size(), 2u);
    EXPECT_EQ(service.chartRequests.size(), 4u);
}

TEST_F(ResultDetailPageTest, ASecondModelReplacesTheFirst)
{
    CursorListModel other;
    page.setModel(&other);
    pick("cl_swell", 42);  // on the first model, no longer the page's
    service.deliverDetails(storedGroup());
    EXPECT_EQ(layout("detailsLayout")->count(), 4) << "the form's labels stay";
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
