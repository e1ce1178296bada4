#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/testing/qt_application.h"
#include "widgets/test_widget.h"

namespace {

using Log = std::vector<std::string>;

// A shown row whose signals are written down in order.
class TestWidgetTest : public testing::Test {
protected:
    void SetUp() override { gui_test::selectEnglish(); }

    TestWidget* make(TestWidget* (*factory)(const QString&, const QString&, const QStringList&, QWidget*))
    {
        row.reset(factory("cl_flow", "cl_flow_desc", {}, nullptr));
        QObject::connect(row.get(), &TestWidget::toggled,
                         [this](bool onscreen) { log.push_back(onscreen ? "toggled on-screen" : "toggled off-screen"); });
        QObject::connect(row.get(), &TestWidget::clicked, [this] { log.push_back("clicked"); });
        QObject::connect(row.get(), &TestWidget::descriptionClicked, [this] { log.push_back("description"); });
        QObject::connect(row.get(), &TestWidget::resultClicked, [this](const QModelIndex& index) {
            log.push_back("result " + (index.isValid() ? std::to_string(index.column()) : std::string("invalid")));
        });
        QObject::connect(row.get(), &SelectableWidget::selected, [this] { log.push_back("selected"); });
        row->resize(700, 75);
        row->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(row.get()));
        return row.get();
    }
    template <typename T = QWidget>
    T* child(const char* name) { return row->findChild<T*>(name); }
    // The middle of a part, in the row's coordinates.
    QPoint centreOf(const char* name)
    {
        QWidget* part = child(name);
        return part->mapTo(row.get(), part->rect().center());
    }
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
    const Case cases[] = {
        {"description", "descriptionPanel", "descriptionPanel", {"description"}},
        {"on-screen check", "onscreenCheckWidget", "onscreenCheckWidget", {"toggled on-screen", "clicked"}},
        {"off-screen check", "offscreenCheckWidget", "offscreenCheckWidget", {"toggled off-screen", "clicked"}},
        {"description to check", "descriptionPanel", "onscreenCheckWidget", {}},
        {"check to other check", "onscreenCheckWidget", "offscreenCheckWidget", {}},
    };
    make(TestWidget::createWithChecks);
    for (const Case& c : cases) {
        log.clear();
        press(centreOf(c.pressOn));
        release(centreOf(c.releaseOn));
        EXPECT_EQ(log, c.log) << c.name;
    }
    // after a mismatched release the next press starts afresh
    log.clear();
    release(centreOf("descriptionPanel"));
    EXPECT_TRUE(log.empty());
}

TEST_F(TestWidgetTest, OtherButtonsLeaveAPendingLeftPress)
{
    make(TestWidget::createWithChecks);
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
    QObject::connect(row.get(), &TestWidget::toggled, [&](bool) {
        statesSeen.push_back(row->isOnscreenChecked());
        statesSeen.push_back(row->isOffscreenChecked());
    });
    ASSERT_TRUE(row->isOnscreenChecked());
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("onscreenCheckWidget"));
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("offscreenCheckWidget"));
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("offscreenCheckWidget"));
    EXPECT_EQ(statesSeen, (std::vector<bool>{false, true, false, false, false, true}));
    EXPECT_EQ(log, (Log{"toggled on-screen", "clicked", "toggled off-screen", "clicked", "toggled off-screen", "clicked"}));
}

TEST_F(TestWidgetTest, ResultAreasCarryTheirColumn)
{
    make(TestWidget::createWithResults);
    QTest::mouseClick(row.get(), Qt::LeftButton, {}, centreOf("onscreenResultWidget"));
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
    EXPECT_EQ(row->checkedTestIds(), (QList<QByteArray>{"cl_flow"}));

    row->setEnabled(false);
    EXPECT_FALSE(child("incompatibleLabel")->isHidden());
    EXPECT_EQ(child<QLabel>("incompatibleLabel")->text(), "Close");
    EXPECT_TRUE(child("onscreenCheckLabel")->isHidden());
    EXPECT_TRUE(child("offscreenCheckWidget")->isHidden());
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
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    EXPECT_TRUE(description->text().endsWith(QChar(0x2026)));
    const int descriptionWidth = description->fontMetrics().horizontalAdvance(description->text());
    EXPECT_LE(descriptionWidth, qRound(description->width() * 1.75));
    EXPECT_GT(descriptionWidth, description->width());
    EXPECT_EQ(title->textFormat(), Qt::PlainText);

    // a resize fits the stored texts again, over a text put in as it is
    row->setTitleText("as it is");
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
    row->setOnscreenResult("Results_NA", "");
    EXPECT_EQ(row->onscreenMajorText(), "N/A");
    EXPECT_TRUE(minor->isHidden());
    EXPECT_EQ(major->alignment(), Qt::AlignCenter);
    row->setOnscreenResult("1234", "Frames/s");
    EXPECT_FALSE(minor->isHidden());
    EXPECT_EQ(row->onscreenMinorText(), "Frames/s");
    EXPECT_EQ(major->alignment(), Qt::AlignBottom | Qt::AlignHCenter);
}
