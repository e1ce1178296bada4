#pragma once

#include <vector>

#include "os/filesystem_root.h"
#include "tfw/runtime_info.h"

namespace tfw {

// Run-time readings from /sys and /proc, read anew at every call:
// - processors: the online list of /sys/devices/system/cpu (else the "processor" entries of
//   /proc/cpuinfo); clocks from cpuN/cpufreq (cpuinfo_max_freq, scaling_cur_freq, kHz), else
//   the processor's "cpu MHz" in /proc/cpuinfo; whole MHz, 0 when nothing tells;
// - battery: the system batteries of /sys/class/power_supply (type "Battery", not of device
//   scope, present), capacities summed; Discharging only while one of them discharges,
//   otherwise Charging, also without any battery; the level is 100 * now / full, not limited
//   to 100, 0 when the full capacity is unknown or 0;
// - cpuReading, gpuFrequency and temperature: 0.
class LinuxRuntimeInfo : public RuntimeInfo {
public:
    explicit LinuxRuntimeInfo(os::FilesystemRoot root = os::FilesystemRoot());

    std::int32_t cpuCount() override;
    double cpuReading(std::int32_t cpu) override;
    double cpuMaxFrequency(std::int32_t cpu) override;
    double cpuFrequency(std::int32_t cpu) override;
    double gpuFrequency() override;
    BatteryState batteryState() override;
    double batteryLevel() override;
    double temperature() override;

private:
    std::vector<int> cpuIds() const;
    double cpuClock(std::int32_t cpu, const char* cpufreqFile);

    os::FilesystemRoot root_;
};

// The name the program and the plug-ins construct.
using WindowsRuntimeInfo = LinuxRuntimeInfo;

}  // namespace tfw
