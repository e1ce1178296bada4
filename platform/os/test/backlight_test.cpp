/*
 * Checks os::Backlight against a made-up sys/class tree in the temporary folder instead of real
 * hardware. The fixture creates the tree, addDevice fills it with device folders, and the tests
 * pass root_ in as the FilesystemRoot. Devices are added before the Backlight is built, and
 * fileText reads the files back to show what a write changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "os/backlight.h"

namespace fs = std::filesystem;

namespace {

class BacklightTree : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart.
        root_ = fs::temp_directory_path() / ("backlight_test_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "sys/class");
    }
    void TearDown() override { fs::remove_all(root_); }

    void addDevice(const std::string& name, const std::string& brightness, const std::string& maxBrightness)
    {
        const fs::path folder = root_ / "sys/class/backlight" / name;
        fs::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before a test reads it.
        std::ofstream(folder / "brightness") << brightness;
        std::ofstream(folder / "max_brightness") << maxBrightness;
    }
    std::string fileText(const std::string& relative)
    {
        std::ifstream in(root_ / relative);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path root_;
};

}  // namespace

TEST_F(BacklightTree, NoDeviceReadsNothingAndWritesNothing)
{
    os::Backlight backlight{os::FilesystemRoot(root_.string())};
    EXPECT_EQ(backlight.firstDevice(), "");
    EXPECT_FALSE(backlight.read().has_value());
    EXPECT_FALSE(backlight.write(10));
}

// acpi_video0 is added second yet sorts before intel_backlight, so the order of creation does not
// decide.
TEST_F(BacklightTree, UsesTheFirstDeviceByName)
{
    addDevice("intel_backlight", "960\n", "1920\n");
    addDevice("acpi_video0", "3\n", "7\n");
    os::Backlight backlight{os::FilesystemRoot(root_.string())};
    EXPECT_EQ(backlight.firstDevice(), "acpi_video0");
    auto level = backlight.read();
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(level->brightness, 3);
    EXPECT_EQ(level->maxBrightness, 7);

    EXPECT_TRUE(backlight.write(5));
    EXPECT_EQ(fileText("sys/class/backlight/acpi_video0/brightness"), "5\n");
    EXPECT_EQ(fileText("sys/class/backlight/intel_backlight/brightness"), "960\n");
}

TEST_F(BacklightTree, UnreadableLevelsReadNothing)
{
    // The maximum parses, but bright is no number, and half a level counts as none.
    addDevice("acpi_video0", "bright", "7");
    os::Backlight backlight{os::FilesystemRoot(root_.string())};
    EXPECT_FALSE(backlight.read().has_value());
}
