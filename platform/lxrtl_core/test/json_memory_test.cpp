// Heap taken by parsed values.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "lx/json.h"
#include "lx/testing/heap_count.h"

namespace {

// "[" element "," element … "]" of about 1 MB.
std::string arrayOf(const std::string& element)
{
    // The element is appended whole until the text reaches 1 MiB, so the result overshoots by less
    // than one element and its comma and remains valid JSON.
    std::string text = "[" + element;
    while (text.size() < (1 << 20)) text += "," + element;
    return text + "]";
}

// {"0":0,"1":0,…} of about 1 MB.
std::string shortNames()
{
    std::string text = "{";
    // Counting up keeps the names distinct; repeated names would be merged by the parser and the
    // object would hold far fewer members than the text.
    for (int i = 0; text.size() < (1 << 20); ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    return text + "}";
}

}  // namespace

// The value takes at most 20 times its text, and parsing at most 24 times while the
// containers are read.
TEST(JsonMemory, ParsedValuesTakeAtMostTwentyTimesTheirText)
{
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty arrays", arrayOf("[]")},
        {"empty objects", arrayOf("{}")},
        {"deeply nested arrays", arrayOf(std::string(500, '[') + std::string(500, ']'))},
        {"deeply nested objects", [] {
             // Each of the 500 levels is an object whose one member has an empty name. With the
             // array around them the depth is 501, within the parser's limit of 512.
             std::string chain;
             for (int i = 0; i < 500; ++i) chain += "{\"\":";
             return arrayOf(chain + "0" + std::string(500, '}'));
         }()},
        {"one-element arrays", arrayOf("[0]")},
        {"small numbers", arrayOf("0")},
        {"one-letter strings", arrayOf("\"a\"")},
        {"empty strings", arrayOf("\"\"")},
        {"one-member objects", arrayOf("{\"\":0}")},
        {"short names", shortNames()},
        {"long strings", arrayOf("\"" + std::string(100, 'x') + "\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root value is allocated before counting starts and outlives the measured call, so
        // its contents still count as kept when the call returns.
        auto value = std::make_unique<lx::JsonValue>();
        const auto use = lx::testing::HeapCount::of([&] { value->fromString(c.text, lx::Result::s_throwingResult); });
        // Both figures are heap bytes per byte of JSON text, which makes cases of slightly
        // different length comparable.
        const double peak = double(use.peak) / double(c.text.size());
        const double kept = double(use.kept) / double(c.text.size());
        std::printf("%-24s peak %5.1f  kept %5.1f\n", c.name, peak, kept);
        // The limit on kept bytes is the tighter one, as the peak also includes what the parser
        // needs while it works.
        EXPECT_LE(kept, 20.0);
        EXPECT_LE(peak, 24.0);
    }
}
