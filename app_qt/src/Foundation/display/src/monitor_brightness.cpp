/*
 * Saves, changes and restores the display brightness as a percentage while the display is kept on.
 * acquire inhibits sleep and stores the current level in the state; applyMonitorBrightness derives
 * a new level from that saved record, and release puts the saved level back only if one was
 * applied. Backlight access runs on a short-lived thread that is joined at once, so callers block
 * until it ends. The two flags in the state turn repeated acquire and release calls into no-ops.
 */
#include "foundation/monitor_brightness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "os/backlight.h"

MonitorBrightness MonitorBrightness::zeroed()
{
    MonitorBrightness record;
    record.current = 0;
    record.minLevel = 0;
    record.maxLevel = 0;
    return record;
}

double MonitorBrightness::fraction() const
{
    if (maxLevel <= 0) return 0.0;
    return static_cast<double>(current) / static_cast<double>(maxLevel);
}

void MonitorBrightness::setFraction(double x)
{
    // std::clamp lets NaN through, and converting NaN to an integer is undefined behaviour.
    if (std::isnan(x)) x = 0.0;
    x = std::clamp(x, 0.0, 1.0);
    // Rounds half up: 0.504 of 100 gives floor(50.9) = 50.
    const auto target = static_cast<std::int32_t>(std::floor(maxLevel * x + 0.5));
    for (std::uint32_t level : levels) {
        // The levels only decide whether the target can be reached; what is stored is the target
        // itself, not the level that reaches it.
        if (level >= static_cast<std::uint32_t>(target)) {
            current = target;
            return;
        }
    }
    current = maxLevel;
}

MonitorBrightnessState& MonitorBrightnessState::instance()
{
    static MonitorBrightnessState state;
    return state;
}

MonitorBrightnessState::~MonitorBrightnessState() { DisplayKeepOn::release(*this); }

void DisplayKeepOn::acquire(MonitorBrightnessState& state)
{
    // A second save would replace the original level with whatever has been applied since.
    if (state.displayKeptOn) return;
    allowDisplaySleep(false);
    saveMonitorBrightness(state);
    state.displayKeptOn = true;
}

void DisplayKeepOn::release(MonitorBrightnessState& state)
{
    if (!state.displayKeptOn) return;
    allowDisplaySleep(true);
    restoreMonitorBrightness(state);
    state.displayKeptOn = false;
}

void saveMonitorBrightness(MonitorBrightnessState& state)
{
    const os::FilesystemRoot root = state.systemRoot;
    MonitorBrightness record = MonitorBrightness::zeroed();
    runBrightnessThread([&root](MonitorBrightness& r) { return getMonitorBrightness(r, root); }, nullptr, &record);
    state.savedMonitorBrightness = record;
}

void applyMonitorBrightness(double fraction, MonitorBrightnessState& state)
{
    const os::FilesystemRoot root = state.systemRoot;
    MonitorBrightness record = state.savedMonitorBrightness;
    record.setFraction(fraction);
    runBrightnessThread([&root](MonitorBrightness& r) { return setMonitorBrightness(r, root); }, &record, nullptr);
    // Set whatever the routine returned, so a failed write still leads to a restore attempt on
    // release.
    state.brightnessChanged = true;
}

void restoreMonitorBrightness(MonitorBrightnessState& state)
{
    if (!state.brightnessChanged) return;
    applyMonitorBrightness(state.savedMonitorBrightness.fraction(), state);
    // Cleared last, because applyMonitorBrightness has just set it again.
    state.brightnessChanged = false;
}

int getMonitorBrightness(MonitorBrightness& record, const os::FilesystemRoot& root)
{
    const os::Backlight backlight(root);
    const auto level = backlight.read();
    if (!level || level->maxBrightness <= 0) {
        std::printf("No display backlight offers brightness control.\n");
        return 1;
    }
    // the levels as percentages, like the displays that report them so
    record.current = static_cast<std::int32_t>(
        std::lround(100.0 * static_cast<double>(level->brightness) / static_cast<double>(level->maxBrightness)));
    record.levels.clear();
    for (std::uint32_t percent = 0; percent <= 100; ++percent) record.levels.push_back(percent);
    record.minLevel = 0;
    record.maxLevel = 100;
    return 0;
}

int setMonitorBrightness(const MonitorBrightness& record, const os::FilesystemRoot& root)
{
    const os::Backlight backlight(root);
    const auto level = backlight.read();
    if (!level || level->maxBrightness <= 0) {
        std::printf("No display backlight offers brightness control.\n");
        return 1;
    }
    const long long percent = std::clamp<long long>(record.current, 0, 100);
    // Percent back to raw steps: 75 % of a maximum of 255 is 191.25, written as 191.
    const long long raw = std::llround(static_cast<double>(level->maxBrightness) * static_cast<double>(percent) / 100.0);
    if (!backlight.write(raw)) {
        std::printf("Cannot set the brightness of backlight '%s'.\n", backlight.firstDevice().c_str());
        return 1;
    }
    return 0;
}

// Returns true only when the thread fails with a system error, and then leaves the output
// untouched. The routine's own result is ignored. It must not throw, since an exception leaving a
// thread function ends the process.
bool runBrightnessThread(const std::function<int(MonitorBrightness&)>& routine, const MonitorBrightness* input,
                         MonitorBrightness* output)
{
    MonitorBrightness record = input ? *input : MonitorBrightness::zeroed();
    try {
        std::thread worker([&routine, &record] { routine(record); });
        worker.join();
    } catch (const std::system_error&) {
        return true;
    }
    if (output) *output = record;
    return false;
}
