/*
 * Drives a TestWidget row with simulated mouse events and compares the signals it sends, in order,
 * with an expected list; the other tests read the texts, alignment and visibility of its labels.
 * The fixture builds the row through one of the widget's factories, appends a line to a shared log
 * for each connected signal, and finds inner parts by object name. A test therefore calls make()
 * before it uses a helper. The dictionary is one instance shared by the whole process, so a test
 * that selects another language returns to English at its end.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "widgets/test_widget.h"

namespace {

using Log = std::vector<std::string>;

// One character, not three dots, so chopped(1) removes the whole ellipsis.
constexpr QChar kEllipsis(0x2026);

// The height the label's text takes wrapped at its width, as the label paints it.
int wrappedHeight(const QLabel* label)
{
    // The rectangle has the label's real width but far more height than a text here needs. The
    // result can therefore exceed the label's own height, which is what callers test against
    // contentsRect().
    return label->fontMetrics()
        .boundingRect(QRect(0, 0, label->contentsRect().width(), 100000), label->alignment() | Qt::TextWordWrap,
                      label->text())
        .height();
}

// A shown row whose signals are written down in order.
class TestWidgetTest : public testing::Test {
protected:
    // A failed ASSERT leaves a test before its own return to English; selecting it here keeps that
    // language out of the next test.
    void SetUp() override { gui_test::selectEnglish(); }

    // The factory is a parameter so that one fixture serves plain, check and result rows. The row
    // is also kept in the member that the helpers read.
    TestWidget* make(TestWidget* (*factory)(const QString&, const QString&, const QStringList&, QWidget*))
    {
        row.reset(factory("cl_flow", "cl_flow_desc", {}, nullptr));
        // The flag tells which check was clicked, not its new state: switching the off-screen
        // check back on is logged as "toggled off-screen" too.
        QObject::connect(row.get(), &TestWidget::toggled,
                         [this](bool onscreen) { log.push_back(onscreen ? "toggled on-screen" : "toggled off-screen"); });
        QObject::connect(row.get(), &TestWidget::clicked, [this] { log.push_back("clicked"); });
        QObject::connect(row.get(), &TestWidget::descriptionClicked, [this] { log.push_back("description"); });
        // Only the column is logged, as in "result 1", because the column tells the on-screen area
        // from the off-screen one.
        QObject::connect(row.get(), &TestWidget::resultClicked, [this](const QModelIndex& index) {
            log.push_back("result " + (index.isValid() ? std::to_string(index.column()) : std::string("invalid")));
        });
        // A click on the description of a plain row logs this after "description"; on a row with
        // checks the tests expect "description" alone.
        QObject::connect(row.get(), &SelectableWidget::selected, [this] { log.push_back("selected"); });
        row->resize(700, 75);
        row->show();
        // Parts have their final places only once the window is up, and centreOf() depends on
        // them. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(row.get()));
        return row.get();
    }
    // The search goes through all descendants and gives null if none has both this name and type
    // T, so the names used in the tests must match the widget's object names.
    template <typename T = QWidget>
    T* child(const char* name) { return row->findChild<T*>(name); }
    // The middle of a part, in the row's coordinates.
    QPoint centreOf(const char* name)
    {
        QWidget* part = child(name);
        return part->mapTo(row.get(), part->rect().center());
    }
    // The event goes to the row itself, not to the part under the point, so the row has to work
    // out the area from the position.
    void press(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(row.get(), button, {}, at); }
    void release(const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(row.get(), button, {}, at);
    }

    std::unique_ptr<TestWidget> row;
    Log log;
};

}  // namespace

TEST_F(TestWidgetTest, PressAndReleaseInOneAreaAct)
{
    struct Case {
        const char* name;
        const char* pressOn;
        const char* releaseOn;
        Log log;
    };
    // The first three cases press and release in the same area and act; the last two end in
    // another area and must log nothing.
    const Case cases[] = {
        {"description", "descriptionPanel", "descriptionPanel", {"description"}},
        {"on-screen check", "onscreenCheckWidget", "onscreenCheckWidget", {"toggled on-screen", "clicked"}},
        {"off-screen check", "offscreenCheckWidget", "offscreenCheckWidget", {"toggled off-screen", "clicked"}},
        {"description to check", "descriptionPanel", "onscreenCheckWidget", {}},
        {"check to other check", "onscreenCheckWidget", "offscreenCheckWidget", {}},
    };
    // One row serves all cases, so a press left over from one case would show up in the next.
    make(TestWidget::createWithChecks);
    for (const Case& c : cases) {
        log.clear();
        press(centreOf(c.pressOn));
        release(centreOf(c.releaseOn));
        EXPECT_EQ(log, c.log) << c.name;
    }
    // after a mismatched release the next press starts afresh
    log.clear();
    // The last case ended on the wrong check. A release without a new press must not count as a
    // click on the description.
    release(centreOf("descriptionPanel"));
    EXPECT_TRUE(log.empty());
}

TEST_F(TestWidgetTest, OtherButtonsLeaveAPendingLeftPress)
{
    make(TestWidget::createWithChecks);
    // This left press stays pending through the right and middle clicks below, each of which would
    // log something if the row ignored the button. The left release at the end still completes it.
    press(centreOf("onscreenCheckWidget"));
    press(centreOf("descriptionPanel"), Qt::RightButton);
    release(centreOf("descriptionPanel"), Qt::RightButton);
    press(centreOf("offscreenCheckWidget"), Qt::MiddleButton);
    release(centreOf("offscreenCheckWidget"), Qt::MiddleButton);
    EXPECT_TRUE(log.empty());
    release(centreOf("onscreenCheckWidget"));
    EXPECT_EQ(log, (Log{"toggled on-screen", "clicked"}));
}

TEST_F(TestWidgetTest, ACheckClickFlipsItsCheckFirst)
{
    make(TestWidget::createWithChecks);
    std::vector<bool> statesSeen;
    // Both checks are read while the signal is being delivered, so the values show that the flip
    // comes before the signal.
    QObject::connect(row.get(), &TestWidget::toggled, [&](bool) {
        statesSeen.push_back(row->isOnscreenChecked());
        statesSeen.push_back(row->isOffscreenChecked());
    });
    ASSERT_TRUE(row->isOnscreenChecked());
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("onscreenCheckWidget"));
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("offscreenCheckWidget"));
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("offscreenCheckWidget"));
    // Two values per click, on-screen first. Both checks start on: the first click gives false,
    // true; the second turns off-screen off, giving false, false; the third turns it on again,
    // giving false, true.
    EXPECT_EQ(statesSeen, (std::vector<bool>{false, true, false, false, false, true}));
    EXPECT_EQ(log, (Log{"toggled on-screen", "clicked", "toggled off-screen", "clicked", "toggled off-screen", "clicked"}));
}

TEST_F(TestWidgetTest, ResultAreasCarryTheirColumn)
{
    make(TestWidget::createWithResults);
    // No index has been set yet, so the click reports an invalid one.
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("onscreenResultWidget"));
    // Two columns are needed: the row is given the index of column 0, and the off-screen area is
    // expected to report column 1.
    QStandardItemModel model(3, 2);
    row->setIndex(model.index(2, 0));
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("onscreenResultWidget"));
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("offscreenResultWidget"));
    EXPECT_EQ(log, (Log{"result invalid", "result 0", "result 1"}));
    // results are no checks
    EXPECT_TRUE(child("checkPanel")->isHidden());
}

TEST_F(TestWidgetTest, APlainRowReactsOnlyToItsDescription)
{
    make(TestWidget::create);
    // without panels the description takes the whole row
    EXPECT_EQ(child("descriptionPanel")->width(), row->width() - 1);
    QTest::mouseClick(row.get(), Qt::RightButton, {}, centreOf("descriptionPanel"));
    EXPECT_TRUE(log.empty());
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("descriptionPanel"));
    EXPECT_EQ(log, (Log{"description", "selected"}));
    // The background colour shows the selection: #f5fcee while selected, #fff after deselect().
    EXPECT_TRUE(child("descriptionPanel")->styleSheet().contains("#f5fcee"));
    row->deselect();
    EXPECT_TRUE(child("descriptionPanel")->styleSheet().contains("#fff"));
    EXPECT_TRUE(child("verticalLine0")->isHidden());
}

TEST_F(TestWidgetTest, ADisabledRowShowsWhyAndKeepsItsChecks)
{
    make(TestWidget::createWithChecks);
    row->setOnscreenTestId("cl_flow");
    row->setOffscreenTestId("cl_flow_off");
    row->setOffscreenChecked(false);
    row->setIncompatibleText("Close");
    // Only a checked side contributes its id; off-screen was switched off above.
    EXPECT_EQ(row->checkedTestIds(), (QList<QByteArray>{"cl_flow"}));

    // Disabling puts the reason in place of the on-screen check and hides the off-screen area.
    row->setEnabled(false);
    EXPECT_FALSE(child("incompatibleLabel")->isHidden());
    EXPECT_EQ(child<QLabel>("incompatibleLabel")->text(), "Close");
    EXPECT_TRUE(child("onscreenCheckLabel")->isHidden());
    EXPECT_TRUE(child("offscreenCheckWidget")->isHidden());
    // Neither setter may change a check while the row is disabled. The on-screen check stays on,
    // yet checkedTestIds() is empty.
    row->setOnscreenChecked(false);
    row->setChecked(false);
    EXPECT_TRUE(row->isOnscreenChecked());
    EXPECT_TRUE(row->checkedTestIds().isEmpty());
    // a disabled row gets no clicks; a click made for it is reported, the check stays
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("onscreenCheckWidget"));
    EXPECT_TRUE(log.empty());
    row->clickCheckOnscreen();
    EXPECT_TRUE(row->isOnscreenChecked());
    EXPECT_EQ(log, (Log{"toggled on-screen", "clicked"}));

    row->setEnabled(true);
    EXPECT_TRUE(child("incompatibleLabel")->isHidden());
    EXPECT_FALSE(child("onscreenCheckLabel")->isHidden());
    // the owner shows the off-screen check again
    EXPECT_TRUE(child("offscreenCheckWidget")->isHidden());
    row->setOffscreenCheckVisible(true);
    EXPECT_TRUE(row->isOffscreenCheckVisible());
}

TEST_F(TestWidgetTest, TitleAndDescriptionAreElidedToTheirLabels)
{
    make(TestWidget::createWithChecks);
    const QString longText = QString("A very long test title that cannot fit ").repeated(8);
    row->setTitle(longText);
    row->setDescription(longText);
    auto* title = child<QLabel>("titleLabel");
    auto* description = child<QLabel>("descriptionLabel");
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
    // The title has a single line, so its plain text width must fit.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    // the description takes the label's lines, the last one ending in the ellipsis
    EXPECT_TRUE(description->text().endsWith(QChar(0x2026)));
    EXPECT_LE(wrappedHeight(description), description->contentsRect().height());
    // Laid out on one line the text would be wider than the label, so it really uses more than one
    // line.
    EXPECT_GT(description->fontMetrics().horizontalAdvance(description->text()), description->width());
    EXPECT_EQ(title->textFormat(), Qt::PlainText);

    // a resize fits the stored texts again, over a text put in as it is
    row->setTitleText("as it is");
    // setTitle() keeps the key, whose English text is "Flow (OpenCL)"; setTitleText() only changes
    // what is shown. The resize from 700 to 800 therefore brings the title back.
    row->setTitle("cl_flow");
    row->setTitleText("as it is");
    row->resize(800, 75);
    EXPECT_EQ(title->text(), "Flow (OpenCL)");
}

TEST_F(TestWidgetTest, AResultWithoutMinorTextIsCentred)
{
    make(TestWidget::createWithResults);
    auto* major = child<QLabel>("onscreenMajorLabel");
    auto* minor = child<QLabel>("onscreenMinorLabel");
    // With an empty minor text its label is hidden and the major one is centred; with a unit the
    // major text moves to the bottom, next to the minor label.
    row->setOnscreenResult("Results_NA", "");
    EXPECT_EQ(row->onscreenMajorText(), "N/A");
    EXPECT_TRUE(minor->isHidden());
    EXPECT_EQ(major->alignment(), Qt::AlignCenter);
    row->setOnscreenResult("1234", "Frames/s");
    EXPECT_FALSE(minor->isHidden());
    EXPECT_EQ(row->onscreenMinorText(), "Frames/s");
    EXPECT_EQ(major->alignment(), Qt::AlignBottom | Qt::AlignHCenter);
}

// A long description in any language shows as many whole lines as its label holds, the last
// ending in an ellipsis: no line is cut off below the label's edge.
TEST_F(TestWidgetTest, ALongDescriptionEndsInAnEllipsisOnItsLastShownLine)
{
    // Japanese and Chinese systems put the CJK fallback family first, which has neither "…"
    // nor "."
    const QString cjkFirst = "Droid Sans Fallback";
    struct Case {
        const char* locale;
        const char* description;
        QString family;
    } cases[] = {{"ja_JP", "cl_contour_128_desc", cjkFirst}, {"ja_JP", "cl_swell_desc", ""},
                 {"zh_CN", "cl_contour_256_desc", cjkFirst}, {"de_DE", "cl_contour_128_desc", ""},
                 {"ru_RU", "cl_contour_128_desc", ""},       {"en_GB", "cl_exposure_2k_desc", ""}};
    make(TestWidget::createWithResults);
    // a row of the results list in a window 1280 pixels wide
    row->resize(825, 75);
    auto* description = child<QLabel>("descriptionLabel");
    // The layout follows the resize through the event loop, so the test waits until the label has
    // its new width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return description->width() > 300; }));
    // Each case starts from this font, so a family set for one case does not carry over to the
    // next.
    const QFont plain = description->font();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.description + " " + c.family.toStdString());
        QFont font = plain;
        if (!c.family.isEmpty()) font.setFamily(c.family);
        description->setFont(font);
        ASSERT_EQ(description->font().pixelSize(), 14);
        // Font and language are set before the description, so that the text is fitted with both
        // in place.
        QtUI::Dictionary::instance().selectLanguage(c.locale);
        row->setDescription(c.description);
        const QString whole = row->localizedDescription();
        // Guards the case itself: a text that fitted into two lines would need no ellipsis.
        ASSERT_GT(description->fontMetrics().horizontalAdvance(whole), 2 * description->width()) << "a long text";
        EXPECT_TRUE(description->text().endsWith(kEllipsis)) << description->text().toStdString();
        // Without its ellipsis the shown text must be an unchanged beginning of the whole one.
        EXPECT_TRUE(whole.startsWith(description->text().chopped(1))) << description->text().toStdString();
        EXPECT_LE(wrappedHeight(description), description->contentsRect().height())
            << description->text().toStdString();
        // the row's height leaves the description two lines
        EXPECT_GT(description->fontMetrics().horizontalAdvance(description->text()), description->width());
    }
    gui_test::selectEnglish();
}

// A score shows its unit in the reader's language; a status shows as a whole.
TEST_F(TestWidgetTest, AResultShowsItsUnitInTheLanguage)
{
    // The number is kept as written, even 1.23457e+06, and so is a trailing "*"; only the unit is
    // translated. A text with an unknown unit passes through unchanged.
    struct Case {
        const char* locale;
        const char* major;
        const char* shown;
    } cases[] = {
        {"de_DE", "43.9066 Iterations/s", "43.9066 Iterationen/s"},
        {"ja_JP", "43.9066 Iterations/s", "43.9066 反復/秒"},
        {"ru_RU", "1234.57 MPixels/s*", "1234.57 млн пикселей/с*"},
        {"zh_CN", "1.23457e+06 MVoxels/s", "1.23457e+06 百万体素/秒"},
        {"en_GB", "43.9066 Iterations/s", "43.9066 Iterations/s"},
        {"de_DE", "STATUS_FAILED", "Fehlgeschlagen"},
        {"ja_JP", "Results_NA", "該当なし"},
        {"de_DE", "12 units nobody knows", "12 units nobody knows"},
    };
    make(TestWidget::createWithResults);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.major);
        QtUI::Dictionary::instance().selectLanguage(c.locale);
        row->setOnscreenResult(c.major, "");
        // The two sides get different minor texts, yet both must show the same major text.
        row->setOffscreenResult(c.major, "configuration");
        EXPECT_EQ(row->onscreenMajorText().toStdString(), c.shown);
        EXPECT_EQ(row->offscreenMajorText().toStdString(), c.shown);
    }
    gui_test::selectEnglish();
}

// The row's layout can give the labels another width without the row changing size (a panel
// shown or hidden): the texts are fitted again to the new width.
TEST_F(TestWidgetTest, TextsFitAgainWhenThePanelsChangeTheLabelsWidth)
{
    make(TestWidget::createWithChecks);
    auto* title = child<QLabel>("titleLabel");
    auto* description = child<QLabel>("descriptionLabel");
    const int narrow = description->width();
    // Hiding the panel widens the labels, so the texts set below are first fitted to the larger
    // width.
    row->setCheckPanelVisible(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return description->width() > narrow; }));
    QtUI::Dictionary::instance().selectLanguage("ja_JP");
    row->setTitle(QString("A very long test title that cannot fit ").repeated(8));
    row->setDescription("cl_contour_128_desc");

    // The labels shrink back while the row stays at 700 x 75. Texts still cut for the larger width
    // would fail the checks below.
    row->setCheckPanelVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return description->width() == narrow; }));
    EXPECT_TRUE(description->text().endsWith(kEllipsis));
    EXPECT_LE(wrappedHeight(description), description->contentsRect().height()) << description->text().toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    gui_test::selectEnglish();
}

// Lines are laid out in fractional pixels: at no row width does the ellipsis of the last shown
// line wrap onto a line below it.
TEST_F(TestWidgetTest, TheEllipsisStaysOnTheLastShownLineAtEveryWidth)
{
    make(TestWidget::createWithChecks);
    auto* description = child<QLabel>("descriptionLabel");
    QFont font = description->font();
    font.setFamily("Droid Sans Fallback");
    description->setFont(font);
    QtUI::Dictionary::instance().selectLanguage("ja_JP");
    for (const char* key : {"cl_facet_l3_desc", "cl_contour_128_desc", "cl_swell_desc"}) {
        row->setDescription(key);
        // Covers 101 even widths for each of the three texts, since the rounding of a line depends
        // on the exact width.
        for (int width = 560; width <= 760; width += 2) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(width));
            row->resize(width, 75);
            ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() == width; }));
            // Delivers the layout events still queued after the resize, so that the label is read
            // at its new width.
            QCoreApplication::sendPostedEvents();
            if (description->text() == row->localizedDescription()) continue;  // all of it fits
            EXPECT_TRUE(description->text().endsWith(kEllipsis));
            EXPECT_LE(wrappedHeight(description), description->contentsRect().height())
                << description->text().toStdString();
        }
    }
    gui_test::selectEnglish();
}
