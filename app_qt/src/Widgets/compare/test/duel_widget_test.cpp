/*
 * Checks the duel row's arrows, texts and translation through its labels and its indicator state.
 * A table of score pairs drives the parameterized test, which also builds each row a second time
 * with the setters in another order and expects the same outcome. The remaining tests use the same
 * fixture without a parameter and change the scores or the language of a single row step by step.
 * The selected language is shared state, so the fixture selects English before and after each
 * test.
 */
#include <QIcon>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "widgets/duel_widget.h"

namespace {

using Indicator = DuelWidget::Indicator;

// One score pair with the outcome it must give. Both pictures are null together for a hidden
// indicator, and the texts are then not compared.
struct DuelCase {
    const char* name;
    double yours, others;
    Indicator indicator;
    const char* leftText;
    const char* rightText;
    const char* leftPicture;  // null while hidden
    const char* rightPicture;
};

// googletest finds this overload through the type's namespace and prints the case name on failure
// instead of the raw bytes of the struct.
void PrintTo(const DuelCase& c, std::ostream* os) { *os << c.name; }

// TEST_F works with this fixture as well, as long as the test does not call GetParam, which is
// valid only in a TEST_P.
class DuelRow : public testing::TestWithParam<DuelCase> {
protected:
    void SetUp() override { gui_test::selectEnglish(); }
    void TearDown() override { gui_test::selectEnglish(); }

    // Takes both scores first and then both frame rates, while create wants each score followed by
    // its own rate. The row has no parent, so the returned pointer owns it.
    static std::unique_ptr<DuelWidget> row(double yours, double others, double yourFps = 0, double otherFps = 0)
    {
        return std::unique_ptr<DuelWidget>(
            DuelWidget::create("cl_swell", QIcon(), yours, yourFps, others, otherFps, "Frames/s", nullptr));
    }
    static QLabel* label(DuelWidget& widget, const char* name) { return widget.findChild<QLabel*>(name); }
};

}  // namespace

TEST_P(DuelRow, ArrowsShowTheLeaderAndTheLead)
{
    const DuelCase& c = GetParam();
    auto widget = row(c.yours, c.others);
    QLabel* left = label(*widget, "indicatorLabelLeft");
    QLabel* right = label(*widget, "indicatorLabelRight");
    EXPECT_EQ(widget->indicator(), c.indicator);
    EXPECT_EQ(left->isHidden(), c.leftPicture == nullptr);
    EXPECT_EQ(right->isHidden(), c.rightPicture == nullptr);
    // The widget does not rewrite texts and styles while the arrows are hidden, so there is
    // nothing to compare then.
    if (c.leftPicture) {
        EXPECT_EQ(left->text(), c.leftText);
        EXPECT_EQ(right->text(), c.rightText);
        EXPECT_TRUE(left->styleSheet().contains(QString("url(:/%1)").arg(c.leftPicture))) << left->styleSheet().toStdString();
        EXPECT_TRUE(right->styleSheet().contains(QString("url(:/%1)").arg(c.rightPicture)))
            << right->styleSheet().toStdString();
    }
    // the order of the setters does not change the outcome
    auto reversed = std::make_unique<DuelWidget>();
    // Built without create, so here the metric comes first and your score last.
    reversed->setMetric("Frames/s");
    reversed->setOtherScore(c.others, 0);
    reversed->setYourScore(c.yours, 0);
    EXPECT_EQ(reversed->indicator(), c.indicator);
    EXPECT_EQ(reversed->leadText(), widget->leadText());
}

// 1040 to 1000 is a lead of 0.04 and still a draw, 1060 to 1000 is 0.06 and a lead, so the pair
// encloses the threshold. The names become part of the test names, which may hold only letters,
// digits and underscores and must differ from each other.
INSTANTIATE_TEST_SUITE_P(
    Scores, DuelRow,
    testing::Values(
        DuelCase{"OtherLeadsByPercent", 1234, 2098, Indicator::OtherLead, "", "70.02%", "duel_arrow_blank.png",
                 "duel_red_arrow.png"},
        DuelCase{"YoursLeadsByRatio", 3000, 1000, Indicator::YourLead, "x3.00", "", "duel_green_arrow.png",
                 "duel_arrow_blank.png"},
        DuelCase{"FourPercentIsADraw", 1000, 1040, Indicator::Draw, "", "", "duel_blue_arrow_left.png",
                 "duel_blue_arrow_right.png"},
        DuelCase{"SixPercentLeads", 1000, 1060, Indicator::OtherLead, "", "6.00%", "duel_arrow_blank.png",
                 "duel_red_arrow.png"},
        DuelCase{"EqualIsADraw", 512.5, 512.5, Indicator::Draw, "", "", "duel_blue_arrow_left.png",
                 "duel_blue_arrow_right.png"},
        DuelCase{"NoOwnResult", -1, 2098, Indicator::Hidden, "", "", nullptr, nullptr},
        DuelCase{"NoOtherResult", 2098, -1, Indicator::Hidden, "", "", nullptr, nullptr},
        // no lead over a score of 0 or below: no division by zero, no negative ratio
        DuelCase{"ZeroOwnScore", 0, 1000, Indicator::Hidden, "", "", nullptr, nullptr},
        DuelCase{"BothZero", 0, 0, Indicator::Hidden, "", "", nullptr, nullptr},
        DuelCase{"NegativeOtherScore", 1000, -20, Indicator::Hidden, "", "", nullptr, nullptr}),
    [](const testing::TestParamInfo<DuelCase>& info) { return std::string(info.param.name); });

