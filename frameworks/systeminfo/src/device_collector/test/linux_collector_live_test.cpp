// The Linux collector on this machine, checked against what /proc and /etc say directly.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "sysinf/linux_device_info_collector.h"

namespace sysinf {
namespace {

// Copies the stream to its end without asking for a size, since files in /proc report a length of
// 0. A file that can't be opened gives an empty string.
std::string fileText(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Value of the first "key : value" line of /proc/cpuinfo.
std::string cpuinfoValue(const std::string& key)
{
    std::istringstream lines(fileText("/proc/cpuinfo"));
    for (std::string line; std::getline(lines, line);) {
        // Only the start of the line is compared, because tabs pad the key before the colon. A key
        // that is the beginning of another one would match whichever comes first.
        if (line.compare(0, key.size(), key) != 0 || line.find(':') == std::string::npos) continue;
        std::string value = line.substr(line.find(':') + 1);
        // If the value is blank, find_first_not_of returns npos and the whole string is erased,
        // which leaves an empty value.
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
    }
    return {};
}

TEST(LinuxCollectorLive, ThisMachine)
{
    SystemInfo info;
    // The default sources are used, so this reads the running machine.
    LinuxDeviceInfoCollector().collect(info);
    for (const CpuInfo& cpu : info.cpu)
        std::cout << "cpu: " << cpu.name << ", " << cpu.minorTitle() << ", " << cpu.frequency << " MHz\n";
    std::cout << "os: " << info.os.name << " (" << info.os.build << ")\n"
              << "memory: " << info.memory.majorTitle() << " " << info.memory.details << "\n";
    for (const DisplayInfo& display : info.display)
        std::cout << "display: " << display.name << " " << display.minorTitle() << ", " << display.diagonal << " in, "
                  << display.xDpi << " x " << display.yDpi << " dpi\n";

    // Processors: the model and every online processor and core, counted here by hand.
    std::istringstream lines(fileText("/proc/cpuinfo"));
    int processors = 0;
    // Core ids repeat from package to package, so the package is part of the key: core 0 of two
    // packages counts as two cores.
    std::set<std::string> cores;
    std::string package;
    for (std::string line; std::getline(lines, line);) {
        auto value = [&] { return line.substr(line.find(':') + 1); };
        if (line.compare(0, 9, "processor") == 0) ++processors;
        // Remembered for the "core id" line, which follows "physical id" within the same processor
        // block.
        if (line.compare(0, 11, "physical id") == 0) package = value();
        if (line.compare(0, 7, "core id") == 0) cores.insert(package + "/" + value());
    }
    ASSERT_FALSE(info.cpu.empty());
    int threads = 0;
    int coreCount = 0;
    for (const CpuInfo& cpu : info.cpu) {
        EXPECT_EQ(cpuinfoValue("model name"), cpu.name);
        EXPECT_GT(cpu.frequency, 0.0);
        threads += cpu.threads;
        coreCount += cpu.cores;
    }
    // The collector has one entry per package, so the sums over all entries are compared with the
    // machine's totals.
    EXPECT_EQ(processors, threads);
    EXPECT_EQ(static_cast<int>(cores.size()), coreCount);

    // OS name from os-release.
    std::istringstream release(fileText("/etc/os-release"));
    std::string prettyName;
    // The key, the equals sign and the opening quote take 13 characters, and the closing quote is
    // one more. PRETTY_NAME="Linux" has 19, so 19 - 14 = 5 are kept. The value must be quoted.
    for (std::string line; std::getline(release, line);)
        if (line.compare(0, 12, "PRETTY_NAME=") == 0) prettyName = line.substr(13, line.size() - 14);
    EXPECT_EQ(prettyName, info.os.name);
    EXPECT_EQ("linux", info.os.shortName);

    // Memory: MemTotal, unless module tables are readable, whose sum is at least that.
    std::istringstream meminfo(fileText("/proc/meminfo"));
    std::string key;
    long long memTotalKiB = 0;
    meminfo >> key >> memTotalKiB;
    // Guards the comparison below, which relies on MemTotal being the first line.
    ASSERT_EQ("MemTotal:", key);
    // The modules hold more than MemTotal, because the kernel leaves out the memory it reserves
    // for itself; equality can be expected only without module details.
    if (info.memory.details.empty())
        EXPECT_EQ(memTotalKiB * 1024, info.memory.size);
    else
        EXPECT_GE(info.memory.size, memTotalKiB * 1024);

    // The X display (Xvfb under the test runner).
    if (std::getenv("DISPLAY")) {
        ASSERT_FALSE(info.display.empty());
        for (const DisplayInfo& display : info.display) {
            EXPECT_FALSE(display.name.empty());
            EXPECT_GT(display.widthPixels, 0);
            EXPECT_GT(display.heightPixels, 0);
        }
    } else {
        EXPECT_TRUE(info.display.empty());
    }
    EXPECT_EQ(4u, info.features.size());
    EXPECT_FALSE(info.hasMultiGpu);
}

}  // namespace
}  // namespace sysinf
