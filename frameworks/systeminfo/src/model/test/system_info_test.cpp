/*
 * Writes whole system models to property maps and checks the result, from the full golden record
 * down to single flags. Most tests take a sample or default model, change a few fields, pass it
 * through propertiesOf and look at keys in the map. Only the golden test reads a file, through
 * readTable. The last two tests look at the model itself: its defaults, whether copies are
 * independent, and the titles it derives when none are stored.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sample_model.h"
#include "sysinf/property_writer.h"
#include "sysinf/system_info.h"

namespace {

// The writer is a temporary that fills the local map and is gone before the map is returned.
sysinf::PropertyMap propertiesOf(const sysinf::SystemInfo& model)
{
    sysinf::PropertyMap map;
    model.writeProperties(sysinf::PropertyWriter(map));
    return map;
}

struct Row {
    std::string key, text, type;
};

// Reads tab-separated rows of key, text and type. Blank lines and lines starting with # are
// skipped, so a key cannot begin with that sign, and a text cannot contain a tab or line break.
std::vector<Row> readTable(const std::string& path)
{
    std::ifstream in(path);
    // ASSERT macros return void and cannot be used in a function with a result. A missing file is
    // therefore recorded as a failure and yields no rows, on which the caller stops.
    EXPECT_TRUE(in) << path;
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        // Declared inside the loop so that a missing column stays empty instead of keeping the
        // value of the row before.
        Row row;
        std::getline(fields, row.key, '\t');
        std::getline(fields, row.text, '\t');
        std::getline(fields, row.type, '\t');
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(SystemInfoProperties, SampleModelGivesTheGoldenRecord)
{
    sysinf::PropertyMap map = propertiesOf(sampleModel());
    // The path is joined by literal concatenation, so the macro has to expand to a string literal.
    std::vector<Row> golden = readTable(SYSINFO_FIXTURES "/sample_model_properties.tsv");
    ASSERT_FALSE(golden.empty());
    for (const Row& row : golden) {
        const sysinf::Property* property = map.find(row.key);
        if (!property) {
            ADD_FAILURE() << "missing key " << row.key;
            // Goes on to the next row so that one run reports all missing keys and no null pointer
            // is used.
            continue;
        }
        EXPECT_EQ(property->text, row.text) << row.key;
        EXPECT_EQ(property->type, row.type) << row.key;
        // Matched keys are removed, so what is left after the loop is exactly what the table does
        // not list. A key listed twice would be reported as missing the second time. The property
        // pointer must not be used past this point.
        map.erase(row.key);
    }
    for (const auto& extra : map) ADD_FAILURE() << "unexpected key " << extra.first << " = " << extra.second.text;
}

TEST(SystemInfoProperties, SameModelWrittenTwiceGivesEqualMaps)
{
    // Two separately built models must agree, so nothing that varies between runs of the writer
    // may enter the map.
    EXPECT_EQ(propertiesOf(sampleModel()), propertiesOf(sampleModel()));
}

TEST(SystemInfoProperties, DefaultModelWritesOnlyTheAlwaysPresentSections)
{
    sysinf::PropertyMap map = propertiesOf(sysinf::SystemInfo());
    std::vector<std::string> sections;
    for (const auto& entry : map) {
        std::string section = entry.first.substr(0, entry.first.find('/'));
        // Keys are sorted, so those of one section are adjacent and comparing with the last name
        // is enough to avoid duplicates.
        if (sections.empty() || sections.back() != section) sections.push_back(section);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"battery", "camera", "cpu", "device", "display", "gpu", "memory",
                                                   "os", "storage"}));
    // Empty lists are still written, as a count of 0 without elements.
    for (const char* count : {"battery/count", "camera/count", "cpu/count", "display/count", "gpu/count", "storage/count"}) {
        EXPECT_EQ(map.getOrDefault(count, "absent"), "0") << count;
    }
    // The default size is -1, and the derived title shows it as a plain byte count.
    EXPECT_EQ(map.getOrDefault("memory/name", ""), "-1 B");
}

TEST(SystemInfoProperties, ClearedFlagsHideFilledSections)
{
    // The data stays filled in; only the flags change, which shows that the writer goes by the
    // flags and not by the contents. hasDirectx12 is left set and must not bring out anything
    // alone.
    sysinf::SystemInfo model = sampleModel();
    model.hasMultiGpu = model.hasCl = model.hasCuda = model.hasEgl = model.hasGles = model.hasGl = false;
    model.hasVulkan = model.hasDirectx = model.hasMetal = model.hasFeatures = model.hasSensor = false;
    sysinf::PropertyMap map = propertiesOf(model);
    for (const char* prefix : {"multiGpu/", "api/", "features/", "sensor/"}) {
        EXPECT_TRUE(map.range(prefix).atEnd()) << prefix;
    }
}

TEST(SystemInfoProperties, GlVersionSelectsTheOptionalGroups)
{
    // The groups depend on exact versions, not on a minimum: 3.0 gets the shading language and
    // program binary keys, 3.1 gets the compute keys, and 3.2 and 4.5 get neither.
    struct Case {
        int major, minor;
        bool shadingAndBinaries, compute;
    } cases[] = {{3, 0, true, false}, {3, 1, false, true}, {3, 2, false, false}, {4, 5, false, false}, {2, 0, false, false}};
    for (const Case& c : cases) {
        sysinf::SystemInfo model;
        model.hasGl = true;
        model.gl.majorVersion = c.major;
        model.gl.minorVersion = c.minor;
        sysinf::PropertyMap map = propertiesOf(model);
        const std::string p = "api/gl/features/";
        std::string version = std::to_string(c.major) + "." + std::to_string(c.minor);
        EXPECT_EQ(map.has(p + "GL_SHADING_LANGUAGE_VERSION"), c.shadingAndBinaries) << version;
        EXPECT_EQ(map.has(p + "GL_NUM_PROGRAM_BINARY_FORMATS"), c.shadingAndBinaries) << version;
        EXPECT_EQ(map.has(p + "GL_PROGRAM_BINARY_FORMATS"), c.shadingAndBinaries) << version;
        EXPECT_EQ(map.has(p + "GL_MAX_COMPUTE_WORK_GROUP_COUNT"), c.compute) << version;
        EXPECT_EQ(map.has(p + "GL_MAX_COMPUTE_WORK_GROUP_SIZE"), c.compute) << version;
    }
}

TEST(SystemInfoProperties, ClDeviceErrorIsWrittenOnlyWhenSet)
{
    sysinf::SystemInfo model = sampleModel();
    const std::string key = "api/cl/platforms/0/devices/0/error";
    EXPECT_FALSE(propertiesOf(model).has(key));
    // Indexing relies on the sample having at least one platform with one device; the key above
    // names the same pair.
    model.cl.platforms[0].devices[0].error = "build failed";
    EXPECT_EQ(propertiesOf(model).getOrDefault(key, ""), "build failed");
}

TEST(SystemInfoModel, DefaultsAndDeepCopies)
{
    sysinf::SystemInfo model;
    EXPECT_FALSE(model.hasMultiGpu || model.hasFeatures || model.hasSensor || model.hasGl || model.hasEgl ||
                 model.hasGles || model.hasCl || model.hasCuda || model.hasMetal || model.hasDirectx ||
                 model.hasDirectx12 || model.hasVulkan);
    EXPECT_TRUE(model.display.empty() && model.cpu.empty() && model.camera.empty() && model.features.empty());
    // -1 marks a size that is not known, which keeps it apart from a real size of 0.
    EXPECT_EQ(model.memory.size, -1);
    EXPECT_EQ(model.cpu.size(), 0u);

    sysinf::SystemInfo original = sampleModel();
    sysinf::SystemInfo copy = original;
    // These edits reach into nested maps, lists and structs, so a copy that shared any of them
    // would alter the original as well.
    copy.cpu[0].extraAttributes["new"] = "x";
    copy.cl.platforms[0].devices[0].listValues["CL_DEVICE_EXTENSIONS"].push_back("cl_more");
    copy.display.pop_back();
    copy.gl.limits.clear();
    copy.features["nfc"] = true;
    EXPECT_EQ(propertiesOf(original), propertiesOf(sampleModel()));
    // Shows that the edits do reach the output; without this, the check before it could pass with
    // edits that have no visible effect.
    EXPECT_NE(propertiesOf(copy), propertiesOf(original));
}

TEST(SystemInfoModel, DerivedTitles)
{
    auto cpu = [](int cores, int threads) {
        sysinf::CpuInfo info;
        info.cores = cores;
        info.threads = threads;
        return info.minorTitle();
    };
    EXPECT_EQ(cpu(8, 16), "Number of cores: 8 Number of logical processors: 16");
    // A negative count drops its part of the title along with the separating blank. Zero counts as
    // a known value and is printed.
    EXPECT_EQ(cpu(-1, 8), "Number of logical processors: 8");
    EXPECT_EQ(cpu(4, -1), "Number of cores: 4");
    EXPECT_EQ(cpu(0, 0), "Number of cores: 0 Number of logical processors: 0");
    EXPECT_EQ(cpu(-1, -1), "");

    sysinf::DisplayInfo display;
    // Displays have no such rule, so unset pixel sizes appear as they are.
    EXPECT_EQ(display.minorTitle(), "-1x-1");
    display.hasTitles = true;
    display.minor = "read back";
    EXPECT_EQ(display.minorTitle(), "read back");

    sysinf::StorageInfo disk;
    disk.size = 1536;
    EXPECT_EQ(disk.minorTitle(), "1 KiB");
    sysinf::MemoryInfo memory;
    memory.size = 17179869184;
    EXPECT_EQ(memory.majorTitle(), "16 GiB");
    memory.hasTitles = true;
    // Once the flag is set the stored title is used even when it is empty; there is no return to
    // the one derived from the size.
    EXPECT_EQ(memory.majorTitle(), "");
}
