/*
 * Checks the functions that turn Windows version numbers, os-release text and kernel data into an
 * OsInfo. They work on values passed in, so systems other than the one running the tests can be
 * covered. The Windows cases go through the display name first and then through the record built
 * around it. The Linux cases cover the parsing of the release text and the mapping of machine
 * names to architecture and bitness.
 */
#include "sysinf/os_info_transforms.h"

#include <gtest/gtest.h>

namespace sysinf {
namespace {

// Fills in a complete NT version so that a case states only what it is about. The defaults mean no
// edition, no suite bits and x64.
WindowsVersion version(std::uint32_t major, std::uint32_t minor, bool workstation, std::uint32_t product = 0,
                       std::uint32_t suite = 0, std::uint32_t arch = 9)
{
    WindowsVersion v;
    v.major = major;
    v.minor = minor;
    v.build = 19045;
    // 2 is the NT platform; with another value osInfoFromWindowsVersion gives an empty record.
    v.platformId = 2;
    v.workstation = workstation;
    v.productType = product;
    v.suiteMask = suite;
    v.processorArchitecture = arch;
    return v;
}

TEST(WindowsOsName, VersionAndEditionTables)
{
    WindowsVersion spPro = version(6, 1, true, 1);
    spPro.servicePack = "Service Pack 1";
    WindowsVersion r2 = version(5, 2, false, 0, 0x80, 9);
    r2.serverR2 = true;
    // Names are compared character by character, so blanks at the end count. The same edition code
    // can read differently by version: 48 is "Pro" on 10.0 but "Professional" on 6.3. Version
    // numbers without a known name appear in brackets, as in [10.3].
    struct Case {
        WindowsVersion v;
        const char* name;
    } cases[] = {
        {version(10, 0, true, 48), "Windows 10 Pro"},
        {version(10, 0, true, 101), "Windows 10 Home"},
        {version(10, 0, false, 7), "Windows Server 2016"},
        {version(10, 3, true, 4), "Windows [10.3]  Enterprise"},
        {version(6, 3, true, 48), "Windows 8.1 Professional"},
        {version(6, 2, false, 8), "Windows Server 2012 Datacenter Edition"},
        {version(6, 0, true, 3), "Windows Vista Home Premium Edition"},
        {version(6, 7, true, 5), "Windows [6.7] "},
        {spPro, "Windows 7 Ultimate Edition Service Pack 1"},
        {version(5, 2, true, 0, 0, 9), "Windows XP Professional x64 Edition"},
        {r2, "Windows Server 2003 R2, Datacenter x64 Edition"},
        {version(5, 2, false, 0, 0x2, 6), "Windows Server 2003, Enterprise Edition for Itanium-based Systems"},
        {version(5, 2, false, 0, 0x400, 0), "Windows Server 2003, Web Edition"},
        {version(5, 2, false, 0, 0x2000, 0), "Windows Storage Server 2003Standard Edition"},
        {version(5, 1, true, 0, 0x200), "Windows XP Home Edition"},
        {version(5, 1, true), "Windows XP Professional"},
        {version(5, 0, true), "Windows 2000 Professional"},
        {version(5, 0, false), "Windows 2000 "},
        {version(4, 0, false, 0, 0x2), "Advanced Server"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, windowsOsDisplayName(c.v));
}

TEST(WindowsOsName, OsRecord)
{
    OsInfo os = osInfoFromWindowsVersion(version(10, 0, true, 48));
    EXPECT_EQ("Windows 10 Pro", os.name);
    EXPECT_EQ("Microsoft Corporation Windows 10 Pro 64-bit", os.longName);
    EXPECT_EQ("windows", os.shortName);
    EXPECT_EQ("x64", os.arch);
    EXPECT_EQ("19045", os.build);
    EXPECT_EQ("", os.fingerprint);

    // Architecture 0 has no name here, so nothing follows the blank after the OS name.
    os = osInfoFromWindowsVersion(version(5, 1, true, 0, 0, 0));
    EXPECT_EQ("", os.arch);
    EXPECT_EQ("Microsoft Corporation Windows XP Professional ", os.longName);

    // Product 0 adds no edition, and for ARM the architecture stands where the bitness would be.
    EXPECT_EQ("Microsoft Corporation Windows 10 ARM", osInfoFromWindowsVersion(version(10, 0, true, 0, 0, 5)).longName);

    WindowsVersion notNt = version(10, 0, true);
    notNt.platformId = 1;
    // No version at all, a platform other than NT and major version 4 lead to the same empty
    // record. The version 4 limit belongs to the record: the name function above still answers for
    // 4.0.
    for (const std::optional<WindowsVersion>& v : {std::optional<WindowsVersion>(), std::optional(notNt),
                                                    std::optional(version(4, 0, true))}) {
        os = osInfoFromWindowsVersion(v);
        EXPECT_EQ("", os.name);
        EXPECT_EQ("", os.longName);
        EXPECT_EQ("", os.shortName);
        EXPECT_EQ("", os.build);
    }
}

TEST(LinuxOsName, FromOsReleaseAndKernel)
{
    const KernelInfo kernel{"6.1.0-18-amd64", "x86_64"};
    OsInfo os = osInfoFromRelease(std::string("NAME=\"Debian GNU/Linux\"\n"
                                              "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                              "VERSION_ID=\"12\"\n"),
                                  kernel);
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm)", os.name);
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm) 64-bit", os.longName);
    EXPECT_EQ("linux", os.shortName);
    EXPECT_EQ("x64", os.arch);
    EXPECT_EQ("6.1.0-18-amd64", os.build);

    // PRETTY_NAME is used if present, otherwise NAME with VERSION, then NAME alone, and finally
    // "Linux". The values may be bare or in either kind of quotes; escaped quotes and backslashes
    // are resolved, and the carriage return at the end of a line is dropped.
    struct Case {
        const char* release;
        const char* name;
    } cases[] = {
        {"NAME=Fedora\nVERSION='39 (Workstation Edition)'\n", "Fedora 39 (Workstation Edition)"},
        {"# comment\nPRETTY_NAME=\"Say \\\"hi\\\" \\\\ now\"\r\n", "Say \"hi\" \\ now"},
        {"NAME=Alpine\n", "Alpine"},
        {"ID=x\n", "Linux"},
        {"", "Linux"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, osInfoFromRelease(std::string(c.release), kernel).name);
    // A release file that is absent counts the same as an empty one.
    EXPECT_EQ("Linux", osInfoFromRelease(std::nullopt, kernel).name);
}

TEST(LinuxOsName, Architectures)
{
    struct Case {
        const char* machine;
        const char* arch;
        const char* bitness;
    } cases[] = {{"x86_64", "x64", "64-bit"}, {"i686", "x86", "32-bit"}, {"aarch64", "ARM64", "64-bit"},
                 {"armv7l", "ARM", "32-bit"}, {"riscv64", "", ""},         {"", "", ""}};
    // An unknown machine name gives two empty strings; it isn't passed through as the
    // architecture.
    for (const Case& c : cases) {
        const auto [arch, bitness] = linuxArchitecture(c.machine);
        EXPECT_EQ(c.arch, arch) << c.machine;
        EXPECT_EQ(c.bitness, bitness) << c.machine;
    }
    // Without a bitness the Linux long name is just the name, with no blank at the end.
    EXPECT_EQ("Linux", osInfoFromRelease(std::nullopt, KernelInfo{"6.0", "riscv64"}).longName);
}

}  // namespace
}  // namespace sysinf
