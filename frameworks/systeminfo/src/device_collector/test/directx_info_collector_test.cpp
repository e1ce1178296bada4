/*
 * Runs collectDirectxInfo against an in-memory DxgiApi, so that enumeration, device creation and
 * factory release can be scripted without a GPU. The tests of the collector fill a FakeDxgi, pass
 * it in with a fresh SystemInfo, and then read the dx11 list and the hasDirectx flag. The fake
 * answers by adapter index, which ties an adapter's description to its feature level. The last
 * test calls the feature level and UTF-16 helpers directly.
 */
#include "sysinf/directx_info_collector.h"

#include <gtest/gtest.h>

#include <vector>

namespace sysinf {
namespace {

class FakeDxgi : public DxgiApi {
public:
    struct Adapter {
        DxgiAdapterDesc desc;
        unsigned int featureLevel;  // 0: no device can be created
    };
    bool factory = true;
    std::vector<Adapter> adapters;
    bool failAfterAdapters = false;
    int factoryReleases = 0;

    bool createFactory() override { return factory; }
    Enum enumAdapter(unsigned int index, DxgiAdapterDesc& desc) override
    {
        // Past the last adapter, kNotFound is the normal end of the list, while kFailed plays an
        // error that comes after good adapters were already handed out.
        if (index >= adapters.size()) return failAfterAdapters ? Enum::kFailed : Enum::kNotFound;
        desc = adapters[index].desc;
        return Enum::kAdapter;
    }
    bool createDevice(unsigned int index, unsigned int& level) override
    {
        // There is no bounds check here, so the index must be one that enumAdapter has answered
        // with kAdapter.
        level = adapters[index].featureLevel;
        return level != 0;
    }
    void releaseFactory() override { ++factoryReleases; }
};

TEST(Directx, HardwareAdaptersWithTheirFeatureLevels)
{
    FakeDxgi dxgi;
    // Only two of the four adapters may give a row: the software renderer is skipped although its
    // device could be created, and level 0 makes createDevice fail. With the row already in the
    // list that makes 3.
    dxgi.adapters = {{{u"Integrated GPU", 0x8086, 0x9A49, 0x1111}, 0xB100},
                     {{u"Microsoft Basic Render Driver", 0x1414, 0x8C, 0x2222}, 0xB000},
                     {{u"Broken adapter", 0x1002, 0x1, 0x3333}, 0},
                     {{std::u16string(u"Discrete \u00e9\U0001F600") + u'\0' + u"garbage", 0x10DE, 0x1B80,
                       0x0000000100000002ull},
                      0xA100}};
    SystemInfo info;
    info.directx.dx11Devices.push_back(DirectxDeviceInfo{});  // appended to, not replaced
    collectDirectxInfo(info, dxgi);
    ASSERT_EQ(3u, info.directx.dx11Devices.size());
    EXPECT_TRUE(info.hasDirectx);
    EXPECT_EQ(1, dxgi.factoryReleases);

    const DirectxDeviceInfo& integrated = info.directx.dx11Devices[1];
    EXPECT_EQ("Integrated GPU", integrated.name);
    EXPECT_EQ(0x8086u, integrated.vendorId);
    EXPECT_EQ(0x9A49u, integrated.deviceId);
    EXPECT_EQ(0x1111u, integrated.luid);
    EXPECT_EQ(11, integrated.featureLevelMajor);
    EXPECT_EQ(1, integrated.featureLevelMinor);

    const DirectxDeviceInfo& discrete = info.directx.dx11Devices[2];
    // The name ends at the embedded NUL, so "garbage" is gone. U+00E9 takes two UTF-8 bytes, and
    // U+1F600, a surrogate pair in UTF-16, takes four.
    EXPECT_EQ("Discrete \xC3\xA9\xF0\x9F\x98\x80", discrete.name);
    EXPECT_EQ(0x0000000100000002ull, discrete.luid);
    EXPECT_EQ(10, discrete.featureLevelMajor);
    EXPECT_EQ(1, discrete.featureLevelMinor);
    EXPECT_TRUE(info.directx.dx12Devices.empty());
}

TEST(Directx, OnlyTheSoftwareAdapterGivesAnEmptyListThatIsPresent)
{
    FakeDxgi dxgi;
    dxgi.adapters = {{{u"Microsoft Basic Render Driver", 0x1414, 0x8C, 1}, 0xB000}};
    SystemInfo info;
    collectDirectxInfo(info, dxgi);
    EXPECT_TRUE(info.directx.dx11Devices.empty());
    // The flag tells that a factory was obtained, not that a device was found.
    EXPECT_TRUE(info.hasDirectx);
}

TEST(Directx, NoFactoryRecordsNothing)
{
    FakeDxgi dxgi;
    dxgi.factory = false;
    dxgi.adapters = {{{u"GPU", 1, 2, 3}, 0xB000}};
    SystemInfo info;
    collectDirectxInfo(info, dxgi);
    EXPECT_FALSE(info.hasDirectx);
    EXPECT_TRUE(info.directx.dx11Devices.empty());

    collectDirectxInfo(info);  // no DXGI on this platform
    EXPECT_FALSE(info.hasDirectx);
    EXPECT_TRUE(info.directx.dx11Devices.empty());
}

TEST(Directx, AnEnumerationFailureKeepsTheAdaptersObtained)
{
    FakeDxgi dxgi;
    dxgi.adapters = {{{u"GPU", 0x10DE, 2, 3}, 0x9300}};
    dxgi.failAfterAdapters = true;
    SystemInfo info;
    collectDirectxInfo(info, dxgi);
    ASSERT_EQ(1u, info.directx.dx11Devices.size());
    EXPECT_EQ(9, info.directx.dx11Devices[0].featureLevelMajor);
    EXPECT_EQ(3, info.directx.dx11Devices[0].featureLevelMinor);
    EXPECT_EQ(1, dxgi.factoryReleases);
}

TEST(Directx, FeatureLevelTable)
{
    struct Case {
        unsigned int level;
        int major;
        int minor;
    } cases[] = {{0xB100, 11, 1}, {0xB000, 11, 0}, {0xA100, 10, 1}, {0xA000, 10, 0}, {0x9300, 9, 3},
                 {0x9200, 9, 2},  {0x9100, 9, 1},  {0xC000, 0, 0},  {0, 0, 0}};
    for (const Case& c : cases) {
        // Starting at -1 proves that both outputs are written even for an unknown level such as
        // 0xC000, which must give 0 and 0.
        int major = -1;
        int minor = -1;
        featureLevelNumbers(c.level, major, minor);
        EXPECT_EQ(c.major, major) << std::hex << c.level;
        EXPECT_EQ(c.minor, minor) << std::hex << c.level;
    }
    // A high surrogate without its partner becomes U+FFFD, and the character after it is kept. The
    // literal is split because "a" would otherwise be read as a further hex digit of \xBD.
    EXPECT_EQ("\xEF\xBF\xBD" "a", utf16ToUtf8(std::u16string{char16_t(0xD800), u'a'}));
}

}  // namespace
}  // namespace sysinf
