/*
 * Checks how a flat property map is merged into an existing SystemInfo. Counts decide which list
 * elements are read, and a field changes only when its key is present and its text can be parsed.
 * Section titles, extra attributes, server features and sensors each have their own precedence,
 * covered by one case each. Two cases feed the reader with the output of the writer, so the key
 * names and number formats of both sides must stay in step.
 */
#include <gtest/gtest.h>

#include <string>

#include "sysinf/property_reader.h"
#include "sysinf/property_writer.h"

using sysinf::PropertyMap;
using sysinf::SystemInfo;

namespace {

// Takes the model by value, so the caller keeps its untouched original to compare with the result.
SystemInfo readInto(SystemInfo info, const PropertyMap& map)
{
    sysinf::readProperties(map, info);
    return info;
}

// Writes into a fresh map, so it holds nothing but what the writer makes of this model.
PropertyMap flatOf(const SystemInfo& info)
{
    PropertyMap map;
    info.writeProperties(sysinf::PropertyWriter(map));
    return map;
}

}  // namespace

TEST(PropertyReader, EmptyMapSetsOnlyTheTitleFlags)
{
    SystemInfo before;
    // The lists have an element each, but the empty map brings no counts, so neither element may
    // be visited.
    before.display.resize(1);
    before.cpu.resize(1);
    before.display[0].name = "kept";
    const SystemInfo after = readInto(before, PropertyMap());
    EXPECT_TRUE(after.device.hasTitles);
    EXPECT_TRUE(after.os.hasTitles);
    EXPECT_TRUE(after.memory.hasTitles);
    EXPECT_FALSE(after.display[0].hasTitles);  // count 0: the element is not read
    EXPECT_EQ(after.display.size(), 1u);
    EXPECT_EQ(after.display[0].name, "kept");
    EXPECT_TRUE(after.device.extraAttributes.empty());
    EXPECT_FALSE(after.hasFeatures);
    EXPECT_FALSE(after.hasSensor);
}

TEST(PropertyReader, KeepUnlessPresentAndReadable)
{
    SystemInfo before;
    before.display.resize(1);
    // The starting values differ from those in the rows below, so that a successful read shows up
    // as a change: 1280 becomes 1920, for example, while the unreadable "wide" leaves 1280.
    before.display[0].name = "old";
    before.display[0].widthPixels = 1280;
    before.display[0].diagonal = 15.6;
    before.storage.resize(1);
    before.storage[0].isRemovable = false;
    before.battery.resize(1);
    before.battery[0].level = 0.25;

    struct Case {
        const char* key;
        const char* text;
        // Whether the row is expected to alter one of the watched fields.
        bool changes;
    };
    const Case cases[] = {
        {"display/0/name", "new", true},
        {"display/0/res/x", "1920", true},
        {"display/0/res/x", "wide", false},
        {"display/0/diagonal", "27.5", true},
        {"display/0/diagonal", "", false},
        {"display/0/widthPixels", "1920", false},  // the model name is not a key
        {"storage/0/is/removable", "1", true},
        {"storage/0/is/removable", "yes", false},
        {"battery/0/level", "0.9", false},  // never read
    };
    // Each row gets a fresh map with its one key and the three counts. Without the counts element
    // 0 would not be read at all, and the rows expecting no change would pass for the wrong
    // reason.
    for (const Case& c : cases) {
        PropertyMap map;
        map.set("display/count", 1);
        map.set("storage/count", 1LL);
        map.set("battery/count", 1LL);
        map.set(c.key, std::string(c.text));
        const SystemInfo after = readInto(before, map);
        // True when one of the five watched fields differs. A new key in the table needs its field
        // added here, or its change goes unnoticed.
        const bool changed = after.display[0].name != before.display[0].name
                             || after.display[0].widthPixels != before.display[0].widthPixels
                             || after.display[0].diagonal != before.display[0].diagonal
                             || after.storage[0].isRemovable != before.storage[0].isRemovable
                             || after.battery[0].level != before.battery[0].level;
        EXPECT_EQ(changed, c.changes) << c.key << " = " << c.text;
    }
}

TEST(PropertyReader, CountsGrowButNeverShrinkLists)
{
    SystemInfo two;
    two.display.resize(2);
    two.display[1].name = "second";
    PropertyMap map;
    // The map covers element 0 only. Element 1 must survive with its name, and its own key is
    // ignored because it lies beyond the count.
    map.set("display/count", 1);
    map.set("display/1/name", std::string("not read"));
    SystemInfo after = readInto(two, map);
    ASSERT_EQ(after.display.size(), 2u);
    EXPECT_EQ(after.display[1].name, "second");
    // The title flag is set on elements that are read, so a false flag shows that this one was
    // skipped.
    EXPECT_FALSE(after.display[1].hasTitles);

    SystemInfo one;
    one.display.resize(1);
    map = PropertyMap();
    // One element grows to two. The added one is read like the others, which sets its title flag,
    // and fields without a key keep their defaults, such as -1 for the width.
    map.set("display/count", 2);
    after = readInto(one, map);
    ASSERT_EQ(after.display.size(), 2u);
    EXPECT_TRUE(after.display[1].hasTitles);
    EXPECT_EQ(after.display[1].major, "");
    EXPECT_EQ(after.display[1].widthPixels, -1);

    // A negative count and one that is not a number both act like 0.
    for (const char* count : {"-3", "many"}) {
        map = PropertyMap();
        map.set("cpu/count", std::string(count));
        EXPECT_TRUE(readInto(SystemInfo(), map).cpu.empty()) << count;
    }
}

