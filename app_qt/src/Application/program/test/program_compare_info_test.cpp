// After a run of cl_contour_128 with the real service on PoCL's CPU device: the compare page
// sets the stored score beside the synced top results (paged, filtered, in a duel), and the
// info page shows this machine's system information and one item's details.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "application/testing/home_selection.h"
#include "application/testing/page_rows.h"
#include "application/testing/staged_service_run.h"
#include "application/testing/stored_results.h"
#include "lx/format.h"
#include "presentation/compare_page.h"
#include "foundation/dictionary.h"
#include "presentation/info_page.h"
#include "widgets/api_selector.h"
#include "widgets/compare_widget.h"
#include "widgets/duel_widget.h"
#include "widgets/info_detail_widget.h"
#include "widgets/info_widget.h"
#include "widgets/scroll_widget.h"

using namespace home_selection;
using namespace page_rows;

namespace {

const char* const kTest = "cl_contour_128";

ScrollWidget* list(QWidget* page, const char* name) { return page->findChild<ScrollWidget*>(name); }

QString rowName(QWidget* row) { return row->findChild<QLabel*>("deviceNameLabel")->text(); }

// The label must exist under the widget, because the search result is used without a null check.
QString labelText(QWidget* widget, const char* name) { return widget->findChild<QLabel*>(name)->text(); }

// The system's name as /etc/os-release gives it.
QString osName()
{
    QFile file("/etc/os-release");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    // The prefix PRETTY_NAME= is 12 characters long, so mid(12) keeps the value and remove drops
    // its quotes: PRETTY_NAME="Some Linux 1" gives Some Linux 1. A file without that line gives an
    // empty name.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (line.startsWith("PRETTY_NAME=")) return line.mid(12).remove('"');
    return QString();
}

class CompareAndInfo : public StagedServiceRun {
protected:
    void SetUp() override
    {
        StagedServiceRun::SetUp();
        // Set here so that it is in the environment before the test body calls run().
        qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
    }
};

// The window as the screen shows it once everything pending is painted.
void screenshot(const char* name, QtUI::MainWindow& window)
{
    // repaint() paints at once instead of waiting for the event loop, so the picture holds what
    // the current step has just changed.
    window.repaint();
    app_test::screenshot(name, &window);
}

}  // namespace

