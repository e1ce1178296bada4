// Time and heap use of lx::JsonValue for large and typical texts.
//
// Counters: "text_MB" is the size of the text; "peak_x" the most heap in use while one
// text is parsed, "kept_x" the heap the parsed value keeps, both as multiples of the text
// size (lx::testing::HeapCount).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lx/json.h"
#include "lx/testing/heap_count.h"

namespace {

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

void reportText(benchmark::State& state, const std::string& text)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["text_MB"] = double(text.size()) / (1 << 20);
}

void parse(benchmark::State& state, const std::string& text)
{
    auto once = std::make_unique<lx::JsonValue>();
    const auto heap = lx::testing::HeapCount::of([&] { once->fromString(text, lx::Result::s_throwingResult); });
    once.reset();
    for (auto _ : state) {
        lx::JsonValue value;
        value.fromString(text, lx::Result::s_throwingResult);
        benchmark::DoNotOptimize(value);
    }
    reportText(state, text);
    state.counters["peak_x"] = double(heap.peak) / double(text.size());
    state.counters["kept_x"] = double(heap.kept) / double(text.size());
}

void write(benchmark::State& state, const std::string& text, bool pretty)
{
    lx::JsonValue value;
    value.fromString(text, lx::Result::s_throwingResult);
    std::string out;
    for (auto _ : state) {
        value.toString(out, pretty);
        benchmark::DoNotOptimize(out);
    }
    reportText(state, text);
}

// Looks up every member of the object in text, once per iteration.
void lookup(benchmark::State& state, const std::string& text)
{
    lx::JsonValue value;
    value.fromString(text, lx::Result::s_throwingResult);
    std::vector<std::string> names;
    for (auto it = value.beginObject(); it != value.endObject(); ++it) names.push_back(it->first);
    const lx::JsonValue& object = value;
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& name : names) found += !object[name].isNull();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

void BM_ParseManyKeys(benchmark::State& state) { parse(state, manyKeysText()); }
void BM_LookupManyKeys(benchmark::State& state) { lookup(state, manyKeysText()); }
void BM_WriteManyKeys(benchmark::State& state) { write(state, manyKeysText(), false); }

void BM_BuildManyKeys(benchmark::State& state)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < kManyKeys; ++i) keys.push_back(key(i));
    for (auto _ : state) {
        lx::JsonValue object;
        for (std::size_t i = 0; i < kManyKeys; ++i) object[keys[i]] = static_cast<int>(i);
        benchmark::DoNotOptimize(object);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kManyKeys));
}

void BM_ParseNestedEmptyArrays(benchmark::State& state)
{
    parse(state, nestedEmptyArraysText(static_cast<std::size_t>(state.range(0))));
}

void BM_WriteNestedEmptyArrays(benchmark::State& state)
{
    write(state, nestedEmptyArraysText(static_cast<std::size_t>(state.range(0))), false);
}

void BM_ParseSystemInfo(benchmark::State& state) { parse(state, systemInfoText()); }
void BM_LookupSystemInfo(benchmark::State& state) { lookup(state, systemInfoText()); }
void BM_WriteSystemInfo(benchmark::State& state) { write(state, systemInfoText(), true); }

}  // namespace

BENCHMARK(BM_ParseManyKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupManyKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildManyKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManyKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNestedEmptyArrays)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNestedEmptyArrays)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSystemInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupSystemInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSystemInfo)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