TEST(PropertyReader, HugeCountsFromTheServerAreCapped)
{
    // The counts range from 300 up to the 64-bit maximum and all four lists must end at exactly
    // kMaxListCount. Resizing to the plain number would exhaust memory. The 300 also ties the
    // limit from above: raising kMaxListCount beyond it breaks this test.
    PropertyMap map;
    map.set("cpu/count", std::string("9223372036854775807"));
    map.set("display/count", std::string("2147483647"));
    map.set("storage/count", 1000000000LL);
    map.set("camera/count", std::string("300"));
    // An element within the limit is still read, so an excessive count shortens the list but does
    // not discard it.
    map.set("cpu/3/name", std::string("read"));
    const SystemInfo after = readInto(SystemInfo(), map);
    EXPECT_EQ(after.cpu.size(), static_cast<std::size_t>(sysinf::kMaxListCount));
    EXPECT_EQ(after.display.size(), static_cast<std::size_t>(sysinf::kMaxListCount));
    EXPECT_EQ(after.storage.size(), static_cast<std::size_t>(sysinf::kMaxListCount));
    EXPECT_EQ(after.camera.size(), static_cast<std::size_t>(sysinf::kMaxListCount));
    EXPECT_EQ(after.cpu[3].name, "read");
}

// The title lines are looked up in the section first and in the element second.
TEST(PropertyReader, SectionTitlesWinOverElementTitles)
{
    SystemInfo before;
    before.gpu.resize(2);
    PropertyMap map;
    // No gpu/minor is set. The shared major therefore replaces "own major" in element 0 and also
    // reaches element 1, while the minor line comes from each element and stays empty for the
    // second.
    map.set("gpu/count", 2LL);
    map.set("gpu/major", std::string("Graphics"));
    map.set("gpu/0/major", std::string("own major"));
    map.set("gpu/0/minor", std::string("own minor"));
    map.set("camera/count", 1LL);
    map.set("camera/major", std::string("section camera title"));
    map.set("camera/0/minor", std::string("12 MP"));
    const SystemInfo after = readInto(before, map);
    EXPECT_EQ(after.gpu[0].major, "Graphics");
    EXPECT_EQ(after.gpu[1].major, "Graphics");
    EXPECT_EQ(after.gpu[0].minor, "own minor");
    EXPECT_EQ(after.gpu[1].minor, "");
    ASSERT_EQ(after.camera.size(), 1u);
    EXPECT_EQ(after.camera[0].major, "");  // cameras read their own keys only
    EXPECT_EQ(after.camera[0].minor, "12 MP");
}

// Keys of an element that belong to no fixed field are gathered as extra attributes, and those
// already present win.
TEST(PropertyReader, ExtraAttributesSkipFixedFieldsAndNeverReplace)
{
    SystemInfo before;
    before.display.resize(1);
    before.display[0].extraAttributes = {{"vendor", "from collector"}};
    before.device.extraAttributes = {{"serial", "kept"}};
    PropertyMap map;
    map.set("display/count", 1);
    // The first three keys are fixed fields and must not show up among the extras. The keys
    // refresh, major and vendor follow; vendor is already taken by the collector.
    map.set("display/0/dpi/x", 96.0);
    map.set("display/0/res/x", 1920);
    map.set("display/0/name", std::string("Panel"));
    map.set("display/0/refresh", std::string("60"));
    map.set("display/0/major", std::string("Panel title"));
    map.set("display/0/vendor", std::string("from server"));
    map.set("device/serial", std::string("replaced?"));
    map.set("device/model", std::string("B5K"));
    map.set("device/name", std::string("Box"));
    const SystemInfo after = readInto(before, map);
    // Of the six display keys, dpi/x, res/x and name are left out, refresh and major are added,
    // and vendor keeps its old value. So a title key is also listed as an extra.
    const sysinf::AttributeMap expectedDisplay{
        {"major", "Panel title"}, {"refresh", "60"}, {"vendor", "from collector"}};
    EXPECT_EQ(after.display[0].extraAttributes, expectedDisplay);
    // The same rule for a section without elements: model is new, serial is kept, and name goes to
    // its field.
    const sysinf::AttributeMap expectedDevice{{"model", "B5K"}, {"serial", "kept"}};
    EXPECT_EQ(after.device.extraAttributes, expectedDevice);
    EXPECT_EQ(after.device.name, "Box");
}

