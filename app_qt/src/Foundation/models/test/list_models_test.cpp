/*
 * Checks the two editable list models, which turn check mark edits into calls on a benchmark
 * service. A fake service records the calls, so each test makes an edit through setData() and
 * compares the recorded ids with what it expects. The models do not change their own rows: a new
 * mark shows only once the cursor delivers it. Refused edits must return false and leave the
 * record empty.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "foundation/configuration_list_model.h"
#include "foundation/item_roles.h"
#include "foundation/test_list_model.h"
#include "foundation/testing/fake_benchmark_service.h"
#include "foundation/testing/rows.h"

using namespace bsvc;

namespace {

constexpr auto kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// The service is declared first because the model is given its address and must not outlive it.
class ConfigurationListModelTest : public testing::Test {
protected:
    void SetUp() override { model.setService(&service); }
    FakeBenchmarkService service;
    ConfigurationListModel model;
    QAbstractItemModelTester tester{&model, kFatal};
};

class TestListModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        model.setService(&service);
        // Row 0 is an ordinary test and row 1 a run-alone test, as set by the last argument.
        model.setCursor(cursorOf<TestItem>({testItem("cl_flow", "computer_vision"),
                                            testItem("cl_lumen", "hqcgi_rendering", false, true)}));
    }
    FakeBenchmarkService service;
    TestListModel model;
    QAbstractItemModelTester tester{&model, kFatal};
};

using Selections = std::vector<std::pair<std::string, bool>>;

}  // namespace

TEST_F(ConfigurationListModelTest, MarksEveryIndexAsADeviceRow)
{
    // The role is answered without looking at the index, so even an invalid one gives true.
    EXPECT_EQ(model.data(QModelIndex(), DeviceRowRole), QVariant(true));
    model.setCursor(cursorOf<Configuration>({configuration(0, "PoCL", "CPU")}));
    EXPECT_EQ(model.index(0, 0).data(DeviceRowRole), QVariant(true));
    EXPECT_EQ(model.index(0, 0).data(Qt::DisplayRole).toString(), "PoCL");
}

TEST_F(ConfigurationListModelTest, AnswersTypeAndCommentForTheDeviceRows)
{
    Configuration broken = configuration(1, "GPU", "dGPU");
    // The error text is what the major role shows; the type appears as the tool tip.
    broken.setError("STATUS_DRIVER_TOO_OLD");
    model.setCursor(cursorOf<Configuration>({configuration(0, "PoCL", "CPU-iGPU", true), broken}));
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), "CPU-iGPU");
    EXPECT_EQ(model.index(0, 0).data(MajorRole).toString(), "");
    EXPECT_EQ(model.index(1, 0).data(Qt::ToolTipRole).toString(), "dGPU");
    EXPECT_EQ(model.index(1, 0).data(MajorRole).toString(), "STATUS_DRIVER_TOO_OLD");
    EXPECT_FALSE(model.index(1, 0).data(MinorRole).isValid());
}

TEST_F(ConfigurationListModelTest, ASingleConfigurationCannotBeChanged)
{
    auto cursor = cursorOf<Configuration>({configuration(0, "PoCL", "CPU", true)});
    model.setCursor(cursor);
    // With one configuration there is nothing to choose, so the row is disabled although it stays
    // checkable.
    EXPECT_EQ(model.flags(model.index(0, 0)), Qt::ItemFlags(Qt::ItemIsUserCheckable));

    // A second configuration enables both rows, including the one that was disabled before.
    cursor->setRows({configuration(0, "PoCL", "CPU", true), configuration(1, "GPU", "dGPU")});
    EXPECT_EQ(model.flags(model.index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.flags(model.index(1, 0)), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
}

TEST_F(ConfigurationListModelTest, CheckingSelectsTheConfigurationById)
{
    // The ids 3 and 7 differ from the rows 0 and 1, so passing a row number by mistake would show.
    model.setCursor(cursorOf<Configuration>({configuration(3, "PoCL", "CPU", true), configuration(7, "GPU", "dGPU")}));
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    // This row is already checked, and the request is still sent.
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(service.configurationSelections, (std::vector<int>{7, 3}));
    // the check mark waits for the service's refresh
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST_F(ConfigurationListModelTest, IgnoresEverythingButChecking)
{
    model.setCursor(cursorOf<Configuration>({configuration(0, "PoCL", "CPU", true), configuration(1, "GPU", "dGPU")}));
    // A configuration is replaced by checking another one, so removing a mark is refused, and so
    // is a partial mark.
    EXPECT_FALSE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::PartiallyChecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::EditRole));
    EXPECT_FALSE(model.setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(service.configurationSelections.empty());
}

TEST_F(TestListModelTest, ForwardsTheSelectionByTestId)
{
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Only Checked selects; a partial mark is sent as false, just like Unchecked.
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::PartiallyChecked, Qt::CheckStateRole));
    EXPECT_EQ(service.testSelections, (Selections{{"cl_flow", true}, {"cl_flow", false}, {"cl_flow", false}}));
}

TEST_F(TestListModelTest, ARunAloneTestWaitsForConfirmation)
{
    QSignalSpy asked(&model, &TestListModel::runAloneSelected);
    // False tells the view that nothing was set; the model has only asked through its signal.
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked[0][0].value<std::string>(), "cl_lumen");
    EXPECT_TRUE(service.testSelections.empty());

    // Stands for the user's consent. It selects by id directly and does not go through setData(),
    // which would ask again.
    model.runAlone("cl_lumen");
    EXPECT_EQ(service.testSelections, (Selections{{"cl_lumen", true}}));
}

// The question is tied to selecting, so removing the mark goes straight to the service.
TEST_F(TestListModelTest, UncheckingARunAloneTestNeedsNoConfirmation)
{
    QSignalSpy asked(&model, &TestListModel::runAloneSelected);
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(service.testSelections, (Selections{{"cl_lumen", false}}));
}

TEST_F(TestListModelTest, IgnoresOtherRoles)
{
    // Both edits are turned away before the service is reached, one for its role and one for its
    // invalid index.
    EXPECT_FALSE(model.setData(model.index(0, 0), "x", Qt::EditRole));
    EXPECT_FALSE(model.setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(service.testSelections.empty());
}
