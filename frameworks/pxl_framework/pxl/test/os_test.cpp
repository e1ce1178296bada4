/*
 * Checks the platform layer: logging, default answers, cancelling, power and memory readings,
 * loading progress and sleeping. The power and memory tests build a small imitation of the Linux
 * sys and proc trees in a temporary folder and give it to OSImpl as its filesystem root, so the
 * results do not depend on the machine. RecordingOS captures log lines and stands in as the
 * platform object that the free functions ask. Both the platform object and the loading progress
 * are global state, so the tests depend on it being put back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "pxl/pxl_os.h"
#include "pxl/testing/file_layer.h"

using pxltest::RecordingOS;
using pxltest::TempFolder;

namespace {

using Files = std::map<std::string, std::string>;

// A power supply folder: type, then "key=value" files.
Files supply(const std::string& name, const Files& values)
{
    // Values get a trailing newline, as the kernel's own files have, so the reader must cope with
    // it.
    Files files;
    for (const auto& [key, value] : values) files["sys/class/power_supply/" + name + "/" + key] = value + "\n";
    return files;
}

Files merged(std::initializer_list<Files> parts)
{
    Files all;
    // insert keeps the first entry of a duplicate path; the supplies merged below have different
    // names, so none is lost.
    for (const Files& part : parts) all.insert(part.begin(), part.end());
    return all;
}

Files battery(const std::string& name, const std::string& status, const std::string& full, const std::string& now)
{
    return supply(name, {{"type", "Battery"}, {"status", status}, {"energy_full", full}, {"energy_now", now}});
}

}  // namespace

TEST(PxlOs, LogWritesOneLineToStandardError)
{
    PXL::OSImpl os("ZERA");
    EXPECT_STREQ(os.GetApplicationName(), "ZERA");
    testing::internal::CaptureStderr();
    os.Log("%d", 3);
    os.Log("%s and %s", "this", "that");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Log: 3\nLog: this and that\n");
}

TEST(PxlOs, DefaultsOfTheBaseSlots)
{
    RecordingOS os;
    EXPECT_EQ(os.GetProcessorCount(), 0);
    // 4294967295 is -1 stored in 32 unsigned bits, the same "unknown" as the battery level of -1.
    EXPECT_EQ(os.Reserved5(), 4294967295u);
    EXPECT_EQ(os.GetBatteryLevel(), -1.0);
    EXPECT_TRUE(os.IsOnExternalPower());
    EXPECT_EQ(os.GetFreeMemoryMB(), 4294967295u);
    EXPECT_STREQ(os.Reserved20(), "");
    EXPECT_EQ(os.IsCancelled(0.0f), 0);
}

TEST(PxlOs, CancellationSetFromAnotherThreadReachesTheLoadersPoll)
{
    // Has to come before RecordingOS is made: it shows that polling without a platform object
    // answers 0.
    EXPECT_EQ(PXL::CancelStatus(), 0) << "no platform object";
    RecordingOS os;
    EXPECT_EQ(PXL::CancelStatus(), 0);
    std::thread host([&] { os.SetCancelled(true); });
    // Joining first puts the write before the read, so the result does not depend on timing.
    host.join();
    EXPECT_EQ(PXL::CancelStatus(), PXL::OS::kCancelledStatus);
    EXPECT_EQ(PXL::OS::kCancelledStatus, 24);
    os.SetCancelled(false);
    EXPECT_EQ(PXL::CancelStatus(), 0);
}

TEST(PxlOs, CreateAndDestroy)
{
    PXL::OS* os = PXL::CreateOS("ZERA");
    ASSERT_NE(os, nullptr);
    EXPECT_GE(os->GetProcessorCount(), 1);
    const double t0 = os->GetTimeMs();
    os->SleepMs(2);
    EXPECT_GE(os->GetTimeMs() - t0, 2.0);
    // Takes the address of the pointer so it can null it, which makes a second call harmless.
    PXL::DestroyOS(&os);
    EXPECT_EQ(os, nullptr);
    PXL::DestroyOS(&os);  // already null
    EXPECT_EQ(os, nullptr);
}

TEST(PxlOs, BatteryFromPowerSupplies)
{
    struct Case {
        const char* name;
        Files files;
        double level;
        bool external;
    };
    // The starting values are level 1.0 and external power true, and a supply changes just what it
    // reports. With two batteries the later one overwrites the earlier: BAT1 gives 30000000 /
    // 40000000 = 0.75 and is charging, so the discharging BAT0 no longer shows. A UPS supplies a
    // level but leaves the power state alone, and a supply with scope "Device" is passed over.
    const Case cases[] = {
        {"no power supplies", {}, 1.0, true},
        {"mains only", supply("AC", {{"type", "Mains"}, {"online", "1"}}), 1.0, true},
        {"battery charging", battery("BAT0", "Charging", "60000000", "30000000"), 0.5, true},
        {"battery full", battery("BAT0", "Full", "60000000", "60000000"), 1.0, true},
        {"battery discharging", battery("BAT0", "Discharging", "60000000", "15000000"), 0.25, false},
        {"charge instead of energy",
         supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"charge_full", "4000000"}, {"charge_now", "1000000"}}),
         0.25, false},
        {"the last battery stands",
         merged({battery("BAT0", "Discharging", "60000000", "15000000"), battery("BAT1", "Charging", "40000000", "30000000")}),
         0.75, true},
        {"a UPS alone is no battery",
         supply("ups", {{"type", "UPS"}, {"status", "Discharging"}, {"energy_full", "10000000"}, {"energy_now", "5000000"}}),
         0.5, true},
        {"a mouse battery is no system battery",
         merged({battery("BAT0", "Discharging", "60000000", "30000000"),
                 supply("hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"},
                                      {"energy_full", "60000000"}, {"energy_now", "6000000"}})}),
         0.5, false},
        {"only a percentage",
         supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "40"}}), 0.4, false},
        {"a battery without capacities keeps the unknown values",
         supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}}), 1.0, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own root, or supplies of an earlier case would still be found.
        TempFolder root;
        for (const auto& [path, content] : c.files) root.write(path, content);
        PXL::OSImpl os("ZERA", os::FilesystemRoot(root.path()));
        EXPECT_DOUBLE_EQ(os.GetBatteryLevel(), c.level) << c.name;
        EXPECT_EQ(os.IsOnExternalPower(), c.external) << c.name;
    }
}

TEST(PxlOs, FreeMemoryFromMeminfo)
{
    TempFolder root;
    root.write("proc/meminfo", "MemTotal:       16318012 kB\nMemFree:          123456 kB\nMemAvailable:    2097152 kB\n");
    RecordingOS log;
    PXL::OSImpl os("ZERA", os::FilesystemRoot(root.path()));
    // The figure comes from MemAvailable: 2097152 kB / 1024 = 2048 MB. MemFree would give 120.
    EXPECT_EQ(os.GetFreeMemoryMB(), 2048u);
    EXPECT_TRUE(log.logged("Total free memory in MB: 2048"));
}

TEST(PxlOs, LoadingProgressStepsOnlyWhenSwitchedOn)
{
    RecordingOS log;
    PXL::LoadingProgress& p = PXL::g_loadingProgress;
    // The progress record is global, so it is copied here and put back at the end.
    const PXL::LoadingProgress saved = p;
    PXL::IncrementLoadingProgress("meshes");
    EXPECT_EQ(p.stepCounter, 0u);
    EXPECT_TRUE(p.stepLog.empty());
    EXPECT_TRUE(log.lines.empty());

    p.enabled = p.useRecorded = true;
    // The four calls below read 50, 50 and 75, then run off the table, which counts as 100. The
    // repeated 50 is not logged, yet it still advances the counter to 4.
    p.recorded = {50, 50, 75};
    PXL::IncrementLoadingProgress("meshes");
    PXL::IncrementLoadingProgress(nullptr);  // same value: not logged
    PXL::IncrementLoadingProgress(nullptr);
    PXL::IncrementLoadingProgress(nullptr);  // past the table
    EXPECT_EQ(p.stepCounter, 4u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Loading  50% [ meshes ]", "Loading  75%", "Loading 100%"}));
    // Reached even when a check above fails, because this test uses EXPECT and no ASSERT.
    p = saved;
}

TEST(PxlOs, NanoSleepWaitsAtLeastTheDuration)
{
    for (const PXL::NanoDuration d : {PXL::NanoDuration{0, 25000000}, PXL::NanoDuration{0, 3000000}}) {
        // steady_clock cannot be set back, unlike the wall clock, so the measured time is
        // reliable. Both durations have zero seconds, so comparing the nanoseconds part is enough.
        const auto start = std::chrono::steady_clock::now();
        PXL::NanoSleep(d);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::nanoseconds(d.nanoseconds));
    }
}
