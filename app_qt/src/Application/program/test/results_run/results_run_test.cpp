// After a run of cl_swell with the real service, its plug-in and PoCL's CPU device, the results
// page lists the new session with the score, and the detail page shows the score line and the
// stored charts drawn from the encrypted database. Needs an X server.

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <memory>
#include <vector>

#include "foundation/testing/message_box_answers.h"
#include "application/testing/result_rows.h"
#include "application/main_window.h"
#include "presentation/home_page.h"
#include "foundation/item_roles.h"
#include "presentation/result_detail_page.h"
#include "presentation/results_page.h"
#include "application/testing/staged_service_run.h"
#include "service_interface/benchmark_service.h"
#include "widgets/api_selector.h"
#include "widgets/chart_widget.h"
#include "widgets/item_scroll_widget.h"
#include "widgets/results_history_item_widget.h"
#include "widgets/selectable_scroll_widget.h"
#include "widgets/test_widget.h"

namespace {

constexpr const char* kTest = "cl_swell";


template <typename T = QWidget>
T* child(QWidget& window, const char* name)
{
    return window.findChild<T*>(name);
}

// The home page's list rows: device configurations, group headers, tests.
enum class Row { Device, Group, Test };
Row kind(const QModelIndex& index)
{
    if (index.data(DeviceRowRole).toBool()) return Row::Device;
    return index.data(GroupRowRole).toBool() ? Row::Group : Row::Test;
}

std::vector<QModelIndex> rows(QAbstractItemModel& model, Row wanted)
{
    std::vector<QModelIndex> found;
    for (int row = 0; row < model.rowCount(); ++row)
        if (kind(model.index(row, 0)) == wanted) found.push_back(model.index(row, 0));
    return found;
}

QStringList checkedTests(QAbstractItemModel& model)
{
    QStringList ids;
    for (const QModelIndex& test : rows(model, Row::Test))
        if (test.data(Qt::CheckStateRole).toInt() == Qt::Checked) ids << test.data().toString();
    return ids;
}

using result_rows::resultRow;
using result_rows::resultShown;

std::vector<ChartWidget*> charts(QtUI::MainWindow& window)
{
    std::vector<ChartWidget*> found;
    if (auto* detail = child<ResultDetailPage>(window, "diagramPanel"))
        for (ChartWidget* chart : detail->findChildren<ChartWidget*>()) found.push_back(chart);
    return found;
}

bool chartsFilled(QtUI::MainWindow& window)
{
    const std::vector<ChartWidget*> shown = charts(window);
    if (shown.empty()) return false;
    for (ChartWidget* chart : shown)
        if (chart->chartPainter().series().isEmpty() || chart->chartPainter().series().front().points.isEmpty())
            return false;
    return true;
}

// The text lines of the detail page as they read.
QStringList detailLines(QtUI::MainWindow& window)
{
    QStringList lines;
    auto* detail = child<ResultDetailPage>(window, "diagramPanel");
    for (QLabel* label : detail->findChildren<QLabel*>()) {
        if (label->textFormat() != Qt::RichText) continue;
        QTextDocument document;
        document.setHtml(label->text());
        lines << document.toPlainText();
    }
    return lines;
}

void click(QWidget* row, const char* part)
{
    ASSERT_NE(row, nullptr);
    auto* target = row->findChild<QWidget*>(part);
    ASSERT_NE(target, nullptr) << part;
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, target->mapTo(row, target->rect().center()));
}

class ResultsAfterARun : public StagedServiceRun {
protected:
    void SetUp() override
    {
        StagedServiceRun::SetUp();
        qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
    }

    // The steps from the home page after the first API restart to the start of one test
    // alone: every group unticked, then the test ticked (the page's picture taken), then the run.
    void tickAloneAndRun(QtUI::MainWindow& window, const QString& testId)
    {
        QAbstractItemModel& list = *window.homePage()->listModel();
        steps_->add(
            [&window, &list] {
                return window.isVisible() && window.apiSelector() && window.apiSelector()->restartCount() == 1 &&
                       !rows(list, Row::Test).empty();
            },
            [&list] {
                for (const QModelIndex& group : rows(list, Row::Group))
                    list.setData(group, Qt::Unchecked, Qt::CheckStateRole);
            });
        // the service has unticked them: tick the test alone
        steps_->add([&list] { return checkedTests(list).isEmpty(); },
                    [&list, testId] {
                        for (const QModelIndex& test : rows(list, Row::Test))
                            if (test.data().toString() == testId) list.setData(test, Qt::Checked, Qt::CheckStateRole);
                    });
        steps_->add([&list, testId] { return checkedTests(list) == QStringList{testId}; },
                    [this, &window, testId] {
                        app_test::screenshot("home-page-" + testId, &window);
                        service_->runSelectedTests();
                    });
    }
};

}  // namespace

