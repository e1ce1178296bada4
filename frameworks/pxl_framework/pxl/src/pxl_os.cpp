/*
 * Provides time, sleep, logging, memory and battery queries on Linux, and keeps the loading
 * progress. The services are reached through g_os, which starts as null, so the code here tests it
 * before logging. CreateOS only returns the new object and leaves storing it to the caller. Memory
 * and battery figures are read from /proc and /sys through the filesystem root at each call and
 * are not cached.
 */
#include "pxl/pxl_os.h"

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "pxl/pxl_math.h"
#include "pxl_format.h"

namespace PXL {

OS* g_os = nullptr;

LoadingProgress g_loadingProgress;

// Without an OS object this gives 0, which the loading loop in FinishActor takes as permission to
// go on.
int CancelStatus() { return g_os ? g_os->IsCancelled(0.0f) : 0; }

namespace {

// Nanoseconds on the monotonic clock: the performance counter of this platform.
std::int64_t counterNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
constexpr std::int64_t kCounterFrequency = 1000000000;

void sleepMilliseconds(std::int64_t ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

OSImpl::OSImpl(const char* applicationName, os::FilesystemRoot root)
    : m_root(std::move(root)), m_frequency(kCounterFrequency), m_inverseFrequency(1.0 / static_cast<double>(kCounterFrequency))
{
    // Too long a name is cut to the buffer and still terminated; a null name becomes an empty one.
    std::snprintf(m_applicationName, sizeof m_applicationName, "%s", applicationName ? applicationName : "");
}

std::int32_t OSImpl::GetProcessorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is unknown, so callers get at least 1 and can divide by it.
    return n > 0 ? static_cast<std::int32_t>(n) : 1;
}

void OSImpl::SleepMs(int milliseconds) { sleepMilliseconds(milliseconds); }

// Nanoseconds become seconds and then milliseconds: a counter of 2500000 gives 2.5.
double OSImpl::GetTimeMs() { return static_cast<double>(counterNow()) * m_inverseFrequency * 1000.0; }

void OSImpl::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The message is expanded once here and then printed through "%s", so a percent sign in an
    // argument is not taken as a format again.
    const std::string text = FormatText(format, args);
    va_end(args);
    // no debugger channel here: standard error only
    std::fprintf(stderr, "%s", ("Log: " + text + "\n").c_str());
}

double OSImpl::GetBatteryLevel()
{
    const BatteryState state = QueryBatteryState(m_root);
    return state.currentCapacity / state.fullChargedCapacity;
}

bool OSImpl::IsOnExternalPower() { return QueryBatteryState(m_root).onExternalPower; }

std::uint32_t OSImpl::GetFreeMemoryMB()
{
    // MemAvailable: kB
    std::uint64_t availableKb = 0;
    std::istringstream lines(m_root.readText("/proc/meminfo").value_or(""));
    std::string key;
    // Each round reads the first word of a line. The rest of the line is skipped unless the key
    // matches, and a file without the key leaves the result at 0.
    while (lines >> key) {
        std::uint64_t value = 0;
        if (key == "MemAvailable:" && lines >> value) {
            availableKb = value;
            break;
        }
        lines.ignore(1 << 20, '\n');
    }
    // Shifting by 10 divides by 1024: 2048000 kB become 2000 MB.
    const auto mb = static_cast<std::uint32_t>(availableKb >> 10);
    if (g_os) g_os->Log("Total free memory in MB: %d", static_cast<int>(mb));
    return mb;
}

OS* CreateOS(const char* applicationName)
{
    // The 1 ms timer resolution of other systems is the default here.
    return new (std::nothrow) OSImpl(applicationName);
}

// Takes the address of the pointer so that the caller's copy is nulled too and later null tests on
// it hold.
void DestroyOS(OS** os)
{
    if (!os) return;
    delete *os;
    *os = nullptr;
}

namespace {

const char* const kPowerSupplies = "/sys/class/power_supply";

// The files a supply tells its capacity in, best first: energy (µWh), charge (µAh), or
// only a percentage.
struct CapacityFiles {
    const char* full;
    const char* now;
    long long divisor;
};
const CapacityFiles kCapacityFiles[] = {
    {"energy_full", "energy_now", 1000}, {"charge_full", "charge_now", 1000}, {nullptr, "capacity", 1}};

}  // namespace

BatteryState QueryBatteryState(const os::FilesystemRoot& root)
{
    bool hasBattery = false, discharging = true;
    BatteryState state;
    for (const std::string& name : root.list(kPowerSupplies)) {
        const std::string dir = std::string(kPowerSupplies) + "/" + name + "/";
        const std::string type = root.readLine(dir + "type").value_or("");
        if (type != "Battery" && type != "UPS") continue;
        const CapacityFiles* files = nullptr;
        // The first entry with a positive full value wins. The percentage entry has no file for
        // it, so 100 is assumed and only the presence of "capacity" is checked. An energy_full of
        // 50000000 is divided by 1000 and stored as 50000.
        for (const CapacityFiles& f : kCapacityFiles) {
            const std::optional<long long> full = f.full ? root.readInteger(dir + f.full) : std::optional<long long>(100);
            if (full && *full > 0 && (f.full || root.exists(dir + f.now))) {
                state.fullChargedCapacity = static_cast<double>(*full / f.divisor);
                files = &f;
                break;
            }
        }
        const bool shortTerm = type == "UPS";
        if (!shortTerm && root.readLine(dir + "scope").value_or("") == "Device") continue;
        if (!shortTerm) hasBattery = true;
        const auto status = root.readLine(dir + "status");
        if (!status) continue;
        // One supply with any other status, such as "Charging" or "Full", is enough to count as
        // external power.
        if (*status != "Discharging") discharging = false;
        if (!files) continue;
        if (const auto now = root.readInteger(dir + files->now); now && *now >= 0)
            state.currentCapacity = static_cast<double>(*now / files->divisor);
    }
    // A machine without a battery must run on external power; a UPS alone does not count as a
    // battery here.
    if (!hasBattery) discharging = false;
    state.onExternalPower = !discharging;
    return state;
}

void IncrementLoadingProgress(const char* label)
{
    LoadingProgress& p = g_loadingProgress;
    if (!p.enabled) return;
    p.stepTimes.push_back(static_cast<std::int64_t>(std::time(nullptr)));
    p.stepLog.push_back(static_cast<double>(p.stepCounter));
    // With a recorded table the step number looks up the percentage, and steps beyond its end show
    // 100. Without one, currentValue merely counts steps.
    if (p.useRecorded)
        p.currentValue = p.stepCounter < p.recorded.size() ? p.recorded[static_cast<size_t>(p.stepCounter)] : 100.0;
    else
        p.currentValue += 1;
    ++p.stepCounter;
    const double tolerance = 0.01f;
    // An unlabelled step is reported only if the recorded percentage moved by more than the
    // tolerance, which keeps repeated values out of the log.
    const bool report = (p.useRecorded && p.currentValue > 0 && !Math::IsNearlyEqual(p.currentValue, p.lastLogged, tolerance)) ||
                        label != nullptr;
    if (!report) return;
    p.lastLogged = p.currentValue;
    if (p.useRecorded && g_os) {
        if (label)
            g_os->Log("Loading %3.0f%% [ %s ]", p.currentValue, label);
        else
            g_os->Log("Loading %3.0f%%", p.currentValue);
    }
}

void NanoSleep(const NanoDuration& d)
{
    // From one second up, millisecond precision is enough: 2 s and 500000000 ns sleep for 2500 ms.
    if (d.seconds > 0) {
        sleepMilliseconds(d.seconds * 1000 + d.nanoseconds / 1000000);
        return;
    }
    static const double ticksPerNanosecond = static_cast<double>(kCounterFrequency) / 1e9;
    const auto ticks = static_cast<std::int64_t>(d.nanoseconds * ticksPerNanosecond);
    // Sleep may overrun, so it stops 10 ms early and the loop below spins for the rest. For
    // 25000000 ns that is 15 ms of sleep; below 11 ms it only spins.
    const std::int64_t early = d.nanoseconds / 1000000 - 10;
    // The deadline is fixed before sleeping, so that the time slept counts towards the duration.
    const std::int64_t deadline = counterNow() + ticks;
    if (early > 0) sleepMilliseconds(early);
    while (counterNow() < deadline) {
    }
}

}  // namespace PXL
