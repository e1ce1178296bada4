// Run at device pixel ratio 1 and 2 (EXPECTED_PIXEL_RATIO; suite PICTURES_SUITE): the open
// arrow uses the "retina_" picture above ratio 1, and it is built in.
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include "foundation/testing/qt_application.h"
#include "widgets/info_widget.h"

TEST(PICTURES_SUITE, OpenArrowPictureFollowsThePixelRatio)
{
    InfoWidget row("cpu", QIcon(), "major", "minor");
    EXPECT_EQ(row.devicePixelRatio(), EXPECTED_PIXEL_RATIO);
    auto* arrow = row.findChild<QLabel*>("openArrowLabel");
    EXPECT_EQ(arrow->styleSheet().contains("url(:/retina_arrow.png)"), EXPECTED_PIXEL_RATIO > 1);
    EXPECT_TRUE(QFile::exists(EXPECTED_PIXEL_RATIO > 1 ? ":/retina_arrow.png" : ":/arrow.png"));
}
