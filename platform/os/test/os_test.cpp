/*
 * Exercises three os helpers against the real system: shared library loading, file access below a
 * root, and thread priority. The library tests need libm.so.6 and libz.so.1 installed. The root
 * test builds a small sys tree in gtest's temporary folder and removes it at the end.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "os/dynamic_library.h"
#include "os/filesystem_root.h"
#include "os/thread_priority.h"

namespace fs = std::filesystem;

TEST(DynamicLibrary, OpensResolvesAndReportsFailure)
{
    os::DynamicLibrary libm;
    ASSERT_TRUE(libm.open("libm.so.6")) << libm.error();
    auto cosine = libm.function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(libm.symbol("no_such_symbol_here"), nullptr);

    os::DynamicLibrary missing;
    EXPECT_FALSE(missing.open("libdoes_not_exist.so.9"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_NE(missing.error().find("libdoes_not_exist.so.9"), std::string::npos) << missing.error();
    // A null handle is RTLD_DEFAULT on Linux, so without the check in symbol(), dlsym could find
    // cos elsewhere in the process.
    EXPECT_EQ(missing.symbol("cos"), nullptr);

    os::DynamicLibrary moved(std::move(libm));
    EXPECT_TRUE(moved.isOpen());
    EXPECT_FALSE(libm.isOpen());
}

TEST(DynamicLibrary, KeepLoadedSurvivesClose)
{
    // libz is not a dependency of this test, so only our handles keep it mapped.
    auto mapped = [] {
        // RTLD_NOLOAD gives a handle only when the library is already mapped, and takes a
        // reference that dlclose returns.
        void* h = dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    };
    // Had libz been mapped already, the checks after each close would prove nothing.
    ASSERT_FALSE(mapped());
    os::DynamicLibrary plain;
    ASSERT_TRUE(plain.open("libz.so.1")) << plain.error();
    plain.close();
    EXPECT_FALSE(mapped());

    os::DynamicLibrary kept;
    EXPECT_FALSE(kept.keepLoaded());
    ASSERT_TRUE(kept.open("libz.so.1")) << kept.error();
    EXPECT_TRUE(kept.keepLoaded());
    kept.close();
    EXPECT_FALSE(kept.isOpen());
    // No handle is left, so the mark set by keepLoaded() alone keeps libz mapped.
    EXPECT_TRUE(mapped());
}

TEST(FilesystemRoot, ReadsBelowTheRoot)
{
    fs::path root = fs::path(::testing::TempDir()) / "os_root_test";
    fs::remove_all(root);
    fs::create_directories(root / "sys/class/power_supply/BAT0");
    std::ofstream(root / "sys/class/power_supply/BAT0/energy_now") << "  50000\n";
    std::ofstream(root / "sys/class/power_supply/BAT0/status") << "Discharging\nrest";
    std::ofstream(root / "sys/class/power_supply/BAT0/bad") << "12abc\n";
    fs::create_directories(root / "sys/class/power_supply/AC");

    // The slash added here is dropped by the constructor; otherwise the path for /sys would hold
    // two in a row.
    os::FilesystemRoot fsroot(root.string() + "/");
    EXPECT_EQ(fsroot.path("/sys"), root.string() + "/sys");
    EXPECT_EQ(fsroot.readInteger("/sys/class/power_supply/BAT0/energy_now"), 50000);
    EXPECT_EQ(fsroot.readLine("/sys/class/power_supply/BAT0/status"), "Discharging");
    EXPECT_EQ(fsroot.readInteger("/sys/class/power_supply/BAT0/bad"), std::nullopt);
    EXPECT_EQ(fsroot.readText("/sys/missing"), std::nullopt);
    EXPECT_EQ(fsroot.list("/sys/class/power_supply"), (std::vector<std::string>{"AC", "BAT0"}));
    EXPECT_TRUE(fsroot.list("/nothing").empty());
    EXPECT_TRUE(fsroot.exists("/sys/class"));
    EXPECT_EQ(os::FilesystemRoot().path("/proc/cpuinfo"), "/proc/cpuinfo");
    fs::remove_all(root);
}

TEST(ThreadPriority, NormalCanAlwaysBeRestored)
{
    os::setCurrentThreadPriority(os::ThreadPriority::Highest);  // may be refused without the right
    // Normal sets nice 0, which needs no extra right when coming from 0 or -2, as it does not
    // lower the value.
    EXPECT_TRUE(os::setCurrentThreadPriority(os::ThreadPriority::Normal));
}
