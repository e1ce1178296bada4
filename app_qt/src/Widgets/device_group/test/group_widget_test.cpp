/*
 * Tests a group header by sending it mouse events and writing both of its signals into one log.
 * The shared log shows the order of toggled and clicked, which separate spies would not. The cases
 * cover whole and broken clicks, a hidden check, silent changes by code and the texts shown.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/testing/qt_application.h"
#include "widgets/group_widget.h"

namespace {

class GroupWidgetTest : public testing::Test {
protected:
    void SetUp() override
    {
        gui_test::selectEnglish();
        // The lambdas write to the fixture's log. The header is declared before the log, but no
        // test leaves events that would emit during destruction.
        QObject::connect(&header, &GroupWidget::toggled,
                         [this](bool checked) { log.push_back(checked ? "toggled on" : "toggled off"); });
        QObject::connect(&header, &GroupWidget::clicked, [this] { log.push_back("clicked"); });
        // 35 high, so y = 17 is inside the bar and y = 80 is below it.
        header.resize(763, 35);
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    }
    QLabel* label(const char* name) { return header.findChild<QLabel*>(name); }

    // An internal name on purpose: the text test expects its translation.
    GroupWidget header{"cl_flow"};
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(GroupWidgetTest, AClickFlipsTheCheckThenReportsTheClick)
{
    EXPECT_TRUE(header.state());
    // Near the right end, far from the click at x = 20 below: the whole bar takes clicks, not just
    // the check.
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(700, 17));
    EXPECT_FALSE(header.state());
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(20, 17));
    EXPECT_TRUE(header.state());
    EXPECT_EQ(log, (Log{"toggled off", "clicked", "toggled on", "clicked"}));
}

TEST_F(GroupWidgetTest, OnlyACompleteLeftClickCounts)
{
    QTest::mouseClick(&header, Qt::RightButton);
    // A release with no press before it must not count, even with the left button.
    QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(20, 17));
    EXPECT_TRUE(log.empty());
    // released outside the header: the release still reaches it
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(20, 17));
    // Qt sends the release to the widget that was pressed, so the header compares its own press
    // with the release and not the position.
    QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(20, 80));
    EXPECT_EQ(log, (Log{"toggled off", "clicked"}));
    // the press is used up
    QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(20, 17));
    // Still the two entries of the click above: a second release finds no press to complete.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(GroupWidgetTest, WithoutItsCheckAClickIsOnlyReported)
{
    header.setCheckVisible(false);
    QTest::mouseClick(&header, Qt::LeftButton);
    // With the check label hidden, handleClick skips the flip and the toggled signal.
    EXPECT_EQ(log, (Log{"clicked"}));
    EXPECT_TRUE(header.state());
}

TEST_F(GroupWidgetTest, SetCheckedIsSilent)
{
    header.setChecked(false);
    EXPECT_FALSE(header.state());
    // Both signals come from handleClick, so a change by code leaves the log empty.
    EXPECT_TRUE(log.empty());
}

TEST_F(GroupWidgetTest, ShowsTranslatedNameAndCaptions)
{
    EXPECT_EQ(label("groupLabel")->text(), "Flow (OpenCL)");
    EXPECT_EQ(label("onscreenLabel")->text(), "Onscreen");
    EXPECT_EQ(label("offscreenLabel")->text(), "Offscreen");
    // A text with no translation comes back unchanged, and its angle brackets must not be read as
    // markup.
    GroupWidget translated("Already translated <name>");
    EXPECT_EQ(translated.findChild<QLabel*>("groupLabel")->text(), "Already translated <name>");
    EXPECT_EQ(translated.findChild<QLabel*>("groupLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(header.height(), 35);

    // The layout gives the freed width away in a later event loop turn, which is why the last
    // check polls.
    header.setOnOffscreenVisible(false);
    EXPECT_TRUE(header.findChild<QWidget*>("onOffscreenWidget")->isHidden());
    EXPECT_TRUE(label("verticalLine0")->isHidden());
    // the name area takes the whole bar
    QTRY_COMPARE(header.findChild<QWidget*>("widget")->width(), header.findChild<QWidget*>("groupWidget")->width());
}
