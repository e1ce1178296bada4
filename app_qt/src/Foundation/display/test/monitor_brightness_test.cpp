/*
 * Checks the brightness arithmetic on hand-made records, then the save, apply and restore cycle on
 * a temporary directory tree that stands in for /sys. The fixture points its state at that tree,
 * so reads and writes go to plain files and raw values can be compared directly. A last test uses
 * a tree without a backlight, where saving and writing fail but the flags must still end up
 * cleared.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/monitor_brightness.h"

namespace fs = std::filesystem;

namespace {

// Starts from the zeroed record, so current is 0 until a test sets it.
MonitorBrightness withLevels(std::int32_t maxLevel, std::vector<std::uint32_t> levels)
{
    MonitorBrightness record = MonitorBrightness::zeroed();
    record.maxLevel = maxLevel;
    record.levels = std::move(levels);
    return record;
}

std::vector<std::uint32_t> percentLevels()
{
    std::vector<std::uint32_t> levels;
    for (std::uint32_t i = 0; i <= 100; ++i) levels.push_back(i);
    return levels;
}

}  // namespace

TEST(MonitorBrightness, SetFractionPicksTheLevel)
{
    struct Case {
        double x;
        std::int32_t maxLevel;
        std::vector<std::uint32_t> levels;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0.5, 100, percentLevels(), 50},
        {1.7, 100, percentLevels(), 100},
        {-0.3, 100, percentLevels(), 0},
        {0.504, 100, percentLevels(), 50},
        {0.5, 100, {}, 100},              // no levels: the maximum
        {0.5, 100, {10, 20, 40}, 100},    // no level reaches 50
        {0.3, 100, {10, 20, 40}, 30},     // 40 reaches 30: the target itself
        {0.5, 0, {}, 0},                  // display without brightness control
    };
    for (const Case& c : cases) {
        MonitorBrightness record = withLevels(c.maxLevel, c.levels);
        record.setFraction(c.x);
        EXPECT_EQ(record.current, c.expected) << "x " << c.x << " levels " << c.levels.size();
    }
}

TEST(MonitorBrightness, FractionOfTheMaximum)
{
    MonitorBrightness record = withLevels(100, percentLevels());
    record.current = 40;
    EXPECT_DOUBLE_EQ(record.fraction(), 0.4);
    // a zero record (no display control) must not divide by zero
    EXPECT_EQ(MonitorBrightness::zeroed().fraction(), 0.0);
    // A default record holds -1, unlike a zeroed one, so an unwritten record can be told from a
    // level of 0.
    EXPECT_EQ(MonitorBrightness().current, -1);
}

TEST(MonitorBrightness, BrightnessThreadWorksOnACopy)
{
    MonitorBrightness input = withLevels(100, {});
    input.current = 7;
    MonitorBrightness output;
    // A default id belongs to no thread; the routine overwrites it, which the last check compares
    // with the test's own thread.
    std::thread::id routineThread;
    EXPECT_FALSE(runBrightnessThread(
        [&routineThread](MonitorBrightness& r) {
            routineThread = std::this_thread::get_id();
            r.current += 1;
            return 0;
        },
        &input, &output));
    EXPECT_EQ(input.current, 7);
    EXPECT_EQ(output.current, 8);
    EXPECT_NE(routineThread, std::this_thread::get_id());

    MonitorBrightness fromZero;
    // Without an input the routine starts from a zeroed record. The output is copied although the
    // routine returns 1, so current turns from -1 to 0.
    runBrightnessThread([](MonitorBrightness&) { return 1; }, nullptr, &fromZero);
    EXPECT_EQ(fromZero.current, 0);
    EXPECT_EQ(fromZero.maxLevel, 0);
}

namespace {

// A fixture /sys with one backlight of 255 raw levels.
class BacklightState : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's tree.
        root_ = fs::temp_directory_path() / ("brightness_test_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        device_ = root_ / "sys/class/backlight/acpi_video0";
        fs::create_directories(device_);
        std::ofstream(device_ / "max_brightness") << "255\n";
        setRaw(102);  // 40 %
        state_.setSystemRoot(os::FilesystemRoot(root_.string()));
    }
    void TearDown() override
    {
        // Release comes before the tree is deleted, as a restore writes into it. The state is
        // destroyed only after TearDown, and its destructor then finds nothing left to release.
        DisplayKeepOn::release(state_);
        fs::remove_all(root_);
    }

    void setRaw(int raw) { std::ofstream(device_ / "brightness") << raw << "\n"; }
    int raw()
    {
        std::ifstream in(device_ / "brightness");
        // Stays -1 when the file cannot be opened, a value no test expects.
        int value = -1;
        in >> value;
        return value;
    }

    fs::path root_;
    fs::path device_;
    MonitorBrightnessState state_;
};

}  // namespace

TEST_F(BacklightState, ChangedBrightnessIsRestoredOnRelease)
{
    DisplayKeepOn::acquire(state_);
    EXPECT_TRUE(state_.displayKeptOn);
    // 102 of 255 raw steps is exactly 40 %, so the restore can get back to 102 without a rounding
    // loss.
    EXPECT_EQ(state_.savedMonitorBrightness.current, 40);
    EXPECT_EQ(state_.savedMonitorBrightness.maxLevel, 100);

    applyMonitorBrightness(0.75, state_);
    EXPECT_EQ(raw(), 191);  // 75 % of 255
    EXPECT_TRUE(state_.brightnessChanged);

    DisplayKeepOn::release(state_);
    // The saved fraction 0.4 becomes 40 % again, and 255 * 40 / 100 is 102.
    EXPECT_EQ(raw(), 102);
    EXPECT_FALSE(state_.displayKeptOn);
    EXPECT_FALSE(state_.brightnessChanged);
}

TEST_F(BacklightState, SecondAcquireKeepsTheFirstSave)
{
    DisplayKeepOn::acquire(state_);
    // Had the second acquire saved again, the record would now hold 100.
    setRaw(255);
    DisplayKeepOn::acquire(state_);
    EXPECT_EQ(state_.savedMonitorBrightness.current, 40);
}

TEST_F(BacklightState, ReleaseWithoutChangeLeavesTheDisplayAlone)
{
    DisplayKeepOn::acquire(state_);
    setRaw(12);  // the user changed it meanwhile
    // Nothing was applied, so brightnessChanged is false and the restore returns before it touches
    // the backlight.
    DisplayKeepOn::release(state_);
    EXPECT_EQ(raw(), 12);
    // released twice: nothing more happens
    DisplayKeepOn::release(state_);
    EXPECT_EQ(raw(), 12);
}

TEST(MonitorBrightnessWithoutBacklight, SaveYieldsAZeroRecordAndRestoreFails)
{
    const fs::path root = fs::temp_directory_path() / ("no_backlight_" + std::to_string(::getpid()));
    // The class directory exists but holds no backlight entry, so reading yields no level.
    fs::create_directories(root / "sys/class");
    MonitorBrightnessState state;
    state.setSystemRoot(os::FilesystemRoot(root.string()));
    DisplayKeepOn::acquire(state);
    EXPECT_EQ(state.savedMonitorBrightness.maxLevel, 0);
    EXPECT_TRUE(state.savedMonitorBrightness.levels.empty());
    MonitorBrightness record = state.savedMonitorBrightness;
    EXPECT_EQ(setMonitorBrightness(record, state.systemRoot), 1);
    // The write fails, yet the flag is set; the release then tries a restore, which fails the same
    // way, and clears the flag.
    applyMonitorBrightness(0.5, state);
    DisplayKeepOn::release(state);
    EXPECT_FALSE(state.brightnessChanged);
    fs::remove_all(root);
}
