/*
 * Overrides one environment variable for a scope: the constructor saves the earlier state and the
 * destructor puts it back.
 */
#pragma once

#include <cstdlib>
#include <string>

#include "compute_devices/compute_devices.h"

// Sets or clears the CPU-device setting for the lifetime of the object.
class CpuDeviceSetting {
public:
    explicit CpuDeviceSetting(const char* value)
    {
        // Copied into a string before the change, because setenv may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv(compute_devices::kAllowCpuDevicesVariable)) {
            old_ = old;
            hadOld_ = true;
        }
        if (value) setenv(compute_devices::kAllowCpuDevicesVariable, value, 1);
        else unsetenv(compute_devices::kAllowCpuDevicesVariable);
    }
    ~CpuDeviceSetting()
    {
        if (hadOld_) setenv(compute_devices::kAllowCpuDevicesVariable, old_.c_str(), 1);
        else unsetenv(compute_devices::kAllowCpuDevicesVariable);
    }
    CpuDeviceSetting(const CpuDeviceSetting&) = delete;
    CpuDeviceSetting& operator=(const CpuDeviceSetting&) = delete;

private:
    std::string old_;
    // Tells a variable that was set to an empty text from an unset one.
    bool hadOld_ = false;
};
