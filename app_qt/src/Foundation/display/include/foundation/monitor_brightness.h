#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "os/filesystem_root.h"

// The brightness of a display as percentages: the current level and the levels it offers.
class MonitorBrightness {
public:
    // -1 everywhere, no levels.
    MonitorBrightness() = default;
    // 0 everywhere, no levels: the record a brightness thread starts from.
    static MonitorBrightness zeroed();

    // current / maxLevel; 0 when the display reported no maximum.
    double fraction() const;
    // The level for a fraction of maxLevel (clamped to 0..1): the nearest whole level, if
    // the display offers one at least that high, else maxLevel.
    void setFraction(double x);

    std::int32_t current = -1;
    std::int32_t minLevel = -1;
    std::int32_t maxLevel = -1;
    std::vector<std::uint32_t> levels;
};

// Process-wide state of the display request and the saved brightness. Its destructor
// releases a request still active at exit.
class MonitorBrightnessState {
public:
    static MonitorBrightnessState& instance();
    ~MonitorBrightnessState();

    // Where /sys is read and written; "/" unless a test points it at a fixture tree.
    void setSystemRoot(os::FilesystemRoot root) { systemRoot = std::move(root); }

    bool displayKeptOn = false;
    bool brightnessChanged = false;
    MonitorBrightness savedMonitorBrightness;
    os::FilesystemRoot systemRoot;
};

// Keeps the display on while the benchmark page is shown. GUI thread only.
class DisplayKeepOn {
public:
    // Asks for the display to stay on and saves the brightness, once until the next release.
    static void acquire(MonitorBrightnessState& state = MonitorBrightnessState::instance());
    // Lets the display sleep and puts back a brightness changed since the acquire.
    static void release(MonitorBrightnessState& state = MonitorBrightnessState::instance());
};

// False keeps the display from sleeping (screen-saver inhibit over the session bus), true
// lifts that again. Nothing happens without a session bus.
void allowDisplaySleep(bool allowSleep);

void saveMonitorBrightness(MonitorBrightnessState& state = MonitorBrightnessState::instance());
// Sets the saved brightness scaled to the fraction, and marks the brightness as changed
// (also when setting it failed).
void applyMonitorBrightness(double fraction, MonitorBrightnessState& state = MonitorBrightnessState::instance());
void restoreMonitorBrightness(MonitorBrightnessState& state = MonitorBrightnessState::instance());

// The first display backlight below the root, as percentages; 0 on success, 1 on failure.
// Failures are printed on standard output.
int getMonitorBrightness(MonitorBrightness& record, const os::FilesystemRoot& root);
int setMonitorBrightness(const MonitorBrightness& record, const os::FilesystemRoot& root);

// Runs the routine on a thread of its own over a private copy of the input (a zeroed record
// without one), waits for it and copies the record to the output. True when the thread could
// not be started; the routine's result is not reported.
bool runBrightnessThread(const std::function<int(MonitorBrightness&)>& routine, const MonitorBrightness* input,
                         MonitorBrightness* output);
