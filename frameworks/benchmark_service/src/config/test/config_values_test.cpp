/*
 * Checks the index-based access of ApplicationConfig against its public fields. Values are written
 * through setValue, then read back both from the member itself and through value, so a row of the
 * lookup table that points to the wrong member shows up. The numeric values of the indices are
 * pinned as well, and indices that cannot be set are covered last.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/application_config.h"

using namespace bsvc;

TEST(ConfigValues, EachIndexReadsItsOwnField)
{
    struct Case {
        ConfigIndex index;
        int number;  // fixed: the GUI pushes by number
        std::string ApplicationConfig::*field;
    };
    // Numbers 6, 7 and 15 are absent because they belong to the flags, which the next test covers.
    const Case cases[] = {
        {ConfigIndex::AppId, 0, &ApplicationConfig::appId},
        {ConfigIndex::Version, 1, &ApplicationConfig::version},
        {ConfigIndex::Platform, 2, &ApplicationConfig::platform},
        {ConfigIndex::StoreId, 3, &ApplicationConfig::storeId},
        {ConfigIndex::BundleId, 4, &ApplicationConfig::bundleId},
        {ConfigIndex::Locale, 5, &ApplicationConfig::locale},
        {ConfigIndex::ConfigPath, 8, &ApplicationConfig::configPath},
        {ConfigIndex::DataPath, 9, &ApplicationConfig::dataPath},
        {ConfigIndex::PluginPath, 10, &ApplicationConfig::pluginPath},
        {ConfigIndex::AppDataPath, 11, &ApplicationConfig::appDataPath},
        {ConfigIndex::SyncPath, 12, &ApplicationConfig::syncPath},
        {ConfigIndex::AssetImagePath, 13, &ApplicationConfig::assetImagePath},
        {ConfigIndex::TestImagePath, 14, &ApplicationConfig::testImagePath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(static_cast<int>(c.index), c.number);
        // A fresh config for each case keeps a value stored by an earlier case from hiding a wrong
        // mapping.
        ApplicationConfig config;
        // An assertion that stops the test, since the checks after it mean nothing if the value
        // was not stored.
        ASSERT_TRUE(config.setValue(c.index, "value"));
        EXPECT_EQ(config.*c.field, "value");
        // Both sides are const char pointers, so EXPECT_EQ compares addresses and not characters;
        // a returned copy would fail.
        EXPECT_EQ(config.value(c.index), (config.*c.field).c_str());  // the field's own buffer
    }
}

TEST(ConfigValues, FlagsAreTrueOnlyForTheExactText)
{
    EXPECT_EQ(static_cast<int>(ConfigIndex::Windowed), 6);
    EXPECT_EQ(static_cast<int>(ConfigIndex::Corporate), 7);
    EXPECT_EQ(static_cast<int>(ConfigIndex::SyncEnabled), 15);
    struct Case {
        const char* text;
        bool expected;
    };
    // Near misses of "true": different case, a number, nothing, and a trailing space. Each must
    // give false.
    const Case cases[] = {{"true", true}, {"True", false}, {"1", false}, {"", false}, {"true ", false}};
    for (const Case& c : cases) {
        ApplicationConfig config;
        config.setValue(ConfigIndex::Windowed, c.text);
        // The two flags have opposite defaults. SyncEnabled starts true, so the false cases prove
        // that setValue wrote it; Windowed starts false, so the "true" case proves the same there.
        config.setValue(ConfigIndex::SyncEnabled, c.text);
        EXPECT_EQ(config.windowed, c.expected) << c.text;
        EXPECT_EQ(config.syncEnabled, c.expected) << c.text;
        EXPECT_STREQ(config.value(ConfigIndex::Windowed), c.expected ? "true" : "false") << c.text;
        EXPECT_STREQ(config.value(ConfigIndex::SyncEnabled), c.expected ? "true" : "false") << c.text;
    }
}

TEST(ConfigValues, DefaultsAndIndicesWithoutSetter)
{
    ApplicationConfig config;
    EXPECT_STREQ(config.value(ConfigIndex::SyncEnabled), "true");
    EXPECT_STREQ(config.value(ConfigIndex::Corporate), "false");
    EXPECT_STREQ(config.value(ConfigIndex::Windowed), "false");
    EXPECT_STREQ(config.value(ConfigIndex::AppId), "");
    // The refused call must also leave the flag as it was, which the next line checks.
    EXPECT_FALSE(config.setValue(ConfigIndex::Corporate, "true"));
    EXPECT_STREQ(config.value(ConfigIndex::Corporate), "false");
    // The nearest values outside the range: AppId is 0 and SyncEnabled is 15.
    for (int outside : {16, -1}) {
        const auto index = static_cast<ConfigIndex>(outside);
        EXPECT_FALSE(isConfigIndex(index));
        EXPECT_FALSE(config.setValue(index, "x"));
        EXPECT_STREQ(config.value(index), "");
    }
    EXPECT_TRUE(isConfigIndex(ConfigIndex::AppId));
    EXPECT_TRUE(isConfigIndex(ConfigIndex::SyncEnabled));
}
