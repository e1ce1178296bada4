#pragma once

#include <cstdint>

namespace tfw {

// Live readings of the machine. Implementations keep no state, so concurrent calls on one
// instance are independent and need no lock.
class RuntimeInfo {
public:
    enum BatteryState : std::int32_t {
        Charging = 0,
        Discharging = 1,
        NotCharging = 2,
        Full = 3,
        Unknown = 4,
    };

    virtual ~RuntimeInfo() = default;
    // Logical processors; indices below run from 0 to cpuCount() - 1.
    virtual std::int32_t cpuCount() = 0;
    virtual double cpuReading(std::int32_t cpu) = 0;
    // MHz; an index out of range throws std::out_of_range.
    virtual double cpuMaxFrequency(std::int32_t cpu) = 0;
    virtual double cpuFrequency(std::int32_t cpu) = 0;
    virtual double gpuFrequency() = 0;
    virtual BatteryState batteryState() = 0;
    // Percent of the full capacity; may exceed 100.
    virtual double batteryLevel() = 0;
    // Degrees Celsius.
    virtual double temperature() = 0;
};

}  // namespace tfw
