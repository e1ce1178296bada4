// A user's first run: the program with the real service, its embedded data host serving the
// staged data folder and PoCL's CPU device, driven by mouse clicks from the home page to a
// stored result.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QSet>

#include <memory>

#include "database/community_data_gateway.h"
#include "presentation/benchmark_page.h"
#include "presentation/home_page.h"
#include "presentation/item_roles.h"
#include "program_run.h"
#include "service/benchmark_service_factory.h"
#include "widgets/api_selector.h"
#include "widgets/group_widget.h"
#include "widgets/item_scroll_widget.h"
#include "widgets/test_widget.h"

using namespace bsvc;

namespace {

class BenchmarkRun : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        qunsetenv("CALCUVIA_SERVER");
        qunsetenv("CALCUVIA_DATAHOST_ROOT");
        qputenv("CALCUVIA_ALLOW_CPU_DEVICES", "1");
        qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
    }
    ServiceFactory factory()
    {
        return [](BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo) {
            return createBenchmarkService(callback, runtimeInfo);
        };
    }
};

QWidget* child(QWidget& window, const char* name) { return window.findChild<QWidget*>(name); }

// Clicks the middle of a widget with the left button, as the user does.
void click(QWidget* widget, QPoint at = QPoint())
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
}

// The rows of the selection list, rebuilt at every refresh of the test cursor.
ItemScrollWidget* selectionList(QtUI::MainWindow& window)
{
    return window.findChild<ItemScrollWidget*>("testSelectScrollWidget");
}

GroupWidget* firstTickedGroup(QtUI::MainWindow& window)
{
    ItemScrollWidget* list = selectionList(window);
    for (int row = 0; row < list->count(); ++row) {
        auto* group = qobject_cast<GroupWidget*>(list->widgetAt(row));
        if (group && group->index().data(Qt::CheckStateRole).toInt() != 0) return group;
    }
    return nullptr;
}

int tickedGroups(QtUI::MainWindow& window)
{
    int n = 0;
    ItemScrollWidget* list = selectionList(window);
    for (int row = 0; row < list->count(); ++row) {
        auto* group = qobject_cast<GroupWidget*>(list->widgetAt(row));
        n += group && group->index().data(Qt::CheckStateRole).toInt() != 0;
    }
    return n;
}

QStringList checkedTests(QtUI::MainWindow& window)
{
    QStringList ids;
    ItemScrollWidget* list = selectionList(window);
    for (int row = 0; row < list->count(); ++row)
        if (auto* test = qobject_cast<TestWidget*>(list->widgetAt(row)); test && test->isOnscreenChecked())
            ids << test->index().data().toString();
    return ids;
}

TestWidget* testRow(QtUI::MainWindow& window, const QString& testId)
{
    ItemScrollWidget* list = selectionList(window);
    for (int row = 0; row < list->count(); ++row) {
        auto* test = qobject_cast<TestWidget*>(list->widgetAt(row));
        if (test && test->index().data().toString() == testId) return test;
    }
    return nullptr;
}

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

TEST_F(BenchmarkRun, SelectsSwellStartsItAndStoresItsScore)
{
    bool selectedAlone = false, ranOnPage = false, backHome = false;
    int frameColours = 0;
    QString deviceRow;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true);  // the sync question
        // the home page after the first API restart: PoCL's device configuration, OpenCL
        steps_->add(
            [&] {
                return window.isVisible() && window.apiSelector() && window.apiSelector()->restartCount() == 1 &&
                       testRow(window, "cl_swell");
            },
            [&] {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
                const QModelIndex device = window.homePage()->listModel()->index(0, 0);
                deviceRow = device.data().toString() + (device.data(Qt::CheckStateRole).toInt() == 2 ? "*" : "");
                EXPECT_EQ(window.apiSelector()->apiModel()->selectedApi(), 16);
                app_test::screenshot("calcuvia-home-page", &window);
                click(child(window, "apiSelectButton"));
                click(child(window, "selectButton"));
                EXPECT_EQ(qobject_cast<QPushButton*>(child(window, "startButton"))->text(), "Start");
            });
        // untick every group, one click at a time once the service has answered the last one
        auto ticked = std::make_shared<int>(1 << 30);
        for (int i = 0; i < 8; ++i)
            steps_->add([&window, ticked] { return tickedGroups(window) == 0 || tickedGroups(window) < *ticked; },
                        [&window, ticked] {
                            *ticked = tickedGroups(window);
                            if (GroupWidget* group = firstTickedGroup(window)) click(group);
                        });
        steps_->add([&] { return !firstTickedGroup(window) && testRow(window, "cl_swell"); },
                    [&] {
                        TestWidget* row = testRow(window, "cl_swell");
                        QWidget* check = row->findChild<QWidget*>("onscreenCheckWidget");
                        click(row, check->mapTo(row, check->rect().center()));
                    });
        steps_->add(
            [&] {
                TestWidget* row = testRow(window, "cl_swell");
                return row && row->isOnscreenChecked();
            },
            [&] {
                selectedAlone = checkedTests(window) == QStringList{"cl_swell"};
                app_test::screenshot("calcuvia-home-selection", &window);
                click(child(window, "startButton"));
            });
        // running on the benchmark page, the main window hidden
        steps_->add(
            [&] {
                QtUI::BenchmarkPage* page = window.benchmarkPage();
                return page && !page->isBusy() && page->testWidget() && page->testWidget()->isVisible();
            },
            [&] {
                QtUI::BenchmarkPage* page = window.benchmarkPage();
                ranOnPage = !window.isVisible();
                QTest::qWait(1500);
                if (QScreen* screen = QGuiApplication::primaryScreen()) {
                    const QImage picture = screen->grabWindow(0, page->x(), page->y(), page->width(), page->height()).toImage();
                    frameColours = coloursShown(picture);
                }
                app_test::screenshot("calcuvia-benchmark-running", page);
            });
        steps_->add([&] { return !window.benchmarkPage() && window.isVisible(); },
                    [&] {
                        backHome = true;
                        answers_->add(true);  // the close question
                        window.findChild<QAction*>("quitAction")->trigger();
                    });
    }, 600000);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_TRUE(deviceRow.endsWith("*")) << deviceRow.toStdString();
    EXPECT_TRUE(selectedAlone);
    EXPECT_TRUE(ranOnPage);
    EXPECT_GT(frameColours, 8) << "no frame drawn";
    EXPECT_TRUE(backHome);

    CommunityDataGateway results;  // the encrypted database, with the default key
    results.open(home_.filePath(QString("data/") + kDataFolder).toStdString());
    bool found = false;
    for (const tfw::ResultGroup& group : results.getBestResults())
        for (const tfw::Result& result : group.results())
            if (result.testId() == "cl_swell") {
                found = true;
                EXPECT_EQ(result.status(), tfw::Result::OK);
                EXPECT_GT(result.score(), 0.0);
            }
    EXPECT_TRUE(found);
}