TEST_F(DuelRow, ScoresKeepTheirSignificantDigitsAndMissingOnesNotAvailable)
{
    auto widget = row(2098.74, 1e12, 60.06, 0);
    EXPECT_EQ(label(*widget, "yourScoreLabel")->text(), "2098.74");
    EXPECT_EQ(label(*widget, "otherScoreLabel")->text(), "1e+012");  // as the results list writes it
    EXPECT_EQ(label(*widget, "yourFpsLabel")->text(), "(60.1 FPS)");
    EXPECT_FALSE(label(*widget, "yourFpsLabel")->isHidden());
    EXPECT_TRUE(label(*widget, "otherFpsLabel")->isHidden());
    EXPECT_EQ(label(*widget, "yourMetricLabel")->text(), "Frames/s");
    // 1e12 divided by 2098.74; the ratio is written out in full, although the score label uses an
    // exponent for 1e12.
    EXPECT_EQ(widget->leadText(), "x476476362.01");

    // a score below one is not rounded away
    widget->setYourScore(0.0896, 0);
    EXPECT_EQ(label(*widget, "yourScoreLabel")->text(), "0.0896");

    // -1 is no result: no metric; 0 is a score that is not available, metric kept
    widget->setYourScore(-1, 0);
    widget->setOtherScore(0, 0);
    EXPECT_EQ(label(*widget, "yourScoreLabel")->text(), "N/A");
    EXPECT_EQ(label(*widget, "otherScoreLabel")->text(), "N/A");
    EXPECT_TRUE(label(*widget, "yourMetricLabel")->isHidden());
    EXPECT_FALSE(label(*widget, "otherMetricLabel")->isHidden());
}

TEST_F(DuelRow, LocalizeTranslatesTitleAndMissingScoresAgain)
{
    auto widget = row(-1, 1500);
    EXPECT_EQ(label(*widget, "testNameLabel")->text(), QtUI::Dictionary::instance().lookup("cl_swell"));
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    // Selecting a language does not touch existing labels; the row keeps its old text until it is
    // told to translate again.
    EXPECT_EQ(label(*widget, "yourScoreLabel")->text(), "N/A");  // until localize
    widget->localize();
    EXPECT_EQ(label(*widget, "yourScoreLabel")->text(), "k. A.");
    EXPECT_EQ(label(*widget, "testNameLabel")->text(), QtUI::Dictionary::instance().lookup("cl_swell"));
    // A number does not go through the dictionary, so it reads the same in both languages.
    EXPECT_EQ(label(*widget, "otherScoreLabel")->text(), "1500");
}

TEST_F(DuelRow, TheLeadersArrowIsDrawnUnderItsText)
{
    auto widget = row(1234, 2098);
    widget->resize(528, 118);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    // the middle of each arrow label, off its text
    auto colourAt = [&](const char* name) {
        QLabel* arrow = label(*widget, name);
        const QImage image = arrow->grab().toImage();
        return image.pixelColor(image.width() - 4, image.height() / 2);
    };
    const QColor red = colourAt("indicatorLabelRight");
    // The colour checks compare channels with a margin instead of exact values, so small changes
    // of shade in the pictures do not fail them.
    EXPECT_GT(red.red(), red.green() + 60) << red.name().toStdString();
    // The lead changes sides here already, 3000 to 2098; the next call raises the ratio to 3. The
    // right label must then lose its red arrow for the blank one.
    widget->setYourScore(3000, 0);
    widget->setOtherScore(1000, 0);
    const QColor green = colourAt("indicatorLabelLeft");
    EXPECT_GT(green.green(), green.blue() + 40) << green.name().toStdString();
    const QColor blank = colourAt("indicatorLabelRight");
    EXPECT_GT(blank.lightness(), 230) << blank.name().toStdString();
}
