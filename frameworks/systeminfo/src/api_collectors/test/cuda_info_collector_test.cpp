/*
 * Runs collectCudaInfo in a child process, against a fake driver or none, and checks the devices,
 * attributes and log it produces. The child prints one line per fact and the parent sorts them by
 * prefix into summary, attributes and log. The fake encodes attribute number and device ordinal in
 * nearly every value, which lets the main test work out from the values alone which attributes
 * were queried, in what order and how often.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "collector_output.h"
#include "cudaw/cudaw.h"
#include "drivers/testing/child_run.h"
#include "sysinf/cuda_info_collector.h"

using drivers_testing::ChildRun;
using drivers_testing::runInChild;
using Lines = std::vector<std::string>;

namespace {

std::string fake(const std::string& name) { return std::string(FAKES_DIR) + "/lib" + name + ".so"; }

// valueOf and positionOf prepend this, so their callers pass the short name.
constexpr const char* kPrefix = "CU_DEVICE_ATTRIBUTE_";

struct Collected {
    Lines summary;                                          // "hasCuda=...", "device ..."
    // Pairs in a vector rather than a map, because the main test checks the order of the
    // attributes as well as their values.
    std::vector<std::vector<std::pair<std::string, int>>> attributes;  // per device, in order
    Lines log;
};

// Collects in a fresh process, with the library loaded first unless the path is empty.
Collected collectInChild(const std::string& preload)
{
    const ChildRun run = runInChild([&] {
        if (!preload.empty() && cudawInit(preload.c_str()) != 0) return 3;
        LogCapture log;
        sysinf::SystemInfo info;
        // A marker value: the failure tests expect 1234 to survive, while a successful run
        // replaces it with 11040.
        info.cuda.driverVersion = 1234;
        info.cuda.devices.resize(3);  // emptied by the collector
        sysinf::collectCudaInfo(info);
        Lines lines{"hasCuda=" + std::to_string(info.hasCuda) + " driverVersion=" +
                    std::to_string(info.cuda.driverVersion) + " devices=" + std::to_string(info.cuda.devices.size())};
        for (size_t i = 0; i < info.cuda.devices.size(); ++i) {
            const sysinf::CudaDeviceInfo& d = info.cuda.devices[i];
            lines.push_back("device " + d.name + " driver=" + std::to_string(d.driverVersion) + " cc=" +
                            std::to_string(d.ccMajor) + "." + std::to_string(d.ccMinor));
            // The device index goes into each line so that the parent can regroup the flat output.
            for (const auto& a : d.attributes)
                lines.push_back("attribute " + std::to_string(i) + " " + a.first + " " + std::to_string(a.second));
        }
        for (const std::string& line : log.lines()) lines.push_back("log " + line);
        printLines(lines);
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    Collected collected;
    for (const std::string& line : withoutLoaderLines(run.lines())) {
        if (line.rfind("log ", 0) == 0) {
            collected.log.push_back(line.substr(4));
        } else if (line.rfind("attribute ", 0) == 0) {
            // Skips the 10 characters of "attribute ". The rest is split at whitespace, so "0
            // CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_BLOCK 80" gives device 0, the name and 80;
            // a name must not contain spaces.
            std::istringstream in(line.substr(10));
            size_t device = 0;
            std::string name;
            int value = 0;
            in >> device >> name >> value;
            // Grows on demand to index + 1, so a device without attributes gets an entry only if a
            // later device has some.
            if (collected.attributes.size() <= device) collected.attributes.resize(device + 1);
            collected.attributes[device].emplace_back(name, value);
        } else {
            collected.summary.push_back(line);
        }
    }
    return collected;
}

// Returns the first match, or -1 when the name was not recorded.
int valueOf(const std::vector<std::pair<std::string, int>>& attributes, const std::string& name)
{
    for (const auto& a : attributes)
        if (a.first == kPrefix + name) return a.second;
    return -1;
}

// Returns the size when the name is missing, which makes the bounds assertions in the main test
// fail before anything is indexed.
size_t positionOf(const std::vector<std::pair<std::string, int>>& attributes, const std::string& name)
{
    for (size_t i = 0; i < attributes.size(); ++i)
        if (attributes[i].first == kPrefix + name) return i;
    return attributes.size();
}

}  // namespace

TEST(CudaInfoCollector, WithoutDriverReportsTheLoaderFailure)
{
    // With no library preloaded, the collector's own attempt to load one is what fails. The three
    // placeholder devices are gone even so.
    const Collected c = collectInChild("");
    EXPECT_EQ(c.summary, (Lines{"hasCuda=0 driverVersion=1234 devices=0"}));
    EXPECT_EQ(c.log, (Lines{"2 cudawInit failed: 500"}));
}

TEST(CudaInfoCollector, FailedCuInitLeavesNoDevices)
{
    // Here the library loads and cuInit itself returns 100, so the message names a different step
    // than the loader failure.
    const Collected c = collectInChild(fake("sysinfo_fake_cuda_no_device"));
    EXPECT_EQ(c.summary, (Lines{"hasCuda=0 driverVersion=1234 devices=0"}));
    EXPECT_EQ(c.log, (Lines{"2 cuInit failed: 100"}));
}

TEST(CudaInfoCollector, RecordsEveryDeviceWithItsAnsweredAttributes)
{
    const Collected c = collectInChild(fake("sysinfo_fake_cuda"));
    EXPECT_EQ(c.summary, (Lines{"hasCuda=1 driverVersion=11040 devices=2", "device Fake GPU 0 driver=11040 cc=2.1",
                                "device Fake GPU 1 driver=11040 cc=8.6"}));
    EXPECT_TRUE(c.log.empty()) << ::testing::PrintToString(c.log);
    ASSERT_EQ(c.attributes.size(), 2u);
    // Attributes 1 to 85 make 85 entries, and five asked under a second name bring them to 90.
    EXPECT_EQ(c.attributes[0].size(), 90u);
    EXPECT_EQ(c.attributes[1].size(), 89u);  // attribute 85 rejected, the device still recorded

    const int ccMajor[] = {2, 8};
    const int ccMinor[] = {1, 6};
    for (int device = 0; device < 2; ++device) {
        SCOPED_TRACE(device);
        const auto& attributes = c.attributes[device];
        EXPECT_EQ(valueOf(attributes, "COMPUTE_CAPABILITY_MAJOR"), ccMajor[device]);
        EXPECT_EQ(valueOf(attributes, "COMPUTE_CAPABILITY_MINOR"), ccMinor[device]);

        // The fake answers 10 * attribute + ordinal: the numbers queried run from 1 up, each
        // once, except the five that are asked under a second name.
        std::map<int, int> timesAsked;
        int previous = 0;
        for (const auto& a : attributes) {
            ASSERT_EQ(a.first.rfind(kPrefix, 0), 0u) << a.first;
            // The fake answers these two with the real capability, not the encoded number, so they
            // would break the decoding below.
            if (a.first == std::string(kPrefix) + "COMPUTE_CAPABILITY_MAJOR" ||
                a.first == std::string(kPrefix) + "COMPUTE_CAPABILITY_MINOR")
                continue;
            EXPECT_EQ(a.second % 10, device) << a.first;
            // For example, 841 is attribute 84 on device 1: the last digit is the ordinal, the
            // rest the number.
            const int number = a.second / 10;
            ++timesAsked[number];
            if (number >= 27 && number <= 29) continue;  // the two groups of three, checked below
            // Equal neighbours are allowed because 8 and 12 are each asked twice in a row.
            EXPECT_GE(number, previous) << a.first;
            previous = number;
        }
        const int last = device == 0 ? 85 : 84;
        // For device 0 that is 85 - 2 = 83 distinct numbers, for device 1 it is 82.
        EXPECT_EQ(timesAsked.size(), static_cast<size_t>(last - 2));  // 75 and 76 skipped above
        for (const auto& asked : timesAsked) {
            const bool twice = asked.first == 8 || asked.first == 12 || (asked.first >= 27 && asked.first <= 29);
            EXPECT_EQ(asked.second, twice ? 2 : 1) << asked.first;
        }

        const size_t shared = positionOf(attributes, "MAX_SHARED_MEMORY_PER_BLOCK");
        ASSERT_LT(shared + 1, attributes.size());
        EXPECT_EQ(attributes[shared + 1].first, std::string(kPrefix) + "SHARED_MEMORY_PER_BLOCK");
        EXPECT_EQ(attributes[shared + 1].second, attributes[shared].second);

        const size_t layered = positionOf(attributes, "MAXIMUM_TEXTURE2D_LAYERED_WIDTH");
        const char* const group[] = {"MAXIMUM_TEXTURE2D_LAYERED_WIDTH", "MAXIMUM_TEXTURE2D_LAYERED_HEIGHT",
                                     "MAXIMUM_TEXTURE2D_LAYERED_LAYERS", "MAXIMUM_TEXTURE2D_ARRAY_WIDTH",
                                     "MAXIMUM_TEXTURE2D_ARRAY_HEIGHT", "MAXIMUM_TEXTURE2D_ARRAY_NUMSLICES"};
        // The sequence falls back from 29 to 27 where the second set of names begins, which is why
        // the ascending check leaves these numbers out.
        const int numbers[] = {27, 28, 29, 27, 28, 29};
        ASSERT_LT(layered + 5, attributes.size());
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(attributes[layered + i].first, std::string(kPrefix) + group[i]);
            EXPECT_EQ(attributes[layered + i].second, 10 * numbers[i] + device);
        }
        // Device 1 rejects attribute 85, so its list ends with 84 and no placeholder entry
        // follows.
        EXPECT_EQ(attributes.back().first,
                  std::string(kPrefix) + (device == 0 ? "MULTI_GPU_BOARD_GROUP_ID" : "MULTI_GPU_BOARD"));
    }
}
