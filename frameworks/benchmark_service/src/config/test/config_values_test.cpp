#include <gtest/gtest.h>

#include <string>

#include "config/application_config.h"

TEST(ConfigValues, EachIndexReadsItsOwnField)
{
    ApplicationConfig config;
    for (int index : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14})
        ASSERT_TRUE(config.setValue(index, ("value " + std::to_string(index)).c_str())) << index;
    for (int index : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14})
        EXPECT_EQ(config.value(index), "value " + std::to_string(index));
    EXPECT_EQ(config.assetImagePath, "value 13");
    EXPECT_EQ(config.testImagePath, "value 14");
    EXPECT_EQ(config.syncPath, "value 12");
}

TEST(ConfigValues, FlagsAreTrueOnlyForTheExactText)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"true", true}, {"True", false}, {"1", false}, {"", false}, {"true ", false}};
    for (const Case& c : cases) {
        ApplicationConfig config;
        config.setValue(6, c.text);
        config.setValue(15, c.text);
        EXPECT_EQ(config.windowed, c.expected) << c.text;
        EXPECT_STREQ(config.value(6), c.expected ? "true" : "false") << c.text;
        EXPECT_STREQ(config.value(15), c.expected ? "true" : "false") << c.text;
    }
}

TEST(ConfigValues, DefaultsAndIndicesWithoutSetter)
{
    ApplicationConfig config;
    EXPECT_STREQ(config.value(15), "true");
    EXPECT_STREQ(config.value(7), "false");
    EXPECT_STREQ(config.value(6), "false");
    EXPECT_STREQ(config.value(0), "");
    EXPECT_FALSE(config.setValue(7, "true"));
    EXPECT_STREQ(config.value(7), "false");
    EXPECT_FALSE(config.setValue(16, "x"));
    EXPECT_FALSE(config.setValue(-1, "x"));
    EXPECT_STREQ(config.value(16), "");
    EXPECT_STREQ(config.value(-1), "");
}