// The key under which the writer stores the frequency must be recognised by the reader as a field.
// Otherwise it would land in the extra attributes and be shown twice.
TEST(PropertyReader, WrittenMapReadsBackTheCpuFrequency)
{
    SystemInfo model;
    model.cpu.resize(2);
    model.cpu[0].frequency = 3600.0;
    model.cpu[0].cores = 8;
    model.cpu[1].frequency = 2400.5;
    SystemInfo target;
    target.cpu.resize(2);
    const SystemInfo after = readInto(target, flatOf(model));
    EXPECT_EQ(after.cpu[0].frequency, 3600.0);
    EXPECT_EQ(after.cpu[1].frequency, 2400.5);
    EXPECT_EQ(after.cpu[0].cores, 8);
    for (const sysinf::CpuInfo& cpu : after.cpu) EXPECT_EQ(cpu.extraAttributes.count("frequency"), 0u);
}

// Fields must survive writing and reading into an empty model. Titles the writer derives come back
// as stored titles.
TEST(PropertyReader, RoundTripOfTheWritersOwnMapKeepsTheDescriptiveSections)
{
    SystemInfo model;
    model.device.name = "Box";
    model.device.manufacturer = "Acme";
    model.os.longName = "Debian GNU/Linux 12 64-bit";
    model.os.build = "6.1.0";
    model.display.resize(1);
    model.display[0].name = "Panel";
    model.display[0].widthPixels = 2560;
    model.display[0].xDpi = 108.8;
    model.gpu.resize(1);
    // 8 GiB, which like the other sizes here needs more than 32 bits.
    model.gpu[0].memory = 8589934592;
    model.memory.size = 17179869184;
    model.storage.resize(1);
    model.storage[0].size = 512110190592;
    model.storage[0].isRemovable = true;
    model.battery.resize(1);
    model.battery[0].mah = 4054.05;
    model.camera.resize(1);
    model.camera[0].videoWidthPixels = 1280;
    model.camera[0].hasFlash = true;

    // Starts without any list elements, so the counts in the written map have to create them.
    SystemInfo target;
    const SystemInfo after = readInto(target, flatOf(model));
    EXPECT_EQ(after.device.name, "Box");
    EXPECT_EQ(after.device.major, "Acme");  // the derived title became the stored one
    EXPECT_EQ(after.os.major, "Debian GNU/Linux 12 64-bit");
    EXPECT_EQ(after.os.minor, "6.1.0");
    ASSERT_EQ(after.display.size(), 1u);
    EXPECT_EQ(after.display[0].widthPixels, 2560);
    EXPECT_EQ(after.display[0].xDpi, 108.8);
    // The derived title joins width and height. The height was never set in the model, so its
    // default of -1 appears in the text.
    EXPECT_EQ(after.display[0].minor, "2560x-1");
    EXPECT_EQ(after.gpu[0].memory, 8589934592);
    EXPECT_EQ(after.memory.size, 17179869184);
    // 17179869184 / 1073741824 = 16, printed by the writer as a title and read back as text.
    EXPECT_EQ(after.memory.major, "16 GiB");
    EXPECT_EQ(after.storage[0].size, 512110190592);
    EXPECT_TRUE(after.storage[0].isRemovable);
    EXPECT_EQ(after.battery[0].mah, 4054.05);
    EXPECT_EQ(after.camera[0].videoWidthPixels, 1280);
    EXPECT_TRUE(after.camera[0].hasFlash);
}

// Server features and sensors are added under the last part of their key, and names already
// present keep their value.
TEST(PropertyReader, ServerFeaturesAndSensorsMerge)
{
    SystemInfo before;
    // Starts as false, to show that merged entries switch the section on.
    before.hasFeatures = false;
    before.features = {{"wifi", true}};
    PropertyMap map;
    map.set("features/server/wifi", std::string("0"));
    map.set("features/server/nfc", std::string("1"));
    map.set("features/server/gps", std::string("true"));
    map.set("sensor/server/gyro", std::string("GYROSCOPE"));
    map.set("features/wifi", std::string("0"));  // not a server key
    const SystemInfo after = readInto(before, map);
    EXPECT_TRUE(after.hasFeatures);
    // The text "1" gives true, whereas "true" gives false for gps. The wifi entry stays true
    // although the server sent "0", and the key outside features/server has no effect.
    const sysinf::FeatureMap expected{{"gps", false}, {"nfc", true}, {"wifi", true}};
    EXPECT_EQ(after.features, expected);
    EXPECT_TRUE(after.hasSensor);
    EXPECT_EQ(after.sensor, (sysinf::SensorMap{{"gyro", "GYROSCOPE"}}));
}