TEST_F(ResultsAfterARun, ResultsPageListsTheSessionAndTheDetailPageItsScoreAndCharts)
{
    QString sessionTitle, scoreText;
    QStringList lines;
    int chartCount = 0;
    bool newestSelected = false;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true);  // the sync question
        tickAloneAndRun(window, kTest);
        // the run over: the results page with the new session chosen and the test's score
        steps_->add(
            [&] {
                return resultShown(window, kTest);
            },
            [&] {
                auto* history = child<SelectableScrollWidget>(window, "resultsHistoryScrollWidget");
                auto* current = qobject_cast<ResultsHistoryItemWidget*>(history->currentItem());
                newestSelected = history->count() == 2 && current == history->itemAt(1);
                if (current) sessionTitle = current->majorText();
                scoreText = resultRow(window, kTest)->onscreenMajorText();
                app_test::screenshot("results-page", &window);
                click(resultRow(window, kTest), "onscreenResultWidget");
            });
        // the detail page: the score line, and every stored chart drawn from its cursor
        steps_->add([&] { return child(window, "diagramPanel")->isVisible() && chartsFilled(window); },
                    [&] {
                        lines = detailLines(window);
                        chartCount = static_cast<int>(charts(window).size());
                    });
        // once the charts are laid out for their series and have repainted with them
        steps_->add(
            [&] {
                for (ChartWidget* chart : charts(window))
                    if (chart->height() < chart->minimumSizeHint().height()) return false;
                return true;
            },
            [&] {
                app_test::screenshot("result-detail-page", &window);
                // the rest of the page, scrolled to its end
                if (auto* area = window.findChild<QScrollArea*>("detailsScrollArea")) {
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                    window.repaint();
                    app_test::screenshot("result-detail-page-end", &window);
                }
                answers_->add(true);  // the close question
                window.findChild<QAction*>("quitAction")->trigger();
            });
    }, 300000);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_TRUE(newestSelected);
    EXPECT_TRUE(QDateTime::fromString(sessionTitle, "yyyy-MM-dd HH:mm:ss").isValid()) << sessionTitle.toStdString();
    EXPECT_FALSE(scoreText.isEmpty());

    // the result's line first: its translated name, a positive score and the unit
    ASSERT_GE(lines.size(), 3) << lines.join(" | ").toStdString();
    const QStringList score = lines.front().split(' ');
    EXPECT_TRUE(lines.front().startsWith("Swell (OpenCL): ")) << lines.front().toStdString();
    bool isNumber = false;
    EXPECT_GT(score.value(2).toDouble(&isNumber), 0) << lines.front().toStdString();
    EXPECT_TRUE(isNumber) << lines.front().toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^Benchmark version: \\S+")).size() == 1) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^Renderer: ")).size() == 1) << lines.join(" | ").toStdString();
    // the frame times of the test and the run-time sampler's frequency, temperature and level
    EXPECT_EQ(chartCount, 4);
}

// The scattering test from the home page: it runs on the OpenCL device for its compute time and
// its result row shows a score on the results page.
TEST_F(ResultsAfterARun, TheScatteringTestRunsFromTheHomePage)
{
    const QString test = "cl_dermis_1cam";
    QString scoreText;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true);  // the sync question
        tickAloneAndRun(window, test);
        steps_->add(
            [&] {
                return resultShown(window, test);
            },
            [&] {
                scoreText = resultRow(window, test)->onscreenMajorText();
                app_test::screenshot("results-page-" + test, &window);
                answers_->add(true);  // the close question
                window.findChild<QAction*>("quitAction")->trigger();
            });
    }, 300000);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    bool isNumber = false;
    EXPECT_GT(scoreText.split(' ').value(0).toDouble(&isNumber), 0.0) << scoreText.toStdString();
    EXPECT_TRUE(isNumber) << scoreText.toStdString();
}
