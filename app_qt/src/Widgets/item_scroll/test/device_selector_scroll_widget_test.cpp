/*
 * Tests the device list against real models fed from cursors, with a fake service that records
 * what it is asked for. They follow the API names from the rows into the list, count the calls to
 * the listener and check that rows other than devices are left out. One case joins devices and
 * tests in a single model, shows the list and chooses a device with the mouse.
 */
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/concat_proxy_model.h"
#include "foundation/configuration_list_model.h"
#include "foundation/group_proxy_model.h"
#include "foundation/test_list_model.h"
#include "foundation/testing/fake_benchmark_service.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/rows.h"
#include "widgets/device_selector_scroll_widget.h"
#include "widgets/device_widget.h"

using namespace bsvc;

namespace {

// Counts calls, since the list must tell its listener once and not at every reset.
struct CountingListener : IDeviceSelectorCallBack {
    int calls = 0;
    void onDevicesChanged() override { ++calls; }
};

using Names = QList<QByteArray>;

class DeviceSelectorTest : public testing::Test {
protected:
    void SetUp() override { model.setService(&service); }
    // Members are destroyed in reverse order, so the list goes first, before the listener and the
    // model, and the service last.
    FakeBenchmarkService service;
    ConfigurationListModel model;
    CountingListener listener;
    DeviceSelectorScrollWidget selector;
};

}  // namespace

TEST_F(DeviceSelectorTest, CollectsTheApiNamesAndCallsBackOnce)
{
    // The names overlap and carry spaces: "CUDA" must appear once and " METAL" without its space.
    auto cursor = deviceRows({"CL|CUDA", "CUDA | METAL"});
    selector.setModel(&model);
    // The model has no rows yet, so setModel collected nothing and the listener still waits for
    // its first call.
    selector.setCallBack(&listener);
    model.setCursor(cursor);
    EXPECT_EQ(selector.apis(), (Names{"CL", "CUDA", "METAL"}));
    EXPECT_EQ(selector.computeApis(), (Names{"CL", "CUDA", "METAL"}));
    EXPECT_EQ(listener.calls, 1);

    // later names are collected, the listener is not called again
    cursor->setRows({{{"0", "Device", "dGPU", "1", " cuda |GL"}}});
    // Setting the same cursor again makes the model reset with the new row. The old names stay
    // although no row has them now.
    model.setCursor(cursor);
    EXPECT_EQ(selector.apis(), (Names{"CL", "CUDA", "METAL", "cuda", "GL"}));
    // "cuda" is collected as a name of its own, but only the upper-case form counts as a compute
    // API.
    EXPECT_EQ(selector.computeApis(), (Names{"CL", "CUDA", "METAL"}));
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(DeviceSelectorTest, ADeviceWithoutApisAddsTheEmptyName)
{
    // The rows have no "api" column, so the text read for it is empty.
    TextRow::names() = {"_id", "title", "isChecked"};
    selector.setModel(&model);
    selector.setCallBack(&listener);
    model.setCursor(cursorOf<TextRow>({{{"0", "Device", "1"}}}));
    EXPECT_EQ(selector.apis(), (Names{""}));
    EXPECT_TRUE(selector.computeApis().isEmpty());
    // The empty name makes the collection non-empty, and that is enough for the call.
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(DeviceSelectorTest, ListsOnlyTheDevicesOfTheHomePagesModel)
{
    TestListModel tests;
    tests.setService(&service);
    tests.setCursor(cursorOf<TestItem>({testItem("cl_flow", "computer_vision")}));
    GroupProxyModel groups;
    groups.setSourceModel(&tests);
    groups.sourceModelReset();
    ConcatProxyModel combined;
    // Devices go in first, so their rows and the list's widgets share positions 0 and 1; the group
    // and test rows follow.
    combined.addSourceModel(&model);
    combined.addSourceModel(&groups);
    Configuration cl = configuration(4, "CL device", "CPU", true);
    cl.setApis({tfw::ApiDefinition(tfw::ApiDefinition::CL, 1, 2)});
    Configuration cuda = configuration(9, "CUDA device", "dGPU");
    // CL is already known from the first device, so this one adds just CUDA.
    cuda.setApis({tfw::ApiDefinition(tfw::ApiDefinition::CUDA, 7, 5), tfw::ApiDefinition(tfw::ApiDefinition::CL, 3, 0)});
    model.setCursor(cursorOf<Configuration>({cl, cuda}));

    selector.resize(600, 300);
    selector.setModel(&combined);
    selector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
    // The combined model has more rows than this: the group header and its test get no widget.
    ASSERT_EQ(selector.count(), 2);
    EXPECT_EQ(selector.computeApis(), (Names{"CL", "CUDA"}));
    // every device row is shown and can be chosen
    for (int i = 0; i < 2; ++i) {
        auto* row = qobject_cast<DeviceWidget*>(selector.widgetAt(i));
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->isHidden());
        EXPECT_TRUE(row->isEnabled());
    }
    // choosing the second device asks the service for it
    QTest::mouseClick(selector.widgetAt(1)->findChild<QRadioButton*>("radioButton"), Qt::LeftButton);
    // 9 is the second configuration's own number, not its row.
    EXPECT_EQ(service.configurationSelections, (std::vector<int>{9}));
}

TEST_F(DeviceSelectorTest, AModelWithoutDeviceRowsGivesNothing)
{
    TestListModel tests;
    tests.setCursor(cursorOf<TestItem>({testItem("cl_flow", "computer_vision")}));
    selector.setCallBack(&listener);
    // The listener is in place before the rows are read, so the zero calls below come from the
    // missing names and not from the order of setup.
    selector.setModel(&tests);
    EXPECT_EQ(selector.count(), 0);
    EXPECT_TRUE(selector.apis().isEmpty());
    EXPECT_EQ(listener.calls, 0);
}
