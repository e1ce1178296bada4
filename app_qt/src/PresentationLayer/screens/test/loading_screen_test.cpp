/*
 * Checks the loading screen's start state, the texts setTest derives from a test id, and the
 * scaling of the picture. Each test gets a fresh screen from the fixture and reads its child
 * widgets by object name; the widget is never shown.
 */
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "presentation/loading_screen.h"
#include "foundation/testing/qt_application.h"

namespace {

class LoadingScreenTest : public testing::Test {
protected:
    void SetUp() override { gui_test::selectEnglish(); }

    QString label(const char* name) { return screen.findChild<QLabel*>(name)->text(); }

    LoadingScreen screen;
};

}  // namespace

TEST_F(LoadingScreenTest, StartsEmptyWithABusyIndicator)
{
    EXPECT_EQ(label("testNameLabel"), "");
    EXPECT_EQ(label("descriptionLabel"), "");
    QProgressBar* bar = screen.findChild<QProgressBar*>("progressBar");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
}

TEST_F(LoadingScreenTest, NamesTheTestThatLoads)
{
    struct Case {
        const char* test;
        const char* name;
        const char* description;
    };
    // One screen serves all rows in order, so the empty description after the "_off" row also
    // proves that the old one is cleared. An id the dictionary does not know appears unchanged as
    // the name, and "_OFF" does not count as the suffix.
    const Case cases[] = {
        {"cl_swell", "Swell (OpenCL)", ""},
        {"cu_swarm_128k_off", "cu_swarm_128k_off", "Swarm 128K (CUDA) without visualization"},
        {"cl_swell_OFF", "cl_swell_OFF", ""},
        {"unknown_test", "unknown_test", ""},
    };
    for (const Case& c : cases) {
        screen.setTest(c.test, "/nonexistent.png");
        EXPECT_EQ(label("testNameLabel").toStdString(), c.name);
        EXPECT_EQ(label("descriptionLabel").toStdString(), c.description) << c.test;
        EXPECT_EQ(label("loadingTextLabel"), "Calcuvia 2.0 is now loading");
    }
}

TEST_F(LoadingScreenTest, StretchesTheTestPictureOverTheScreen)
{
    // the installation folder may hold blanks and brackets
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Program (x86)/images"));
    const QString path = dir.filePath("Program (x86)/images/cl_flow_loading.png");
    // The picture is only 64 pixels wide, so its colour near the right edge of the screen shows
    // that it was stretched. PNG is lossless, which allows an exact colour comparison.
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(path));

    screen.resize(1280, 720);
    screen.setTest("cl_flow", path);
    QWidget* content = screen.findChild<QWidget*>("contentWidget");
    const QImage shown = content->grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(200, 30, 30));
    EXPECT_EQ(shown.pixelColor(shown.width() - 10, 10), QColor(200, 30, 30));
}
