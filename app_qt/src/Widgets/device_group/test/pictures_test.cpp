// Run at device pixel ratio 1 and 2 (EXPECTED_PIXEL_RATIO; suite PICTURES_SUITE): the rows
// name the "retina_" pictures above ratio 1, and every picture they name is built in.
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/testing/qt_application.h"
#include "widgets/device_widget.h"
#include "widgets/group_widget.h"

namespace {

// Set by the build, so the same source gives one test program per ratio.
constexpr qreal kRatio = EXPECTED_PIXEL_RATIO;
// The same threshold as the widgets: anything above 1 takes the larger pictures.
const QString kPrefix = kRatio > 1 ? "retina_" : "";

// Whether a widget shows any pixel that is not the background colour.
bool drawsOn(QWidget* widget, const QColor& background)
{
    // Renders the widget off screen, so a picture that is named but fails to load shows up as
    // plain background.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) return true;
    return false;
}

// Includes the closing bracket, so a search for one name cannot match a longer one.
QString url(const QString& picture) { return "url(:/" + picture + ")"; }

}  // namespace

TEST(PICTURES_SUITE, RunAtTheExpectedPixelRatio)
{
    // Guards the other tests: at a wrong ratio they would look for the wrong picture names.
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), kRatio);
    DeviceWidget row;
    EXPECT_EQ(row.devicePixelRatioF(), kRatio);
}

TEST(PICTURES_SUITE, DeviceTypesNameTheirPictures)
{
    struct Case {
        const char* type;
        const char* stem;  // null: no picture
    };
    // The last three have no entry in the row's table: "igpu" differs by case, "GPU" is only part
    // of a known name, and the empty type matches nothing.
    const Case cases[] = {
        {"ACC", "config_acc"}, {"CPU", "config_cpu"}, {"dGPU", "config_dgpu"}, {"iGPU", "config_igpu"},
        {"mGPU", "config_mgpu"}, {"CPU-iGPU", "config_soc"}, {"igpu", nullptr}, {"GPU", nullptr}, {"", nullptr},
    };
    DeviceWidget row;
    row.resize(635, 54);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    auto* image = row.findChild<QLabel*>("imageLabel");
    // before any type: the default processor picture
    EXPECT_TRUE(drawsOn(image, Qt::white));
    // At ratio 1 the constructor leaves the label's style alone, so the default comes from the
    // form.
    EXPECT_EQ(image->styleSheet().contains(url("retina_cpu.png")), kRatio > 1);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        row.setType(c.type);
        // For "dGPU" at ratio 2 this is "retina_config_dgpu.png"; for an unknown type it is just
        // "retina_.png".
        const QString picture = kPrefix + (c.stem ? c.stem : "") + ".png";
        EXPECT_TRUE(image->styleSheet().contains(url(picture))) << image->styleSheet().toStdString();
        // The three checks belong together: the style names the picture, the picture is built in,
        // and it is really drawn. An unknown type must fail the last two.
        EXPECT_EQ(QFile::exists(":/" + picture), c.stem != nullptr);
        EXPECT_EQ(drawsOn(image, Qt::white), c.stem != nullptr);
    }
}

TEST(PICTURES_SUITE, GroupCheckFollowsTheState)
{
    GroupWidget header("computer_vision");
    auto* check = header.findChild<QLabel*>("checkLabel");
    const QString checked = kPrefix + "group_checkbox_check.png";
    const QString unchecked = kPrefix + "group_checkbox_uncheck.png";
    // A new header is checked before anything sets it.
    EXPECT_TRUE(check->styleSheet().contains(url(checked)));
    // The header is never shown here; the click works because the check label is not hidden
    // itself.
    QTest::mouseClick(&header, Qt::LeftButton);
    EXPECT_TRUE(check->styleSheet().contains(url(unchecked)));
    EXPECT_TRUE(QFile::exists(":/" + checked));
    EXPECT_TRUE(QFile::exists(":/" + unchecked));
}
