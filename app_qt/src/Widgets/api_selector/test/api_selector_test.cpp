/*
 * Drives ApiSelector with real timers and a real configuration model, but with a recorder in place
 * of both the service and the main window. A test feeds device rows through setCursor, lets the
 * event loop run and compares the recorded calls. One complete restart leaves three entries, stop,
 * start and setService, so the tests wait for 3 entries after the first restart and for 6 after
 * the second.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "foundation/configuration_list_model.h"
#include "foundation/testing/fake_benchmark_service.h"
#include "foundation/testing/qt_application.h"
#include "foundation/testing/rows.h"
#include "widgets/api_selector.h"
#include "widgets/device_widget.h"

using namespace bsvc;

namespace {

// One log of what the selector asked of the service and of the main window, in order.
struct Recorder : FakeBenchmarkService, QtUI::ServiceHolder {
    std::vector<std::string> calls;
    void stop() override { calls.push_back("stop"); }
    void start(int graphics, int compute) override
    {
        calls.push_back("start " + std::to_string(graphics) + " " + std::to_string(compute));
    }
    void setService(BenchmarkService* service) override
    {
        // Compares the pointer, so that handing over some other service shows up in the log as a
        // different text.
        calls.push_back(service == this ? "setService" : "setService(other)");
    }
};

using Calls = std::vector<std::string>;

// Waits until the condition holds, at most a few seconds.
bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }

class ApiSelectorTest : public testing::Test {
protected:
    ApiSelectorTest() : selector(&recorder, &recorder, &container)
    {
        // The model gets its service and the selector its model before any rows exist; each test
        // then triggers the first notice itself with setCursor.
        model.setService(&recorder);
        selector.setDeviceModel(&model);
    }

    // The API rows as the user sees them, with a star after a checked one: "OpenCL*", "Cuda". The
    // name comes from the model and the star from the widget, so both sides are checked.
    QStringList apiRows()
    {
        QStringList names;
        for (int row = 0; row < selector.apiList()->count(); ++row)
            if (auto* widget = qobject_cast<DeviceWidget*>(selector.apiList()->widgetAt(row)))
                names << widget->index().data().toString() + (widget->isChecked() ? "*" : "");
        return names;
    }

    // The order matters: members are destroyed in reverse, so the selector goes before its parent
    // container, which therefore does not delete it as a child, and before the model and recorder
    // it points to.
    Recorder recorder;
    ConfigurationListModel model;
    QWidget container;
    ApiSelector selector;
};

}  // namespace

TEST_F(ApiSelectorTest, FirstDeviceNoticeRestartsOnceWithTheFirstApiAfter20Ms)
{
    EXPECT_EQ(selector.width(), 700);
    // Attaching the device model in the fixture widened the parent as well.
    EXPECT_EQ(container.width(), 700);
    EXPECT_EQ(selector.apiModel(), nullptr);

    auto cursor = deviceRows({"GL|CL", "CUDA|GL"});
    QElapsedTimer clock;
    // Started before the rows are set, so the measured time includes the whole delay of the first
    // restart.
    clock.start();
    model.setCursor(cursor);
    // the notice came: the list shows both APIs, the first ticked, but nothing restarted yet
    ASSERT_NE(selector.apiModel(), nullptr);
    // GL occurs in both configurations but is not listed, as only the compute APIs reach the list.
    EXPECT_EQ(apiRows(), (QStringList{"OpenCL*", "Cuda"}));
    EXPECT_TRUE(recorder.calls.empty());

    ASSERT_TRUE(waitFor([&] { return !recorder.calls.empty(); }));
    EXPECT_GE(clock.elapsed(), 20);
    EXPECT_EQ(recorder.calls, (Calls{"stop", "start 512 16", "setService"}));
    EXPECT_EQ(selector.restartCount(), 1);

    // later resets of the devices neither notify nor restart
    model.setCursor(deviceRows({"CUDA"}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(selector.restartScheduled());
    EXPECT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(apiRows(), (QStringList{"OpenCL*", "Cuda"}));
}

TEST_F(ApiSelectorTest, TickingAnotherApiRestartsWithItsMask)
{
    // Set before the first restart; the mask is read when the service starts, so the 1 appears in
    // the start call checked below.
    selector.setGraphicsApiMask(1);
    model.setCursor(deviceRows({"CL", "CUDA"}));
    // The first restart has to be over, so that the entries after the third belong to the click
    // alone.
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 3; }));

    auto* cuda = qobject_cast<DeviceWidget*>(selector.apiList()->widgetAt(1));
    ASSERT_NE(cuda, nullptr);
    // Clicks the button inside the row, so the tick travels from the row widget through the model
    // to the selector, as it does for a user.
    cuda->findChild<QRadioButton*>()->click();
    EXPECT_EQ(apiRows(), (QStringList{"OpenCL", "Cuda*"}));
    // the restart runs after the click has returned
    EXPECT_EQ(recorder.calls.size(), 3u);
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 6; }));
    EXPECT_EQ(Calls(recorder.calls.begin() + 3, recorder.calls.end()), (Calls{"stop", "start 1 64", "setService"}));
}

TEST_F(ApiSelectorTest, ConfigurationsWithoutAComputeApiScheduleNoRestart)
{
    // a notice comes (API names exist), but none of them is a compute API
    model.setCursor(deviceRows({"GL", "GL|ES"}));
    ASSERT_NE(selector.apiModel(), nullptr);
    EXPECT_EQ(selector.apiModel()->rowCount(), 0);
    // With no row to tick, setData was not called and the model still has its initial value.
    EXPECT_EQ(selector.apiModel()->selectedApi(), 512);
    EXPECT_TRUE(apiRows().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(selector.restartScheduled());
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ApiSelectorTest, NoDevicesNoNoticeNoRestart)
{
    model.setCursor(deviceRows({}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(selector.restartScheduled());
    // Null, unlike the empty model of the test before: without devices the callback did not come
    // at all.
    EXPECT_EQ(selector.apiModel(), nullptr);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ApiSelectorTest, ARestartWaitsWhileTestsRun)
{
    bool running = true;
    int asked = 0;
    // The check refers to local variables while the selector belongs to the fixture and outlives
    // them. The test therefore ends only once no restart is pending and the timer has no reason to
    // ask again.
    selector.setBusyCheck([&] {
        ++asked;
        return running;
    });
    model.setCursor(deviceRows({"CL"}));
    // asked again after the first refusal: the restart is held back, not dropped
    ASSERT_TRUE(waitFor([&] { return asked >= 2; }));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(selector.restartPending());
    running = false;
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 3; }));
    // The mask chosen before the wait is still the one used after it.
    EXPECT_EQ(recorder.calls[1], "start 512 16");
    EXPECT_FALSE(selector.restartPending());
}

TEST_F(ApiSelectorTest, ClosingShrinksAndShowingWidens)
{
    QWidget frame;
    // 480 is the width that closing must bring back.
    frame.setGeometry(0, 0, 480, 300);
    // the geometry remembered when the device model is attached
    ApiSelector fresh(&recorder, &recorder, &frame);
    fresh.setDeviceModel(&model);
    EXPECT_EQ(frame.width(), 700);
    frame.show();
    // Closing narrows the selector to 10, hides it and returns the frame from 700 to its
    // remembered 480.
    fresh.close();
    EXPECT_EQ(fresh.width(), 10);
    EXPECT_FALSE(fresh.isVisible());
    EXPECT_EQ(frame.width(), 480);
    fresh.showSelector();
    EXPECT_EQ(fresh.width(), 700);
    EXPECT_EQ(frame.width(), 700);
    EXPECT_TRUE(fresh.isVisible());
}