// The function given to run() queues steps, each a condition that is polled and an action that
// follows once it holds. Actions drive the window and copy what they read into seen; most
// expectations come after run() has returned and use those copies, not the widgets.
TEST_F(CompareAndInfo, TheStoredScoreStandsAmongTheSyncedTopResultsAndTheMachineIsDescribed)
{
    // The -1 values mark what no step has recorded, so a step that never ran cannot pass for a
    // real count or score of 0.
    struct Seen {
        QString header, headerUnit, firstDevice;
        double headerRatio = -1, ownScore = -1;
        int firstPage = 0, pages[2] = {0, 0}, rowsAboveOwn = -1, filtered = -1;
        bool filteredNames = false, duelOpen = false;
        QString duelOwn, duelOther, duelLead;
        std::map<QString, QString> info;
        int details = 0;
        QString detailTitle, detailValues;
    } seen;
    auto comparePage = [](QtUI::MainWindow& window) { return window.comparePage(); };
    auto compareRows = [&](QtUI::MainWindow& window) { return list(comparePage(window), "compareScrollWidget"); };
    // Shared by the copies of scrolledToEnd, so that the second scroll step knows how far the
    // first one went.
    auto lastMaximum = std::make_shared<int>(0);
    // scrolls the compare list to its end once the rows added last are laid out
    auto scrolledToEnd = [&, lastMaximum](QtUI::MainWindow& window) {
        // This condition has a side effect: when it holds it has already scrolled. It holds only
        // if the bar's maximum has grown since the last scroll, which shows that the rows added by
        // then are laid out. The maximum is stored before setValue, because a scroll that adds
        // rows can raise it again, and that later growth must still count as new.
        QScrollBar* bar = compareRows(window)->verticalScrollBar();
        if (bar->maximum() <= *lastMaximum) return false;
        *lastMaximum = bar->maximum();
        bar->setValue(bar->maximum());
        return true;
    };

    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        // Answers are queued before the question they belong to appears; the one for closing is
        // added just before the quit action.
        answers_->add(true);  // the sync question
        steps_->add(
            [&] { return homeReady(window, kTest); },
            [&] {
                click(child(window, "apiSelectButton"));
                click(child(window, "selectButton"));
            });
        tickAlone(*steps_, window, {kTest});
        steps_->add(
            [&] {
                // The row is looked up afresh at each poll and may be null for a while, hence the
                // check before it is used.
                TestWidget* row = testRow(window, kTest);
                return row && row->isOnscreenChecked();
            },
            [&] { click(child(window, "startButton")); });
        // the run over, on to the compare page
        steps_->add(
            [&] {
                auto* results = qobject_cast<QPushButton*>(child(window, "resultsButton"));
                // The window is visible before the start too, so the checked results button is
                // what tells a finished session from one that has not begun.
                return !window.benchmarkPage() && window.isVisible() && results && results->isChecked();
            },
            [&] { click(child(window, "compareButton")); });
        // the first test is selected: its synced top results, the first page of them
        steps_->add(
            [&] {
                // Rows and own score are both awaited, since the action reads the header as well
                // as the list; a score still at 0 would be recorded as the result.
                return comparePage(window)->isVisible() && comparePage(window)->testTitle() == kTest &&
                       laidOut(compareRows(window)) && comparePage(window)->yourDevice()->score() > 0;
            },
            [&] {
                CompareWidget* header = comparePage(window)->yourDevice();
                seen.header = labelText(header, "scoreLabel");
                seen.headerUnit = labelText(header, "metricLabel");
                seen.headerRatio = header->ratio();
                seen.ownScore = header->score();
                // Counted before any scrolling, so this is the first page alone.
                seen.firstPage = compareRows(window)->count();
                seen.firstDevice = rowName(compareRows(window)->widgetAt(0));
                screenshot("calcuvia-compare-page", window);
            });
        // Two scrolls take the list from 25 rows to 50 and then to the full 63. The count is read
        // in the action, after the condition has scrolled.
        for (int page = 0; page < 2; ++page) {
            steps_->add([&] { return scrolledToEnd(window); },
                        [&, page] { seen.pages[page] = compareRows(window)->count(); });
        }
        steps_->add(
            [&] { return laidOut(compareRows(window)); },
            [&] {
                // Starts from 0 here, replacing the -1, and adds 1 for each row whose score is
                // strictly higher than the own one. It needs the complete list, so it comes after
                // both scrolls and before the search text is typed.
                seen.rowsAboveOwn = 0;
                for (int i = 0; i < compareRows(window)->count(); ++i)
                    seen.rowsAboveOwn += qobject_cast<CompareWidget*>(compareRows(window)->widgetAt(i))->score() >
                                         seen.ownScore;
                screenshot("calcuvia-compare-page-end", window);
                QTest::keyClicks(comparePage(window)->findChild<QLineEdit*>("searchLineEdit"), "Unit 1");
            });
        // the search narrows the list to "Meridian Unit 10" .. "Meridian Unit 19"
        steps_->add(
            [&] {
                ScrollWidget* rows = compareRows(window);
                // An empty list may be one that is still being refilled, and more than 10 rows
                // means the old list is still there. Checking each name as well keeps a partly
                // replaced list from passing.
                if (rows->count() == 0 || rows->count() > 10) return false;
                for (int i = 0; i < rows->count(); ++i)
                    if (!rowName(rows->widgetAt(i)).contains("Unit 1")) return false;
                return true;
            },
            [&] {
                seen.filtered = compareRows(window)->count();
                // The condition has just checked every name, so reaching this action is the proof.
                seen.filteredNames = true;
                QWidget* first = compareRows(window)->widgetAt(0);
                // Appended to the top device of the unfiltered list, so one string checks both
                // orders: "Halcyon Tower X / Meridian Unit 19". Unit 19 leads the ten matches
                // because the scores rise with the unit number.
                seen.firstDevice += " / " + rowName(first);
                click(first);
            });
        // the duel with that device: this test's row with both scores
        steps_->add(
            [&] {
                ScrollWidget* duel = list(comparePage(window), "duelScrollWidget");
                if (!laidOut(duel)) return false;
                // Rows show the test's title from the dictionary, not its id, so the id is looked
                // up before comparing. A list that is laid out but lacks this test keeps the step
                // waiting.
                for (int i = 0; i < duel->count(); ++i)
                    if (labelText(duel->widgetAt(i), "testNameLabel") == QtUI::Dictionary::instance().lookup(kTest))
                        return true;
                return false;
            },
            [&] {
                ScrollWidget* duel = list(comparePage(window), "duelScrollWidget");
                seen.duelOpen = comparePage(window)->findChild<QWidget*>("duelPanel")->isVisible();
                for (int i = 0; i < duel->count(); ++i) {
                    auto* row = qobject_cast<DuelWidget*>(duel->widgetAt(i));
                    // The duel may list other tests too; only this test's row is recorded.
                    if (labelText(row, "testNameLabel") != QtUI::Dictionary::instance().lookup(kTest)) continue;
                    seen.duelOwn = labelText(row, "yourScoreLabel");
                    seen.duelOther = labelText(row, "otherScoreLabel");
                    seen.duelLead = row->leadText();
                }
                screenshot("calcuvia-compare-duel", window);
                click(child(window, "infoButton"));
            });
        // the info page: this machine's items; the OpenCL device's details
        openInfoItem(*steps_, window, "OpenCL device", seen.info);
        // The details are filled after the item is opened, so they are read only once their list
        // is laid out.
        steps_->add([&] { return laidOut(list(window.infoPage(), "systemInfoDetailsScrollWidget")); },
                    [&] {
                        seen.details = list(window.infoPage(), "systemInfoDetailsScrollWidget")->count();
                        seen.detailTitle = labelText(window.infoPage(), "detailTitleLabel");
                        seen.detailValues = detailLines(list(window.infoPage(), "systemInfoDetailsScrollWidget"));
                        screenshot("calcuvia-info-page", window);
                        answers_->add(true);  // the close question
                        window.findChild<QAction*>("quitAction")->trigger();
                    });
    }, 600000);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());

    // the header shows the stored score of the run
    const std::vector<tfw::Result> results = storedResults(home_.filePath(QString("data/") + kDataFolder));
    // Stops the test on any other count, because results[0] is used from here on.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].testId(), kTest);
    // The widget keeps the unrounded score, which must equal the stored one; the label checked
    // next shows it with one decimal.
    EXPECT_DOUBLE_EQ(seen.ownScore, results[0].score());
    EXPECT_EQ(seen.header, QString::number(results[0].score(), 'f', 1));
    EXPECT_EQ(seen.headerUnit, "MVoxels/s");
    // 63 synced results, best first, 25 at a time; the own score is set on the same scale
    EXPECT_EQ(seen.firstPage, 25);
    EXPECT_EQ(seen.pages[0], 50);
    EXPECT_EQ(seen.pages[1], 63);
    EXPECT_TRUE(seen.firstDevice.startsWith("Halcyon Tower X / Meridian Unit 19")) << seen.firstDevice.toStdString();
    // 620 is the best synced score and stands for a full bar. An own score of 155 gives 0.25, and
    // 700 is capped at 1.
    EXPECT_NEAR(seen.headerRatio, std::min(1.0, seen.ownScore / 620.0), 1e-9);
    // the own score's place among the synced scores: 620, 480, 150 and 12 + 4 x 7 .. 66
    int above = (620 > seen.ownScore) + (480 > seen.ownScore) + (150 > seen.ownScore);
    // The 60 ids from 7 to 66 and the three scores above make up the 63 rows. With an own score of
    // 100, the ids 23 to 66 are higher (id 22 gives exactly 100 and does not count), so above is
    // 44 + 3 = 47.
    for (int id = 7; id <= 66; ++id) above += 12 + 4 * id > seen.ownScore;
    EXPECT_EQ(seen.rowsAboveOwn, above);
    EXPECT_TRUE(seen.filteredNames);
    // Of the ids 7 to 66, those from 10 to 19 match "Unit 1".
    EXPECT_EQ(seen.filtered, 10);
    // the duel: the own score beside Meridian Unit 19's (12 + 4 x 19)
    EXPECT_TRUE(seen.duelOpen);
    EXPECT_EQ(seen.duelOwn, QString::fromStdString(lx::format::score(results[0].score())));
    EXPECT_EQ(seen.duelOther, "88");
    // An empty lead text is accepted only while the two scores are less than 5 % apart: 92 against
    // 88 is 4.5 % and may have none, 93 is 5.7 % and must have one.
    EXPECT_FALSE(seen.duelLead.isEmpty() && std::abs(results[0].score() / 88.0 - 1) >= 0.05);

    // this machine, as the collectors found it: the system's own name, the OpenCL device's
    for (const char* title : {"device", "os", "display", "cpu", "memory", "OpenCL device", "gl"})
        EXPECT_TRUE(seen.info.count(title)) << title;
    // Only the beginning is compared, so the entry may say more after the system's name.
    EXPECT_TRUE(seen.info["os"].startsWith(osName())) << seen.info["os"].toStdString();
    EXPECT_EQ(seen.detailTitle, "OpenCL device");
    EXPECT_GT(seen.details, 5);
    // The item's text joins its parts with " | "; the first part is the device's name.
    const QString deviceName = seen.info["OpenCL device"].section(" | ", 0, 0);
    EXPECT_FALSE(deviceName.isEmpty());
    // The closing line break makes the whole value match, so a longer name that merely begins the
    // same way fails.
    EXPECT_TRUE(seen.detailValues.contains("CL_DEVICE_NAME=" + deviceName + "\n")) << seen.detailValues.toStdString();
    EXPECT_TRUE(seen.detailValues.contains("CL_PLATFORM_NAME=Portable Computing Language\n"))
        << seen.detailValues.toStdString();
}
