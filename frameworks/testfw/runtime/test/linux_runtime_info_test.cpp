/*
 * Checks the machine readings against small file trees whose contents are known, so that expected
 * numbers do not depend on the host. Most cases build a FixtureTree from a path-to-content map and
 * pass its folder as the root; others use a stored laptop tree. Only the last test reads the real
 * system, and there it compares with sysconf or checks a lower bound.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "tfw/linux_runtime_info.h"

namespace fs = std::filesystem;

namespace {

// A /sys and /proc tree in a fresh temporary folder: system path -> content.
class FixtureTree {
public:
    explicit FixtureTree(const std::map<std::string, std::string>& files)
    {
        // The process id keeps parallel test processes apart, the counter keeps trees within one
        // process apart.
        root_ = fs::temp_directory_path() / ("runtime_info_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
        // Clears what an earlier process with the same id may have left, since stray files would
        // change the readings.
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const auto& [path, content] : files) {
            // The leading slash must go: joining an absolute path to root_ would replace root_ and
            // point at the real /sys or /proc.
            const fs::path file = root_ / path.substr(1);
            fs::create_directories(file.parent_path());
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before anything reads it.
            std::ofstream(file) << content;
        }
    }
    ~FixtureTree() { fs::remove_all(root_); }
    // The destructor deletes the folder, so a copy would remove it while the other object still
    // needs it.
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;
    std::string root() const { return root_.string(); }

private:
    static inline int counter_ = 0;
    fs::path root_;
};

using Files = std::map<std::string, std::string>;

// Builds the files of one battery; kind selects the counters, so "charge" writes charge_full and
// charge_now in place of the energy pair.
Files battery(const std::string& name, const std::string& status, long long full, long long now,
              const std::string& kind = "energy")
{
    const std::string folder = "/sys/class/power_supply/" + name + "/";
    return {{folder + "type", "Battery\n"},
            {folder + "status", status + "\n"},
            {folder + kind + "_full", std::to_string(full) + "\n"},
            {folder + kind + "_now", std::to_string(now) + "\n"}};
}

Files merged(std::initializer_list<Files> parts)
{
    Files all;
    // insert keeps the existing entry when a path occurs twice, so the earlier part wins.
    for (const auto& part : parts) all.insert(part.begin(), part.end());
    return all;
}

TEST(LinuxRuntimeInfo, ReadsClocksFromCpufreqAndElseFromCpuinfo)
{
    tfw::WindowsRuntimeInfo info(os::FilesystemRoot(RUNTIME_FIXTURES "/sys_laptop"));
    ASSERT_EQ(info.cpuCount(), 2);
    EXPECT_EQ(info.cpuFrequency(0), 1200.0);  // 1200500 kHz, whole MHz
    EXPECT_EQ(info.cpuMaxFrequency(0), 3400.0);
    EXPECT_EQ(info.cpuFrequency(1), 1995.0);  // no cpufreq: "cpu MHz" of processor 1
    EXPECT_EQ(info.cpuMaxFrequency(1), 1995.0);
    // The two values just outside the valid range 0 to 1.
    for (int cpu : {-1, 2}) {
        EXPECT_THROW(info.cpuFrequency(cpu), std::out_of_range) << cpu;
        EXPECT_THROW(info.cpuMaxFrequency(cpu), std::out_of_range) << cpu;
    }
    EXPECT_EQ(info.cpuReading(0), 0.0);
    // Unlike the clock queries, this one ignores its index and does not throw.
    EXPECT_EQ(info.cpuReading(99), 0.0);
    EXPECT_EQ(info.gpuFrequency(), 0.0);
    EXPECT_EQ(info.temperature(), 0.0);
}

// Covers the sources of the processor list and the mapping from index to kernel number. In the
// gaps case index 2 is cpu3, whose 2900999 kHz become 2900 MHz.
TEST(LinuxRuntimeInfo, ProcessorIndicesFollowTheOnlineList)
{
    const char* cpu = "/sys/devices/system/cpu";
    struct Case {
        const char* name;
        Files files;
        int count;
        double lastClock;  // cpuFrequency(count - 1)
    } cases[] = {
        {"gaps in the online list",
         {{std::string(cpu) + "/online", "0,2-3\n"}, {std::string(cpu) + "/cpu2/cpufreq/scaling_cur_freq", "800000\n"},
          {std::string(cpu) + "/cpu3/cpufreq/scaling_cur_freq", "2900999\n"}},
         3, 2900.0},
        {"cpuinfo only", {{"/proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2400.9\n\nprocessor\t: 1\ncpu MHz\t\t: 2500.0\n"}}, 2, 2500.0},
        {"no clock anywhere", {{std::string(cpu) + "/online", "0\n"}}, 1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree(c.files);
        tfw::LinuxRuntimeInfo info{os::FilesystemRoot(tree.root())};
        ASSERT_EQ(info.cpuCount(), c.count);
        EXPECT_EQ(info.cpuFrequency(c.count - 1), c.lastClock);
        EXPECT_THROW(info.cpuFrequency(c.count), std::out_of_range);
    }
    FixtureTree gaps(cases[0].files);
    EXPECT_EQ(tfw::LinuxRuntimeInfo(os::FilesystemRoot(gaps.root())).cpuFrequency(1), 800.0);  // index 1 is cpu2

    FixtureTree empty(Files{});
    tfw::LinuxRuntimeInfo none{os::FilesystemRoot(empty.root())};
    // An empty tree gives 0 and not the host's count, because sysconf is left out for a root other
    // than "/".
    EXPECT_EQ(none.cpuCount(), 0);
    EXPECT_THROW(none.cpuFrequency(0), std::out_of_range);
}

TEST(LinuxRuntimeInfo, BatteryStateAndLevel)
{
    using State = tfw::RuntimeInfo::BatteryState;
    const Files mains = {{"/sys/class/power_supply/AC/type", "Mains\n"}, {"/sys/class/power_supply/AC/online", "1\n"}};
    // Would give Discharging and 20 percent if the "present" file added below were ignored.
    Files absent = battery("BAT1", "Discharging", 50000, 10000);
    absent["/sys/class/power_supply/BAT1/present"] = "0\n";
    // Its scope file marks it as a device battery; counted, it would turn the mains case into
    // Discharging at 10 percent.
    Files mouse = battery("hid_mouse", "Discharging", 1000, 100);
    mouse["/sys/class/power_supply/hid_mouse/scope"] = "Device\n";
    struct Case {
        const char* name;
        Files files;
        State state;
        double level;
    } cases[] = {
        {"no power supply at all", {}, State::Charging, 0.0},
        {"mains only", mains, State::Charging, 0.0},
        {"discharging", merged({mains, battery("BAT0", "Discharging", 50000000, 12500000)}), State::Discharging, 25.0},
        {"full counts as charging", battery("BAT0", "Full", 50000000, 50000000), State::Charging, 100.0},
        {"not charging counts as charging", battery("BAT0", "Not charging", 40000000, 30000000), State::Charging, 75.0},
        {"more than full", battery("BAT0", "Charging", 50000, 51000), State::Charging, 102.0},
        {"charge counters", battery("BAT0", "Discharging", 4000000, 3000000, "charge"), State::Discharging, 75.0},
        {"full capacity zero", battery("BAT0", "Discharging", 0, 3000), State::Discharging, 0.0},
        {"two batteries summed", merged({battery("BAT0", "Charging", 40000, 30000), battery("BAT1", "Discharging", 60000, 10000)}),
         State::Discharging, 40.0},
        {"battery not present", absent, State::Charging, 0.0},
        {"device battery ignored", merged({mains, mouse}), State::Charging, 0.0},
    };
    // State and level are checked together because they can part ways: with a full capacity of
    // zero the level is 0 while the state is still Discharging. In the two-battery case one
    // discharging battery outweighs the charging one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree(c.files);
        tfw::LinuxRuntimeInfo info{os::FilesystemRoot(tree.root())};
        EXPECT_EQ(info.batteryState(), c.state);
        EXPECT_DOUBLE_EQ(info.batteryLevel(), c.level);
    }

    tfw::LinuxRuntimeInfo laptop{os::FilesystemRoot(RUNTIME_FIXTURES "/sys_laptop")};
    EXPECT_EQ(laptop.batteryState(), State::Charging);  // the discharging mouse does not count
    EXPECT_DOUBLE_EQ(laptop.batteryLevel(), 102.0);
}

TEST(LinuxRuntimeInfo, CountsTheProcessorsOfThisMachine)
{
    // The default root is the real system, so this is the one place where the host's own files are
    // read.
    tfw::LinuxRuntimeInfo info;
    ASSERT_EQ(info.cpuCount(), sysconf(_SC_NPROCESSORS_ONLN));
    // Zero is allowed, since a machine may report no clock at all.
    EXPECT_GE(info.cpuFrequency(0), 0.0);
}

}  // namespace
