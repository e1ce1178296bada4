// Run at device pixel ratio 1 and 2 (EXPECTED_PIXEL_RATIO; suite PICTURES_SUITE): the checks
// and arrows use the "retina_" pictures above ratio 1, and they are built in.
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/testing/qt_application.h"
#include "widgets/test_widget.h"

namespace {

constexpr qreal kRatio = EXPECTED_PIXEL_RATIO;
const QString kPrefix = kRatio > 1 ? "retina_" : "";

// Inside the box, off the tick.
QColor boxColour(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 4, image.height() / 4);
}

}  // namespace

TEST(PICTURES_SUITE, ChecksShowTheirStateInPictureAndColour)
{
    auto* row = TestWidget::createWithChecks("cl_flow", "cl_flow_desc", {}, nullptr);
    std::unique_ptr<TestWidget> owner(row);
    row->resize(569, 75);
    row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row));
    EXPECT_EQ(row->devicePixelRatioF(), kRatio);
    QWidget* area = row->findChild<QWidget*>("onscreenCheckWidget");
    QLabel* check = row->findChild<QLabel*>("onscreenCheckLabel");

    EXPECT_TRUE(area->styleSheet().contains("#f5fcee"));
    EXPECT_TRUE(area->styleSheet().contains("url(:/" + kPrefix + "checkbox_check.png)"));
    EXPECT_TRUE(QFile::exists(":/" + kPrefix + "checkbox_check.png"));
    const QColor checkedColour = boxColour(check);
    row->setOnscreenChecked(false);
    EXPECT_TRUE(area->styleSheet().contains("#fff"));
    EXPECT_TRUE(area->styleSheet().contains("url(:/" + kPrefix + "checkbox_uncheck.png)"));
    EXPECT_TRUE(QFile::exists(":/" + kPrefix + "checkbox_uncheck.png"));
    // the checked picture is a green box, the unchecked one white inside
    EXPECT_GT(checkedColour.green(), checkedColour.red() + 40);
    EXPECT_EQ(boxColour(check), QColor(Qt::white));

    for (const char* arrow : {"openArrowLabel", "onscreenArrowLabel", "offscreenArrowLabel"})
        EXPECT_EQ(row->findChild<QLabel*>(arrow)->styleSheet().contains("url(:/retina_arrow.png)"), kRatio > 1)
            << arrow;
    EXPECT_TRUE(QFile::exists(":/" + kPrefix + "arrow.png"));
}
