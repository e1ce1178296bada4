/*
 * Tests a device row on screen, with real mouse events and a spy on its toggled signal. They cover
 * the one-way check by the user, the silent check by code, clicks beside the radio button and the
 * look of an unavailable row. Child widgets are found by their object names, so renaming one in
 * the form breaks these helpers.
 */
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/testing/qt_application.h"
#include "widgets/device_widget.h"

namespace {

class DeviceWidgetTest : public testing::Test {
protected:
    void SetUp() override
    {
        gui_test::selectEnglish();
        row.resize(635, 54);
        row.show();
        // The layout must have run before the tests use positions inside the row.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    }
    QRadioButton* radio() { return row.findChild<QRadioButton*>("radioButton"); }
    QLabel* label(const char* name) { return row.findChild<QLabel*>(name); }
    // Found as a plain QWidget; its size and style sheet are what the tests look at.
    QWidget* checkWidget() { return row.findChild<QWidget*>("checkWidget"); }
    // A point of the check area beside the radio button, in the row's coordinates.
    QPoint checkAreaPoint() { return checkWidget()->mapTo(&row, QPoint(5, checkWidget()->height() / 2)); }

    DeviceWidget row;
};

}  // namespace

TEST_F(DeviceWidgetTest, TheUserCanOnlyCheckIt)
{
    QSignalSpy toggled(&row, &DeviceWidget::toggled);
    QTest::mouseClick(radio(), Qt::LeftButton);
    ASSERT_EQ(toggled.size(), 1);
    // The first index is the emission, the second its argument.
    EXPECT_EQ(toggled[0][0].toBool(), true);
    EXPECT_TRUE(row.isChecked());
    // a second click leaves it checked and silent
    QTest::mouseClick(radio(), Qt::LeftButton);
    EXPECT_TRUE(row.isChecked());
    EXPECT_EQ(toggled.size(), 1);
    // unchecking through the button itself is put back without a signal
    radio()->setChecked(false);
    EXPECT_TRUE(row.isChecked());
    EXPECT_EQ(toggled.size(), 1);
}

TEST_F(DeviceWidgetTest, TheListChecksAndUnchecksItSilently)
{
    QSignalSpy toggled(&row, &DeviceWidget::toggled);
    // Starts from unchecked, so both calls below really change the button and would emit if its
    // signal were not blocked.
    row.setChecked(true);
    EXPECT_TRUE(row.isChecked());
    // The two colours come from the row's selectColor and unselectColor properties.
    EXPECT_TRUE(checkWidget()->styleSheet().contains("#f5fcee"));
    row.setChecked(false);
    EXPECT_FALSE(row.isChecked());
    EXPECT_TRUE(checkWidget()->styleSheet().contains("#fff"));
    EXPECT_EQ(toggled.size(), 0);
}

TEST_F(DeviceWidgetTest, AClickInTheCheckAreaClicksTheRadioButton)
{
    QSignalSpy toggled(&row, &DeviceWidget::toggled);
    const QPoint inside = checkAreaPoint();
    // Makes sure the point misses the button itself; otherwise the clicks below would test
    // QRadioButton and not the row's own mouse handlers.
    ASSERT_FALSE(radio()->geometry().contains(checkWidget()->mapFrom(&row, inside)));
    // The release handler ignores buttons other than the left one.
    QTest::mouseClick(&row, Qt::RightButton, {}, inside);
    EXPECT_EQ(toggled.size(), 0);
    // pressed on the name, released in the check area: no click
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, inside);
    EXPECT_EQ(toggled.size(), 0);
    // Press and release both fall in the area now, so the row clicks the button once.
    QTest::mouseClick(&row, Qt::LeftButton, {}, inside);
    EXPECT_EQ(toggled.size(), 1);
    EXPECT_TRUE(row.isChecked());
}

TEST_F(DeviceWidgetTest, AnUnavailableRowShowsItsComment)
{
    // The two escaped bytes are one UTF-8 character, and the tags must appear as typed: the label
    // shows plain text.
    row.setName("Pocl \xc3\xa9 device <b>x</b>");
    row.setComment("Close");
    row.setAvailable(false);
    EXPECT_FALSE(row.isEnabled());
    // isHidden() tells the widget's own flag, whatever the state of its parents.
    EXPECT_TRUE(radio()->isHidden());
    EXPECT_FALSE(label("commentLabel")->isHidden());
    EXPECT_EQ(label("commentLabel")->text(), "Close");
    EXPECT_EQ(label("deviceNameLabel")->text(), QString::fromUtf8("Pocl \xc3\xa9 device <b>x</b>"));
    EXPECT_EQ(label("deviceNameLabel")->textFormat(), Qt::PlainText);
    // the disabled background
    const QImage shot = row.grab().toImage();
    // The grabbed image is in device pixels: at ratio 2 the point (x, y) of the row is pixel (2x,
    // 2y).
    EXPECT_EQ(shot.pixelColor(checkAreaPoint() * row.devicePixelRatioF()), QColor("#eee"));

    row.setAvailable(true);
    EXPECT_TRUE(row.isEnabled());
    EXPECT_FALSE(radio()->isHidden());
    EXPECT_TRUE(label("commentLabel")->isHidden());
}
