/*
 * Checks the history row alone, for its texts, alignment, height and font weight, and then inside
 * a SelectableScrollWidget, for its colour. Colours are read from a rendered picture of the row,
 * so the style sheet is tested by its effect and not by its text.
 */
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/testing/qt_application.h"
#include "widgets/results_history_item_widget.h"
#include "widgets/selectable_scroll_widget.h"

namespace {

QLabel* label(QWidget& row, const char* name) { return row.findChild<QLabel*>(name); }

// The colour of the bar's background where no text is.
QColor background(ResultsHistoryItemWidget& row)
{
    // 20 pixels from the right edge at half height: in a row of 410 by 44 that is the point (390,
    // 22).
    return row.grab().toImage().pixelColor(row.width() - 20, row.height() / 2);
}

}  // namespace

TEST(ResultsHistoryItemWidget, OneLineSitsInTheMiddleTwoLinesShareTheBar)
{
    ResultsHistoryItemWidget single("Best results", "");
    EXPECT_EQ(single.height(), 44);
    EXPECT_EQ(single.minimumHeight(), 44);
    EXPECT_EQ(single.maximumHeight(), 44);
    EXPECT_EQ(single.majorText(), "Best results");
    EXPECT_TRUE(label(single, "minorLabel")->isHidden());
    EXPECT_EQ(label(single, "majorLabel")->alignment(), Qt::AlignVCenter);
    EXPECT_TRUE(label(single, "arrowLabel")->isHidden());

    ResultsHistoryItemWidget twoLines("2024-05-01 10:00:00", "OpenCL");
    EXPECT_FALSE(label(twoLines, "minorLabel")->isHidden());
    EXPECT_EQ(twoLines.minorText(), "OpenCL");
    // The first line sits at the bottom of its label and the second at the top, so the two meet
    // around the middle of the bar.
    EXPECT_EQ(label(twoLines, "majorLabel")->alignment(), Qt::AlignLeft | Qt::AlignBottom);
    EXPECT_EQ(label(twoLines, "minorLabel")->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_TRUE(label(twoLines, "arrowLabel")->isHidden());
}

TEST(ResultsHistoryItemWidget, ShowsMarkupAsText)
{
    ResultsHistoryItemWidget row("<b>Best</b> results", "");
    row.resize(410, 44);
    EXPECT_EQ(label(row, "majorLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.majorText(), "<b>Best</b> results");
}

TEST(ResultsHistoryItemWidget, BoldAndBackToNormal)
{
    ResultsHistoryItemWidget row("a", "");
    QLabel* major = label(row, "majorLabel");
    row.setBold(true);
    // Applies the new style sheet to the label's font at once; the row is never shown here, so
    // font() could otherwise still give the old weight.
    major->ensurePolished();
    EXPECT_EQ(label(row, "majorLabel")->styleSheet(), "QLabel#majorLabel { font-weight: bold; } ");
    EXPECT_EQ(label(row, "majorLabel")->font().weight(), QFont::Bold);
    row.setBold(false);
    major->ensurePolished();
    EXPECT_EQ(label(row, "majorLabel")->styleSheet(), "QLabel#majorLabel { font-weight: normal; } ");
    EXPECT_EQ(label(row, "majorLabel")->font().weight(), QFont::Normal);
}

// In the history list exactly one row is pale green: the one selected last.
TEST(ResultsHistoryItemWidget, SelectedRowIsPaleGreenTheOthersWhite)
{
    SelectableScrollWidget list;
    auto* first = new ResultsHistoryItemWidget("Best results", "");
    auto* second = new ResultsHistoryItemWidget("2024-05-01 10:00:00", "");
    // The list owns the rows from here on and deletes them.
    list.addWidget(first);
    list.addWidget(second);
    list.resize(410, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QColor white("#ffffff"), green("#f5fcee");
    // No selection signal has run yet, so this white is the row's starting look.
    EXPECT_EQ(background(*first), white) << "no selection yet";

    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(100, 22));
    EXPECT_EQ(background(*first), green);
    EXPECT_EQ(background(*second), white);

    // Selecting by code must recolour both rows, just as a click does.
    list.setCurrentRow(1);
    EXPECT_EQ(background(*first), white);
    EXPECT_EQ(background(*second), green);

    // without highlighting the selection leaves the colour
    second->setHighlighting(false);
    // The second row is deselected here, but its slots are disconnected, so it stays green.
    list.setCurrentRow(0);
    EXPECT_EQ(background(*first), green);
    EXPECT_EQ(background(*second), green);
}
