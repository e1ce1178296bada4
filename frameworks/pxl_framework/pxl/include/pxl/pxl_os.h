#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "os/filesystem_root.h"

namespace PXL {

// The framework's access to the operating system, through the process-wide g_os. The
// slot order and the defaults are fixed; only Log and IsCancelled are called by the
// framework. The unnamed slots are kept as placeholders.
class OS {
public:
    // What IsCancelled answers while cancellation is set (the loaders' "loading cancelled").
    static constexpr int kCancelledStatus = 24;

    OS() = default;
    OS(const OS&) = delete;
    OS& operator=(const OS&) = delete;

    virtual std::int32_t GetProcessorCount() { return 0; }  // 0
    virtual std::int64_t Reserved1(int) { return 0; }
    virtual bool Reserved2(int) { return false; }
    virtual std::int64_t Reserved3(int) { return 0; }
    virtual std::int64_t Reserved4(int) { return 0; }
    virtual std::uint32_t Reserved5() { return 0xFFFFFFFFu; }
    virtual void SleepMs(int milliseconds) = 0;  // 6
    virtual double GetTimeMs() = 0;
    virtual const char* GetApplicationName() = 0;
    virtual void Reserved9() = 0;
    virtual void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;  // 10
    virtual std::int64_t Reserved11(const void*) { return 0; }
    virtual void Reserved12(const void*) {}
    virtual float Reserved13() { return -1.0f; }
    virtual double GetBatteryLevel() { return -1.0; }  // 14
    virtual double Reserved15() { return -1.0; }
    virtual void Reserved16(double) {}
    virtual void Reserved17(double) {}
    virtual void Reserved18(int) {}
    virtual bool IsOnExternalPower() { return true; }  // 19
    virtual const char* Reserved20() { return ""; }
    virtual void Reserved21(const void*) {}
    virtual std::uint32_t GetFreeMemoryMB() { return 0xFFFFFFFFu; }  // 22
    // kCancelledStatus while cancellation is set, else 0; the argument is not used.
    virtual int IsCancelled(float) { return m_cancelled ? kCancelledStatus : 0; }  // 23
    virtual ~OS() = default;

    // Asks the loaders to stop at their next poll; callable from any thread (the host's
    // cancel request arrives on another thread than the one that loads).
    void SetCancelled(bool cancelled) { m_cancelled = cancelled; }

protected:
    std::atomic<bool> m_cancelled{false};
};

// Null until the host stores the result of CreateOS; code that logs tests it first.
extern OS* g_os;

// What the loaders poll between steps: g_os->IsCancelled, or 0 while there is no g_os.
int CancelStatus();

// The Linux implementation. System files are read below `root` ("/" in CreateOS).
class OSImpl : public OS {
public:
    explicit OSImpl(const char* applicationName, os::FilesystemRoot root = os::FilesystemRoot());

    std::int32_t GetProcessorCount() override;
    void SleepMs(int milliseconds) override;
    double GetTimeMs() override;
    const char* GetApplicationName() override { return m_applicationName; }
    void Reserved9() override {}
    // One line "Log: " + text + "\n" on standard error.
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    double GetBatteryLevel() override;  // 1.0 without a battery
    double Reserved15() override { return 1.0; }
    void Reserved17(double value) override { m_value17 = value; }
    void Reserved18(int value) override { m_value18 = value; }
    bool IsOnExternalPower() override;
    std::uint32_t GetFreeMemoryMB() override;

private:
    os::FilesystemRoot m_root;
    std::int64_t m_frequency;  // counter ticks per second
    double m_inverseFrequency;
    char m_applicationName[2048];
    double m_value17 = 0;
    int m_value18 = 0;
};

// Allocates the platform object (null when that fails); the caller owns it.
OS* CreateOS(const char* applicationName);
// Deletes *os when set and clears it.
void DestroyOS(OS** os);

// Capacities in mWh (or mAh, or percent when a battery tells only that; the unit cancels
// out in a level), each 4294967295 while no battery tells it.
struct BatteryState {
    static constexpr double kUnknownCapacity = 4294967295.0;
    double currentCapacity = kUnknownCapacity;
    double fullChargedCapacity = kUnknownCapacity;
    bool onExternalPower = true;
};

// The power supplies under <root>/sys/class/power_supply, read afresh. Every battery that
// tells its full capacity sets it; a system battery (type "Battery" unless its scope is
// "Device", or a short-term "UPS") also sets the current capacity and, through its status,
// the power state; the last one in name order stands. Without a system battery other
// than a UPS the machine counts as on external power.
BatteryState QueryBatteryState(const os::FilesystemRoot& root = os::FilesystemRoot());

// Process-wide state of IncrementLoadingProgress. Both switches start off and the
// framework turns neither on, so by default a step does nothing.
struct LoadingProgress {
    bool enabled = false;
    bool useRecorded = false;
    std::uint64_t stepCounter = 0;
    double currentValue = 0;  // percent
    double lastLogged = 0;
    std::vector<std::int64_t> stepTimes;  // wall-clock seconds
    std::vector<double> stepLog;
    std::vector<double> recorded;  // percent to show at each step
};
extern LoadingProgress g_loadingProgress;

// One loading step; label may be null.
void IncrementLoadingProgress(const char* label);

struct NanoDuration {
    std::int64_t seconds;
    std::int32_t nanoseconds;
};
// Sleeps whole seconds plainly; a shorter duration sleeps up to 10 ms before its end and
// spins on the monotonic clock for the rest.
void NanoSleep(const NanoDuration& duration);

}  // namespace PXL
