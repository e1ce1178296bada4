// A user's first run: the program with the real service, its embedded data host serving the
// staged data folder and PoCL's CPU device, driven by mouse clicks from the home page to a
// stored result.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "presentation/benchmark_page.h"
#include "presentation/home_page.h"
#include "foundation/item_roles.h"
#include "application/testing/home_selection.h"
#include "application/testing/staged_service_run.h"
#include "application/testing/stored_results.h"
#include "widgets/api_selector.h"
#include "widgets/group_widget.h"
#include "widgets/item_scroll_widget.h"
#include "widgets/test_widget.h"
#include "foundation/text_helpers.h"

using namespace bsvc;
using namespace home_selection;

namespace {

// What a run stores for one ticked test.
struct Stored {
    const char* testId;
    tfw::Result::Status status;
    const char* errorString;  // with a positive score when empty
};

// The tests ticked, in this order, and what the run stores for each of them; the tests whose
// rows show that they cannot run here, so that they cannot be ticked.
struct RunCase {
    const char* name;
    QStringList ticked;
    std::vector<Stored> stored;
    QStringList unavailable = {};
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class BenchmarkRun : public StagedServiceRun, public testing::WithParamInterface<RunCase> {
protected:
    void SetUp() override
    {
        StagedServiceRun::SetUp();
        qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
    }
};

// Several colours in the middle of the page: a frame was drawn there.
int coloursShown(const QImage& picture)
{
    QSet<QRgb> colours;
    const QRect middle = picture.rect().adjusted(picture.width() / 4, picture.height() / 4, -picture.width() / 4,
                                                 -picture.height() / 4);
    for (int y = middle.top(); y < middle.bottom(); y += 7)
        for (int x = middle.left(); x < middle.right(); x += 7) colours.insert(picture.pixel(x, y));
    return colours.size();
}

}  // namespace

TEST_P(BenchmarkRun, TicksTestsAloneStartsThemAndStoresTheirResults)
{
    const RunCase& c = GetParam();
    const QString first = c.ticked.front();
    bool selectedAlone = false, ranOnPage = false, backHome = false;
    int frameColours = 0;
    QString deviceRow;
    QStringList shownUnavailable;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true);  // the sync question
        // the home page after the first API restart: PoCL's device configuration, OpenCL
        steps_->add(
            [&] { return homeReady(window, first); },
            [&] {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
                const QModelIndex device = window.homePage()->listModel()->index(0, 0);
                deviceRow = device.data().toString() + (device.data(Qt::CheckStateRole).toInt() == 2 ? "*" : "");
                EXPECT_EQ(window.apiSelector()->apiModel()->selectedApi(), 16);
                for (const QString& id : c.unavailable) {
                    TestWidget* row = testRow(window, id);
                    if (row && !row->isEnabled() && translate(row->incompatibleText()) == "Test not available")
                        shownUnavailable << id;
                }
                app_test::screenshot("calcuvia-home-page", &window);
                click(child(window, "apiSelectButton"));
                click(child(window, "selectButton"));
                EXPECT_EQ(qobject_cast<QPushButton*>(child(window, "startButton"))->text(), "Start");
            });
        tickAlone(*steps_, window, c.ticked);
        steps_->add(
            [&] {
                TestWidget* row = testRow(window, c.ticked.back());
                return row && row->isOnscreenChecked();
            },
            [&] {
                QStringList expected = c.ticked;
                QStringList shown = checkedTests(window);
                expected.sort();
                shown.sort();
                selectedAlone = shown == expected;
                app_test::screenshot(QString("calcuvia-home-selection-%1").arg(c.name), &window);
                click(child(window, "startButton"));
            });
        // running on the benchmark page, the main window hidden
        steps_->add(
            [&] {
                QtUI::BenchmarkPage* page = window.benchmarkPage();
                return page && !page->isBusy() && page->testWidget() && page->testWidget()->isVisible();
            },
            [&] {
                QPointer<QtUI::BenchmarkPage> page = window.benchmarkPage();
                ranOnPage = !window.isVisible();
                // until drawn frames show on the page (or the test has ended)
                QTest::qWaitFor(
                    [&] {
                        QScreen* screen = QGuiApplication::primaryScreen();
                        if (!page || !screen) return true;
                        frameColours = coloursShown(
                            screen->grabWindow(0, page->x(), page->y(), page->width(), page->height()).toImage());
                        return frameColours > 8;
                    },
                    120000);
                if (page) app_test::screenshot(QString("calcuvia-benchmark-running-%1").arg(c.name), page);
            });
        // the session over: the window back on the results page
        steps_->add(
            [&] {
                auto* results = qobject_cast<QPushButton*>(child(window, "resultsButton"));
                return !window.benchmarkPage() && window.isVisible() && results && results->isChecked();
            },
                    [&] {
                        backHome = true;
                        answers_->add(true);  // the close question
                        window.findChild<QAction*>("quitAction")->trigger();
                    });
    }, 600000);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_TRUE(deviceRow.endsWith("*")) << deviceRow.toStdString();
    EXPECT_EQ(shownUnavailable, c.unavailable);
    EXPECT_TRUE(selectedAlone);
    EXPECT_TRUE(ranOnPage);
    EXPECT_GT(frameColours, 8) << "no frame drawn";
    EXPECT_TRUE(backHome);

    const std::vector<tfw::Result> results = storedResults(home_.filePath(QString("data/") + kDataFolder));
    EXPECT_EQ(results.size(), c.stored.size());
    for (const Stored& expected : c.stored) {
        SCOPED_TRACE(expected.testId);
        const auto result = std::find_if(results.begin(), results.end(),
                                         [&](const tfw::Result& r) { return r.testId() == expected.testId; });
        ASSERT_NE(result, results.end());
        EXPECT_EQ(result->status(), expected.status);
        EXPECT_EQ(result->errorString(), expected.errorString);
        if (expected.status == tfw::Result::OK) {
            EXPECT_GT(result->score(), 0.0);
        }
    }
}

// cl_exposure_2k is listed on OpenCL but has no plug-in here: its row says so, it is not ticked,
// and the session runs cl_swell alone.
INSTANTIATE_TEST_SUITE_P(
    FirstRun, BenchmarkRun,
    testing::Values(RunCase{"Contour", {"cl_contour_128"}, {{"cl_contour_128", tfw::Result::OK, ""}}},
                    RunCase{"NoPlugInThenSwell", {"cl_swell"}, {{"cl_swell", tfw::Result::OK, ""}}, {"cl_exposure_2k"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });
