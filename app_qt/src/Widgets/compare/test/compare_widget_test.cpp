/*
 * Checks a comparison row from the outside: a helper builds it through create, and the tests then
 * read its child labels by object name, its bar figures, its painted pixels and its click signal.
 * The number of decimals and the selected language are shared by all rows, so the fixture puts
 * both back after each test. Tests that grab pixels or send mouse events first show the row and
 * wait until its window is exposed; the others work on a row that is never shown.
 */
#include <QIcon>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "widgets/compare_widget.h"

namespace {

class CompareRow : public testing::Test {
protected:
    void SetUp() override { gui_test::selectEnglish(); }
    void TearDown() override
    {
        // The decimals are static, so a test that leaves them at 0 or 3 would change the score
        // texts of later tests.
        CompareWidget::setDecimals(1);
        gui_test::selectEnglish();
    }

    // The defaults describe a row without a frame rate and with a null second line, which selects
    // the compact look. The row has no parent, so the returned pointer owns it.
    static std::unique_ptr<CompareWidget> row(double score, double maxScore, double fps = -1,
                                              const QString& unit = "Frames/s")
    {
        return std::unique_ptr<CompareWidget>(
            CompareWidget::create("Nimbus Rapid 7", QString(), score, maxScore, fps, unit, QIcon(), nullptr));
    }
    // Gives null for a name no child has, and the tests use the result without a check; a label
    // renamed in the form crashes them here.
    static QLabel* label(CompareWidget& widget, const char* name) { return widget.findChild<QLabel*>(name); }
};

}  // namespace

TEST_F(CompareRow, ScoreTextsFollowTheDecimals)
{
    struct Case {
        const char* name;
        int decimals;
        double score;
        const char* shown;
    };
    // With decimals the text is rounded, so 1.23456 becomes 1.235, but with none it is cut down to
    // 2098 from 2098.74. The value above 3e10 would not fit a 32-bit integer.
    const Case cases[] = {
        {"one decimal", 1, 2098.74, "2098.7"},
        {"whole numbers round down", 0, 2098.74, "2098"},
        {"whole number stays", 0, 2098.0, "2098"},
        {"beyond 32 bits", 0, 3e10 + 0.9, "30000000000"},
        {"three decimals", 3, 1.23456, "1.235"},
        {"zero is not available", 1, 0, "N/A"},
        {"negative is not available", 0, -4, "N/A"},
        {"NaN is not available", 1, std::nan(""), "N/A"},
    };
    for (const Case& c : cases) {
        CompareWidget::setDecimals(c.decimals);
        auto widget = row(c.score, 100);
        EXPECT_EQ(label(*widget, "scoreLabel")->text(), c.shown) << c.name;
        // the unit only beside a score
        EXPECT_EQ(label(*widget, "metricLabel")->isHidden(), QString(c.shown) == "N/A") << c.name;
        // isHidden tells whether the label itself was hidden. isVisible would be false for each
        // label here, because the row is not shown.
        if (!label(*widget, "metricLabel")->isHidden()) {
            EXPECT_EQ(label(*widget, "metricLabel")->text(), "Frames/s") << c.name;
        }
    }
}

TEST_F(CompareRow, FrameRateOnlyAboveZero)
{
    auto widget = row(10, 100, 60.14);
    EXPECT_EQ(label(*widget, "fpsLabel")->text(), "(60.1 FPS)");
    EXPECT_FALSE(label(*widget, "fpsLabel")->isHidden());
    // A rate of 0 and one of -1 both have to hide the label again after 60.14 has shown it.
    widget->setScore(10, 0);
    EXPECT_TRUE(label(*widget, "fpsLabel")->isHidden());
    widget->setScore(10, -1);
    EXPECT_TRUE(label(*widget, "fpsLabel")->isHidden());
}

TEST_F(CompareRow, BarIsTheScoresShareOfTheMaximum)
{
    // Divided by 1e-300 this exceeds the range of double, so the share becomes infinite and must
    // still end as a full bar.
    const double huge = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        double score, maxScore;
        int bar;  // of 592 pixels
    };
    // The bar is the share times the row width: 50 of 100 gives 0.5, and half of 592 is 296.
    const Case cases[] = {
        {"half", 50, 100, 296},
        {"full", 100, 100, 592},
        {"above the maximum fills the row", 150, 100, 592},
        {"no score", 0, 100, 0},
        {"no result", -1, 100, 0},
        {"maximum zero", 50, 0, 0},
        {"maximum negative", 50, -10, 0},
        {"share beyond any number", huge, 1e-300, 592},
        {"NaN maximum", 50, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        auto widget = row(c.score, c.maxScore);
        EXPECT_EQ(widget->barWidth(592), c.bar) << c.name;
        // NaN fails both bounds, so these two checks also prove that the ratio is a number.
        EXPECT_GE(widget->ratio(), 0.0) << c.name;
        EXPECT_LE(widget->ratio(), 1.0) << c.name;
    }

    // a half pixel rounds up
    EXPECT_EQ(row(1, 4)->barWidth(2), 1);
    // A quarter of 6 is 1.5, which becomes 2, just as 0.5 became 1 above.
    EXPECT_EQ(row(1, 4)->barWidth(6), 2);

    // the bar is recomputed by setMaxScore only
    auto widget = row(50, 100);
    // The stored share stays at 0.5 after the new score, hence still 296; setMaxScore then takes
    // 25 of 100, and a quarter of 592 is 148.
    widget->setScore(25, -1);
    EXPECT_EQ(widget->barWidth(592), 296);
    widget->setMaxScore(100);
    EXPECT_EQ(widget->barWidth(592), 148);
}

TEST_F(CompareRow, PaintsTheBarBehindTheRow)
{
    auto widget = row(50, 100);
    widget->resize(592, 75);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    const QImage image = widget->grab().toImage();
    // the top margin holds no child: bar, then background
    EXPECT_EQ(widget->barColor(), "#e8f8d9");  // the compact look of a null second line
    // The bar ends at 296, half the row, so the two samples lie six pixels to either side of its
    // edge.
    EXPECT_EQ(image.pixelColor(290, 2), QColor("#e8f8d9"));
    EXPECT_EQ(image.pixelColor(302, 2), QColor("#ffffff"));
}

TEST_F(CompareRow, NullSecondLineIsTheOwnDevicesHeader)
{
    // A null QString is what makes this a header; the empty string used for the second row below
    // is not null, although both have no characters.
    std::unique_ptr<CompareWidget> header(CompareWidget::create("YourDevice", QString(), -1, 0, -1, QString(),
                                                                QIcon(":/retina_device.png"), nullptr));
    EXPECT_EQ(label(*header, "deviceNameLabel")->text(), "Your device");
    EXPECT_TRUE(label(*header, "manufacturerLabel")->isHidden());
    EXPECT_TRUE(label(*header, "openArrowLabel")->isHidden());
    EXPECT_EQ(header->barColor(), "#e8f8d9");
    EXPECT_EQ(label(*header, "scoreLabel")->text(), "N/A");
    EXPECT_TRUE(label(*header, "metricLabel")->isHidden());
    EXPECT_FALSE(label(*header, "deviceIconLabel")->pixmap(Qt::ReturnByValue).isNull());

    // an empty second line is a line all the same
    std::unique_ptr<CompareWidget> other(
        CompareWidget::create("Nimbus Rapid 7", "", 10, 20, -1, "Frames/s", QIcon(), nullptr));
    EXPECT_FALSE(label(*other, "manufacturerLabel")->isHidden());
    EXPECT_FALSE(label(*other, "openArrowLabel")->isHidden());
    EXPECT_EQ(other->barColor(), "#f5fcee");
}

TEST_F(CompareRow, MissingPictureKeepsTheDevicePicture)
{
    // The icon names a file that does not exist, so it has no pixmap to give, yet the label must
    // still hold one.
    std::unique_ptr<CompareWidget> widget(CompareWidget::create(
        "Quill Slate", QString(), 1, 2, -1, "Frames/s", QIcon("/nonexistent/image/device/quill.png"), nullptr));
    EXPECT_FALSE(label(*widget, "deviceIconLabel")->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(CompareRow, LocalizeTranslatesNameAndMissingScore)
{
    std::unique_ptr<CompareWidget> header(
        CompareWidget::create("YourDevice", QString(), 0, 0, -1, "Frames/s", QIcon(), nullptr));
    // The dictionary is a singleton, so this choice outlasts the test until TearDown selects
    // English again.
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    header->localize();
    EXPECT_EQ(label(*header, "scoreLabel")->text(), "k. A.");
    EXPECT_EQ(label(*header, "deviceNameLabel")->text(), QtUI::Dictionary::instance().lookup("YourDevice"));
    // Had the lookup returned the key itself, the check before would pass without any translation;
    // this one rules that out.
    EXPECT_NE(label(*header, "deviceNameLabel")->text(), "YourDevice");
}

TEST_F(CompareRow, ALeftPressThenReleaseClicks)
{
    auto widget = row(10, 20);
    widget->resize(592, 75);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    QSignalSpy clicks(widget.get(), &CompareWidget::clicked);
    struct Case {
        const char* name;
        Qt::MouseButton button;
        bool press;
        QPoint release;
        int clicks;
    };
    // The row is 592 by 75, so the release at 900, 400 lies outside it and still counts as a
    // click. Only the left button counts, and only after a press.
    const Case cases[] = {
        {"left inside", Qt::LeftButton, true, {300, 40}, 1},
        {"released outside", Qt::LeftButton, true, {900, 400}, 1},
        {"right button", Qt::RightButton, true, {300, 40}, 0},
        {"release without press", Qt::LeftButton, false, {300, 40}, 0},
    };
    for (const Case& c : cases) {
        // One row and one spy serve all cases, so the signals of the case before must be dropped
        // first.
        clicks.clear();
        if (c.press) QTest::mousePress(widget.get(), c.button, Qt::NoModifier, QPoint(300, 40));
        QTest::mouseRelease(widget.get(), c.button, Qt::NoModifier, c.release);
        EXPECT_EQ(clicks.count(), c.clicks) << c.name;
    }
}
