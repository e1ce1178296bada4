// Time and heap use of lx::JsonValue for large and typical texts, timed through the harness
// (warm-ups, median and range of the runs; for parsing and writing, the text's bytes against
// the machine's bandwidth). After each parse: "text" the size of the text, "peak" the most heap
// in use while one text is parsed, "kept" the heap the parsed value keeps, both as multiples of
// the text size (lx::testing::HeapCount). Run by hand: build/benchbin/json_bench

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "lx/json.h"
#include "lx/testing/heap_count.h"

namespace {

constexpr int kWarmups = 2;
constexpr int kRuns = 15;
constexpr int kSmallRepeats = 1000;  // a small text's runs repeat it: the timer counts microseconds

constexpr std::size_t kManyKeys = 40000;
constexpr std::size_t kNestedBytes = 8 << 20;

std::string key(std::size_t i)
{
    char text[16];
    std::snprintf(text, sizeof text, "key%05zu", i);
    return text;
}

// {"key00000":0,"key00001":1,…}
std::string manyKeysText()
{
    std::string text = "{";
    for (std::size_t i = 0; i < kManyKeys; ++i) {
        if (i) text += ',';
        text += '"' + key(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

// An array of about 8 MB of elements, each depth empty arrays nested in one another:
// depth 1 gives [[],[],…], depth 500 [[[[…]]],[[[…]]],…].
std::string nestedEmptyArraysText(std::size_t depth)
{
    const std::string element = std::string(depth, '[') + std::string(depth, ']');
    std::string text = "[";
    while (text.size() + element.size() + 2 < kNestedBytes) {
        if (text.size() > 1) text += ',';
        text += element;
    }
    return text + "]";
}

// A flat record of "/"-separated keys with text values, as the system information sends.
std::string systemInfoText()
{
    lx::JsonValue record;
    record["device/name"] = "Workstation";
    record["device/model"] = "Tower 7920";
    record["os/name"] = "Debian GNU/Linux 12 (bookworm)";
    record["os/kernel"] = "6.1.0-18-amd64";
    record["memory/size"] = "68719476736";
    record["cpu/count"] = "32";
    for (int c = 0; c < 32; ++c) {
        const std::string cpu = "cpu/" + std::to_string(c) + "/";
        record[cpu + "name"] = "AMD EPYC 7B13 64-Core Processor";
        record[cpu + "cores"] = "1";
        record[cpu + "frequency"] = "2450000";
        record[cpu + "cache/l2"] = "524288";
    }
    record["display/count"] = "2";
    for (int d = 0; d < 2; ++d) {
        const std::string display = "display/" + std::to_string(d) + "/";
        for (const char* field : {"id", "name", "vendor", "res/x", "res/y", "dpi/x", "dpi/y", "refresh", "diagonal"})
            record[display + field] = "1920";
    }
    record["gpu/count"] = "1";
    record["gpu/0/name"] = "llvmpipe (LLVM 15.0.6, 256 bits)";
    std::string extensions;
    for (int e = 0; e < 120; ++e) extensions += "GL_ARB_extension_" + std::to_string(e) + " ";
    record["api/gl/features/extensions"] = extensions;
    for (int f = 0; f < 40; ++f) record["api/gl/features/limit_" + std::to_string(f)] = std::to_string(f * 1024);
    record["api/cl/configuration_count"] = "1";
    record["api/cl/configurations/0/name"] = "Portable Computing Language: cpu-x86-64";
    record["api/cl/configurations/0/type"] = "CPU";
    for (const char* feature : {"bluetooth", "wifi", "gps", "nfc", "camera", "battery"})
        record[std::string("features/") + feature] = "0";
    return record.toString(true);
}

// Keeps a result alive so the work that made it is not dropped.
template <typename T>
void keep(const T& value)
{
    asm volatile("" : : "g"(&value) : "memory");
}

// Each timed run parses, writes or looks up `repeats` times.
std::string repeated(const std::string& name, int repeats)
{
    return repeats > 1 ? name + " x" + std::to_string(repeats) : name;
}

void parse(const std::string& name, const std::string& text, int repeats = 1)
{
    auto once = std::make_unique<lx::JsonValue>();
    const auto heap = lx::testing::HeapCount::of([&] { once->fromString(text, lx::Result::s_throwingResult); });
    once.reset();
    const bench::Sample sample = bench::measure(kWarmups, kRuns, [&] {
        for (int r = 0; r < repeats; ++r) {
            lx::JsonValue value;
            value.fromString(text, lx::Result::s_throwingResult);
            keep(value);
        }
    });
    bench::report(repeated(name, repeats), sample, bench::Work{double(repeats) * double(text.size()), 0.0});
    std::printf("  text %.2f MB, peak %.2fx, kept %.2fx\n", double(text.size()) / (1 << 20),
                double(heap.peak) / double(text.size()), double(heap.kept) / double(text.size()));
}

void write(const std::string& name, const std::string& text, bool pretty, int repeats = 1)
{
    lx::JsonValue value;
    value.fromString(text, lx::Result::s_throwingResult);
    std::string out;
    const bench::Sample sample = bench::measure(kWarmups, kRuns, [&] {
        for (int r = 0; r < repeats; ++r) {
            value.toString(out, pretty);
            keep(out);
        }
    });
    bench::report(repeated(name, repeats), sample, bench::Work{double(repeats) * double(text.size()), 0.0});
}

// Looks up every member of the object in text, once per run.
void lookup(const std::string& name, const std::string& text, int repeats = 1)
{
    lx::JsonValue value;
    value.fromString(text, lx::Result::s_throwingResult);
    std::vector<std::string> names;
    for (auto it = value.beginObject(); it != value.endObject(); ++it) names.push_back(it->first);
    const lx::JsonValue& object = value;
    const bench::Sample sample = bench::measure(kWarmups, kRuns, [&] {
        std::size_t found = 0;
        for (int r = 0; r < repeats; ++r)
            for (const std::string& member : names) found += !object[member].isNull();
        keep(found);
    });
    bench::report(repeated(name, repeats), sample);
    std::printf("  %.1f ns per lookup\n", sample.median() * 1e9 / double(repeats) / double(names.size()));
}

void buildManyKeys()
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < kManyKeys; ++i) keys.push_back(key(i));
    const bench::Sample sample = bench::measure(kWarmups, kRuns, [&] {
        lx::JsonValue object;
        for (std::size_t i = 0; i < kManyKeys; ++i) object[keys[i]] = static_cast<int>(i);
        keep(object);
    });
    bench::report("json build many keys", sample);
}

}  // namespace

int main()
{
    bench::machineLimits();
    const std::string manyKeys = manyKeysText();
    parse("json parse many keys", manyKeys);
    lookup("json lookup many keys", manyKeys);
    buildManyKeys();
    write("json write many keys", manyKeys, false);
    for (std::size_t depth : {1, 500}) {
        const std::string nested = nestedEmptyArraysText(depth);
        parse("json parse nested arrays depth " + std::to_string(depth), nested);
        write("json write nested arrays depth " + std::to_string(depth), nested, false);
    }
    const std::string systemInfo = systemInfoText();
    parse("json parse system info", systemInfo, kSmallRepeats);
    lookup("json lookup system info", systemInfo, kSmallRepeats);
    write("json write system info", systemInfo, true, kSmallRepeats);
    return 0;
}
