/*
 * Drives the real page and list models through their widgets and checks what reaches a recording
 * service. The page and both models share that service, so runs, group ticks and test ticks all
 * end up in one object. Widgets are found by their object names in the form, so renaming one there
 * breaks these tests. The battery question arrives through the event loop, so its test waits for
 * results instead of checking at once.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "foundation/testing/message_box_answers.h"
#include "foundation/configuration_list_model.h"
#include "presentation/home_page.h"
#include "foundation/item_roles.h"
#include "foundation/test_list_model.h"
#include "foundation/testing/fake_benchmark_service.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/rows.h"
#include "widgets/api_selector.h"
#include "widgets/description_widget.h"
#include "widgets/group_widget.h"
#include "widgets/item_scroll_widget.h"

using namespace bsvc;

namespace {

// Keeps the calls in order, so a test can compare the whole sequence and catch an extra or missing
// one.
struct HomeService : FakeBenchmarkService {
    std::vector<std::string> runs;
    std::vector<std::pair<std::string, bool>> groupSelections;
    std::string corporate = "false";
    void runAllTests() override { runs.push_back("all"); }
    void runSelectedTests() override { runs.push_back("selected"); }
    // The group id is copied into a std::string, so the record stays valid after the caller's
    // buffer is gone.
    void setGroupSelection(const char* group, bool selected) override { groupSelections.emplace_back(group, selected); }
    const char* getConfig(ConfigIndex index) override
    {
        if (index == ConfigIndex::Version) return "2.0.2";
        // Points into the member string, so a changed value shows the next time the page asks for
        // it.
        if (index == ConfigIndex::Corporate) return corporate.c_str();
        return "";
    }
};

class HomePageTest : public testing::Test {
protected:
    // Models and page are connected before the cursors are set, so the rows travel the same path
    // as later updates. Row 0 of the joined list is the device, and row 1 is the game_effects
    // group. cl_stability alone has the last flag set, and its tick asks first.
    HomePageTest()
    {
        tests.setService(&service);
        configurations.setService(&service);
        page.setConfigurationModel(&configurations);
        page.setTestModel(&tests);
        page.setService(&service);
        configurations.setCursor(cursorOf<Configuration>({configuration(0, "Device A", "GPU", true)}));
        tests.setCursor(cursorOf<TestItem>({testItem("cl_swell", "game_effects", true),
                                            testItem("cl_contour_128", "advanced_compute"),
                                            testItem("cl_stability", "battery", false, true)}));
        page.resize(1280, 600);
        // isVisible on a child is true only while its parents show too, so the visibility checks
        // need the page shown.
        page.show();
    }
    ~HomePageTest() override { page.hide(); }

    template <typename T>
    T* child(const char* name)
    {
        // An unknown name or a wrong type gives null, which the helpers and most tests use without
        // a check.
        return page.findChild<T*>(name);
    }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    bool shown(const char* name) { return child<QWidget>(name)->isVisible(); }
    // The list row of the test, column 0.
    QModelIndex testRow(const QString& title)
    {
        QAbstractItemModel* list = page.listModel();
        // Group rows are skipped, so a group whose title equals the wanted text is not taken for a
        // test. No match gives an invalid index.
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->index(row, 0).data().toString() == title && !list->index(row, 0).data(GroupRowRole).toBool())
                return list->index(row, 0);
        return QModelIndex();
    }

    // Members are destroyed in reverse order: the page goes first, while the models and the
    // service it points to still exist.
    HomeService service;
    ConfigurationListModel configurations;
    TestListModel tests;
    QtUI::HomePage page;
};

}  // namespace

TEST_F(HomePageTest, StartRunsAllTestsUnlessTheSelectionIsOpen)
{
    EXPECT_EQ(button("startButton")->text(), "Start all");
    EXPECT_EQ(button("selectButton")->text(), "Test select");
    EXPECT_EQ(child<QLabel>("versionLabel")->text(), "2.0.2");
    EXPECT_FALSE(shown("testSelectionPanel"));
    button("startButton")->click();
    EXPECT_EQ(service.runs, (std::vector<std::string>{"all"}));

    button("selectButton")->click();
    EXPECT_TRUE(shown("testSelectionPanel"));
    EXPECT_EQ(button("startButton")->text(), "Start");
    EXPECT_EQ(button("selectButton")->text(), "Close");
    button("startButton")->click();
    // Both start buttons lead to the same handler, so these two clicks give two "selected"
    // entries.
    button("selectorStartButton")->click();
    EXPECT_EQ(service.runs, (std::vector<std::string>{"all", "selected", "selected"}));

    button("selectorCloseButton")->click();
    EXPECT_FALSE(shown("testSelectionPanel"));
    EXPECT_EQ(button("startButton")->text(), "Start all");
    // With the panel closed, the same button runs everything again.
    button("startButton")->click();
    EXPECT_EQ(service.runs.back(), "all");
}

TEST_F(HomePageTest, AGroupTickSelectsTheGroupInTheService)
{
    button("selectButton")->click();
    auto* list = child<ItemScrollWidget>("testSelectScrollWidget");
    std::vector<GroupWidget*> groups;
    // The list mixes device, group and test rows; the cast is null for the others, which leaves
    // the three group headers.
    for (int row = 0; row < list->count(); ++row)
        if (auto* group = qobject_cast<GroupWidget*>(list->widgetAt(row))) groups.push_back(group);
    ASSERT_EQ(groups.size(), 3u);
    // the first group (its one test ticked) is unticked by the click; the second ticked
    QTest::mouseClick(groups[0], Qt::LeftButton);
    QTest::mouseClick(groups[1], Qt::LeftButton);
    EXPECT_EQ(service.groupSelections,
              (std::vector<std::pair<std::string, bool>>{{"game_effects", false}, {"advanced_compute", true}}));
    // the role coming with the signal is not looked at
    page.listModel()->setData(page.listModel()->index(1, 0), Qt::Checked, Qt::EditRole);
    // Row 0 is the device, so row 1 is the game_effects header, and the new tick is recorded as
    // true.
    EXPECT_EQ(service.groupSelections.back(), (std::pair<std::string, bool>{"game_effects", true}));
}

TEST_F(HomePageTest, TheBatteryTestIsSelectedOnlyWhenTheDialogIsAccepted)
{
    const QModelIndex battery = testRow("cl_stability");
    ASSERT_TRUE(battery.isValid());
    app_test::MessageBoxAnswers answers;

    // The answer is queued before the tick, because the dialog opens during the wait below and
    // needs its answer ready.
    answers.add(false);
    // False because the tick is not taken yet: the model only asks the page to put the question.
    EXPECT_FALSE(page.listModel()->setData(battery, Qt::Checked, Qt::CheckStateRole));
    // Waiting runs the event loop, which delivers the queued signal and so opens the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.titles.size() == 1; }, 30000));
    EXPECT_EQ(answers.titles[0], "Battery Test");
    EXPECT_TRUE(service.testSelections.empty());

    answers.add(true);
    page.listModel()->setData(battery, Qt::Checked, Qt::CheckStateRole);
    // Waits for the selection itself, which comes after the accepted answer, not just for the
    // dialog to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.testSelections.empty(); }, 30000));
    EXPECT_EQ(service.testSelections, (std::vector<std::pair<std::string, bool>>{{"cl_stability", true}}));
    // Index 1 is the second question, as the refused one was recorded first.
    EXPECT_TRUE(answers.texts[1].contains("battery test")) << answers.texts[1].toStdString();
    answers.stop();
}

TEST_F(HomePageTest, TheSameDescriptionTwiceShowsThenHidesIt)
{
    button("selectButton")->click();
    auto* list = child<ItemScrollWidget>("testSelectScrollWidget");
    auto* description = child<DescriptionWidget>("descriptionPanel");
    const QModelIndex swell = testRow("cl_swell");
    const QModelIndex contour = testRow("cl_contour_128");
    // Emitting the list's signal directly tests the page's handler without depending on where a
    // row places its description control.
    emit list->descriptionClicked(swell);
    EXPECT_TRUE(description->isVisible());
    EXPECT_FALSE(shown("controlPanel"));
    EXPECT_EQ(description->title(), "cl_swell");
    EXPECT_EQ(description->description(), "cl_swell_desc");
    EXPECT_TRUE(description->findChild<QLabel*>("testPictureLabel")->styleSheet().contains("/opt/calcuvia/images/cl_swell_full.png"));

    // A different row while the panel is open changes the content and keeps it visible; repeating
    // that row then hides it.
    emit list->descriptionClicked(contour);
    EXPECT_TRUE(description->isVisible());
    EXPECT_EQ(description->title(), "cl_contour_128");
    emit list->descriptionClicked(contour);
    EXPECT_FALSE(description->isVisible());
    EXPECT_TRUE(shown("controlPanel"));

    // leaving the selection view closes the description
    emit list->descriptionClicked(swell);
    EXPECT_TRUE(description->isVisible());
    // The selection panel is open, so this click takes the closing branch, which also puts the
    // control panel back.
    button("selectButton")->click();
    EXPECT_FALSE(description->isVisible());
    EXPECT_TRUE(shown("controlPanel"));
}

TEST_F(HomePageTest, TheSelectorOpensInPlaceOfTheButtonsAndToggles)
{
    HomeService restartService;
    struct : QtUI::ServiceHolder {
        void setService(BenchmarkService*) override {}
    } holder;
    // No delete is needed: setApiSelector gives the selector a parent inside the page, which the
    // parent check below confirms.
    auto* selector = new ApiSelector(&restartService, &holder, nullptr);
    page.setApiSelector(selector);
    EXPECT_EQ(selector->parentWidget(), child<QWidget>("apiSelectorContent"));
    EXPECT_FALSE(shown("buttonsWidget"));
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(button("apiSelectButton")->text(), "Select");
    // the selector lists the page's device rows
    EXPECT_EQ(selector->deviceList()->count(), 1);

    // Embedding counts as open, so the first click closes the selector and the second opens it.
    // The label leaves its initial "Select" for good after the first toggle.
    button("apiSelectButton")->click();
    EXPECT_FALSE(selector->isVisible());
    EXPECT_TRUE(shown("buttonsWidget"));
    EXPECT_FALSE(shown("apiSelectorContent"));
    EXPECT_EQ(button("apiSelectButton")->text(), "Select API and device");
    button("apiSelectButton")->click();
    EXPECT_TRUE(selector->isVisible());
    EXPECT_FALSE(shown("buttonsWidget"));
    EXPECT_EQ(button("apiSelectButton")->text(), "Ok");
}

TEST_F(HomePageTest, TheCorporateEditionNamesItselfInTheVersionLine)
{
    service.corporate = "true";
    // The fixture already filled the version line with the plain version; localize makes the page
    // ask the service again.
    page.localize();
    EXPECT_EQ(child<QLabel>("versionLabel")->text(), "Corporate Version 2.0.2");
}
