#pragma once

// What the background-task and service tests share: temporary folders, a fake machine, a
// run-time information object with a settable battery, and the data host's folder.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "sysinf/device_configurations.h"
#include "sysinf/system_info.h"
#include "tfw/runtime_info.h"

namespace service_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeFile(const fs::path& file, const std::string& content);

// A machine with OpenGL 4.6 on "Fixture GPU", one battery, a device and an OS.
void collectFixtureMachine(sysinf::SystemInfo& info);
// One OpenCL 3.0 GPU: the configuration "Fixture Vendor: Fixture GPU".
std::vector<sysinf::ClDeviceFacts> fixtureClDevices();
inline const std::string kFixtureConfiguration = "Fixture Vendor: Fixture GPU";

class FakeRuntimeInfo : public tfw::RuntimeInfo {
public:
    std::atomic<int> battery{Charging};
    std::atomic<double> level{87.0};

    std::int32_t cpuCount() override { return 1; }
    double cpuReading(std::int32_t) override { return 0.0; }
    double cpuMaxFrequency(std::int32_t) override { return 0.0; }
    double cpuFrequency(std::int32_t) override { return 0.0; }
    double gpuFrequency() override { return 0.0; }
    BatteryState batteryState() override { return static_cast<BatteryState>(battery.load()); }
    double batteryLevel() override { return level.load(); }
    double temperature() override { return 0.0; }
};

// Files a data host publishes: a dictionary, the compare database, one data file. Their
// total size in bytes.
std::uint64_t publishSyncData(const fs::path& dataRoot);

}  // namespace service_test
