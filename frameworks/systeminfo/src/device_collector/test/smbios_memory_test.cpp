#include <gtest/gtest.h>

#include "sysinf/linux_device_rows.h"

namespace sysinf {
namespace {

std::string laptopTable()
{
    return os::FilesystemRoot(DEVINFO_FIXTURES "/laptop").readText("/sys/firmware/dmi/tables/DMI").value();
}

TEST(SmbiosMemory, InstalledMemoryDevicesOnly)
{
    const auto rows = memoryRowsFromSmbios(laptopTable());
    ASSERT_EQ(3u, rows.size());  // the empty slot is left out
    EXPECT_EQ((WmiRow{{"Capacity", std::string("8589934592")},
                      {"SMBIOSMemoryType", std::uint32_t{0x1A}},
                      {"Speed", std::uint32_t{2400}}}),
              rows[0]);
    EXPECT_EQ(WmiValue(std::string("4294967296")), rows[1].at("Capacity"));
    EXPECT_EQ(WmiValue(std::uint32_t{2133}), rows[1].at("Speed"));
}

TEST(SmbiosMemory, SizeEncodings)
{
    auto table = [](std::uint16_t size, std::uint32_t extended) {
        std::string s(0x22, '\0');
        s[0] = 17;
        s[1] = 0x22;
        s[0x0C] = static_cast<char>(size & 0xFF);
        s[0x0D] = static_cast<char>(size >> 8);
        for (int i = 0; i < 4; ++i) s[0x1C + i] = static_cast<char>((extended >> (8 * i)) & 0xFF);
        return s + std::string(2, '\0');
    };
    struct Case {
        std::uint16_t size;
        std::uint32_t extended;
        const char* capacity;  // nullptr: no row
    } cases[] = {
        {2048, 0, "2147483648"},       // MiB
        {0x8000 | 512, 0, "524288"},   // KiB granularity
        {0x7FFF, 65536, "68719476736"}, // extended size in MiB
        {0, 0, nullptr},               // empty slot
        {0xFFFF, 0, nullptr},          // unknown size
    };
    for (const Case& c : cases) {
        const auto rows = memoryRowsFromSmbios(table(c.size, c.extended));
        if (!c.capacity) {
            EXPECT_TRUE(rows.empty()) << c.size;
            continue;
        }
        ASSERT_EQ(1u, rows.size()) << c.size;
        EXPECT_EQ(WmiValue(std::string(c.capacity)), rows[0].at("Capacity"));
        EXPECT_EQ(0u, rows[0].count("Speed"));  // speed 0 is unknown
    }
}

TEST(SmbiosMemory, TruncatedOrBrokenTablesEndTheWalk)
{
    const std::string table = laptopTable();
    // Every truncation parses without reading past the end and keeps whole modules only.
    std::size_t previous = 0;
    for (std::size_t length = 0; length <= table.size(); ++length) {
        const auto rows = memoryRowsFromSmbios(table.substr(0, length));
        EXPECT_GE(rows.size(), previous);
        previous = rows.size();
    }
    EXPECT_EQ(3u, previous);

    std::string broken = table;
    broken[1] = 2;  // a length below the header size
    EXPECT_TRUE(memoryRowsFromSmbios(broken).empty());
    broken = table.substr(0, 200);
    broken[1] = static_cast<char>(250);  // past the end of the table
    EXPECT_TRUE(memoryRowsFromSmbios(broken).empty());
}

}  // namespace
}  // namespace sysinf
