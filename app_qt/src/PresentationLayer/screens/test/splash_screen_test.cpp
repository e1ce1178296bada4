/*
 * Checks the splash screen's texts and its bar, above all the switch between busy and determinate
 * and the rounding of percentages and sizes. Each test starts with a new splash from the fixture,
 * so the order of calls inside a test is what sets the bar's state.
 */
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "presentation/splash_screen.h"
#include "foundation/testing/qt_application.h"

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

class SplashScreenTest : public testing::Test {
protected:
    void SetUp() override { gui_test::selectEnglish(); }

    QProgressBar* bar() { return splash.findChild<QProgressBar*>("progressBar"); }
    QString message() { return splash.findChild<QLabel*>("messageLabel")->text(); }
    QString detail() { return splash.findChild<QLabel*>("detailLabel")->text(); }

    // gtest constructs the fixture before it calls SetUp, so the constructor's first message is
    // translated in the language already current.
    SplashScreen splash;
};

}  // namespace

TEST_F(SplashScreenTest, StartsWithTheLoadingMessageAndAnEmptyBar)
{
    EXPECT_EQ(splash.windowTitle(), "Calcuvia 2.0 2.0.2 - Loading...");
    EXPECT_EQ(message(), "Loading...");
    EXPECT_EQ(detail(), "");
    EXPECT_EQ(bar()->maximum(), 1000);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.size(), QSize(960, 540));
}

TEST_F(SplashScreenTest, ShowsTheStatusAndAnUntranslatedDetail)
{
    // "Loading" is also a dictionary key, with the text "Loading..."; seeing it unchanged shows
    // that the detail is not translated.
    splash.setMessage("Synchronization", "Loading");
    EXPECT_EQ(message(), "Synchronizing test data...");
    EXPECT_EQ(detail(), "Loading");
    EXPECT_EQ(splash.windowTitle(), "Calcuvia 2.0 2.0.2 - Synchronizing test data...");
}

TEST_F(SplashScreenTest, SwitchesBetweenBusyAndDeterminate)
{
    splash.setProgress(0.5);
    EXPECT_EQ(bar()->value(), 500);
    splash.setProgress(-1);
    EXPECT_EQ(bar()->maximum(), 0);
    // NaN is neither negative nor at least 0, so the busy state from the call before stays.
    splash.setProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bar()->maximum(), 0);
    splash.setProgress(0.0625);
    EXPECT_EQ(bar()->maximum(), 1000);
    // 0.0625 * 1000 is 62.5, and halves round up.
    EXPECT_EQ(bar()->value(), 63);
}

TEST_F(SplashScreenTest, ShowsSynchronisationProgressInMegabytes)
{
    struct Case {
        double fraction;
        std::int64_t total;
        std::int64_t done;
        const char* text;
        int value;
    };
    // The percentage comes from the fraction, not from the bytes, so a total of 0 divides nothing.
    // In the last row 12.5% becomes 13 and 1.5 MiB becomes 2, while the bar shows exactly 125.
    const Case cases[] = {
        {0.25, 300 * kMiB, 75 * kMiB, "Synchronizing files 25% (75 / 300 MB)", 250},
        {0.0, 0, 0, "Synchronizing files 0% (0 / 0 MB)", 0},
        {0.5, 4 * kMiB, 2 * kMiB, "Synchronizing files 50% (2 / 4 MB)", 500},
        {0.1, 12 * kMiB, kMiB * 12 / 10, "Synchronizing files 10% (1 / 12 MB)", 100},
        {0.125, 12 * kMiB, kMiB * 3 / 2, "Synchronizing files 13% (2 / 12 MB)", 125},
    };
    for (const Case& c : cases) {
        // Sets a detail first, so that the check below proves the sync text clears it.
        splash.setMessage("Loading", "detail");
        splash.setSyncProgress(c.fraction, c.total, c.done);
        EXPECT_EQ(message().toStdString(), c.text);
        EXPECT_EQ(detail(), "");
        EXPECT_EQ(bar()->value(), c.value) << c.text;
    }
}

TEST_F(SplashScreenTest, AStatusAfterProgressRunsTheBusyIndicator)
{
    splash.setSyncProgress(0.4, 10 * kMiB, 4 * kMiB);
    splash.setMessage("Synchronization", QString());
    splash.setProgress(-1);
    EXPECT_EQ(bar()->maximum(), 0);
    // Has to restore the maximum of 1000 before scaling; against the busy maximum of 0 the value
    // would be 0, not 600.
    splash.setSyncProgress(0.6, 10 * kMiB, 6 * kMiB);
    EXPECT_EQ(bar()->maximum(), 1000);
    EXPECT_EQ(bar()->value(), 600);
}
