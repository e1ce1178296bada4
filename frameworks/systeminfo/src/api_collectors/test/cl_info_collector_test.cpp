/*
 * Runs collectClInfo in a child process against fake OpenCL libraries and compares the SystemInfo
 * it fills, and the messages it logs, with expected text. The child flattens the model with
 * describe, appends the captured log under a "log " prefix and prints it all; the parent splits
 * that output back into model and log. A process per collection keeps a library loaded by one case
 * out of the next. The comparisons are exact and ordered, so a change to the line format in
 * describe must be matched in the expected lists.
 */
#include "clew/clew.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collector_output.h"
#include "drivers/testing/child_run.h"
#include "sysinf/cl_info_collector.h"

using drivers_testing::ChildRun;
using drivers_testing::runInChild;
using Lines = std::vector<std::string>;

namespace {

// FAKES_DIR must be defined as a string by the build; "sysinfo_fake_opencl" becomes
// FAKES_DIR/libsysinfo_fake_opencl.so.
std::string fake(const std::string& name) { return std::string(FAKES_DIR) + "/lib" + name + ".so"; }

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    // The comma depends on the text gathered so far, so an empty list gives an empty string and
    // nothing trails the last word.
    for (const std::string& word : words) text += (text.empty() ? "" : ",") + word;
    return text;
}

// A sample of the numeric values, printed in this order; the "numeric count" line covers the rest.
// It mixes 4-byte and 8-byte answers with two that the second fake device rejects.
const char* const kShownNumbers[] = {
    "CL_DEVICE_VENDOR_ID",           "CL_DEVICE_MAX_COMPUTE_UNITS",          "CL_DEVICE_MAX_WORK_GROUP_SIZE",
    "CL_DEVICE_MAX_MEM_ALLOC_SIZE",  "CL_DEVICE_ENDIAN_LITTLE",              "CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF",
    "CL_DEVICE_HOST_UNIFIED_MEMORY",
};

// Each platform line is followed by its devices, and each device line by its texts, lists, numeric
// count and sampled numbers, so position alone tells which device a line belongs to.
Lines describe(const sysinf::SystemInfo& info)
{
    Lines lines{"hasCl=" + std::to_string(info.hasCl), "driverPath=" + info.cl.driverPath,
                "platforms=" + std::to_string(info.cl.platforms.size())};
    for (const sysinf::ClPlatformInfo& p : info.cl.platforms) {
        lines.push_back("platform " + p.vendor + "|" + p.name + "|" + p.version + "|" + p.profile + "|" +
                        std::to_string(p.majorVersion) + "." + std::to_string(p.minorVersion) + "|" +
                        joined(p.extensions));
        for (const sysinf::ClDeviceInfo& d : p.devices) {
            lines.push_back("device " + d.name + "|" + d.vendor + "|" + d.type + "|" + d.driverVersion + "|" +
                            d.profile + "|" + d.version + "|" + d.openclCVersion + "|" +
                            std::to_string(d.maxWorkItemSizes[0]) + "," + std::to_string(d.maxWorkItemSizes[1]) +
                            "," + std::to_string(d.maxWorkItemSizes[2]) + "|error=" + d.error +
                            "|formats=" + std::to_string(d.image_formats.size()));
            for (const auto& t : d.textValues) lines.push_back("text " + t.first + "=" + t.second);
            for (const auto& l : d.listValues) lines.push_back("list " + l.first + "=" + joined(l.second));
            lines.push_back("numeric count=" + std::to_string(d.numericValues.size()));
            for (const char* key : kShownNumbers) {
                // A lookup with find keeps a value that was never recorded ("absent") apart from a
                // recorded 0.
                const auto found = d.numericValues.find(key);
                lines.push_back(std::string("numeric ") + key + "=" +
                                (found == d.numericValues.end() ? "absent" : std::to_string(found->second)));
            }
        }
    }
    return lines;
}

struct Collected {
    Lines model;
    Lines log;
};

// Collects in a fresh process, with the given library loaded first unless it is empty.
Collected collectInChild(const std::string& preload, const std::string& buildBrand = "", bool setBrand = false)
{
    const ChildRun run = runInChild([&] {
        // A failed preload ends the child with 3, which the exit code check in the parent then
        // reports.
        if (!preload.empty() && clewInit(preload.c_str()) != 0) return 3;
        LogCapture log;
        sysinf::SystemInfo info;
        // Set only on request, so that a missing attribute can be tested apart from an empty one.
        if (setBrand) info.os.extraAttributes["build_details/VRNPD_OS_BUILD_BRAND"] = buildBrand;
        sysinf::collectClInfo(info);
        Lines lines = describe(info);
        // Added after everything from describe, which makes it the last model line; the brand test
        // relies on that through back().
        lines.push_back(std::string("loaded=") + (clewIsLoaded() ? "1" : "0"));
        for (const std::string& line : log.lines()) lines.push_back("log " + line);
        printLines(lines);
        return 0;
    });
    // A non-fatal check, because gtest's fatal assertions cannot be used in a function that
    // returns a value. The lines that did arrive are still returned.
    EXPECT_EQ(run.exitCode, 0);
    Collected collected;
    for (const std::string& line : withoutLoaderLines(run.lines())) {
        // rfind with position 0 matches only at the start of the line; substr(4) then drops the
        // prefix.
        if (line.rfind("log ", 0) == 0) collected.log.push_back(line.substr(4));
        else collected.model.push_back(line);
    }
    return collected;
}

}  // namespace

TEST(ClInfoCollector, RecordsPlatformsAndDevicesAsTheDriverListsThem)
{
    const Collected c = collectInChild(fake("sysinfo_fake_opencl"));
    // Three platforms are listed but two recorded, since #0 fails on its name. Extensions split on
    // runs of spaces and tabs, and duplicates stay. Device type 5 is GPU (4) combined with DEFAULT
    // (1), shown as a number, while a plain GPU is shown by its constant's name. The second device
    // has 36 numbers instead of 38 because it rejects two.
    EXPECT_EQ(c.model, (Lines{
        "hasCl=1",
        "driverPath=",  // the library was loaded before: nothing new to report
        "platforms=2",
        "platform Fake Vendor|Fake Platform|OpenCL 2.1 fake build 7|FULL_PROFILE|2.1|cl_khr_icd,cl_fake_b,cl_khr_icd",
        "device Fake GPU|Fake Vendor Inc.|5|2.1.7|FULL_PROFILE|OpenCL 2.1 fake|OpenCL C 2.0|1024,512,64|error=|formats=0",
        "text CL_DEVICE_GLOBAL_MEM_CACHE_TYPE=CL_READ_WRITE_CACHE",
        "text CL_DEVICE_LOCAL_MEM_TYPE=CL_LOCAL",
        "list CL_DEVICE_EXTENSIONS=cl_khr_fp64,cl_khr_gl_sharing",
        "numeric count=38",
        "numeric CL_DEVICE_VENDOR_ID=4318",
        "numeric CL_DEVICE_MAX_COMPUTE_UNITS=2130710530",  // a 4-byte value, high bytes zero
        "numeric CL_DEVICE_MAX_WORK_GROUP_SIZE=256",
        "numeric CL_DEVICE_MAX_MEM_ALLOC_SIZE=4294967296",
        "numeric CL_DEVICE_ENDIAN_LITTLE=1",
        "numeric CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF=1",
        "numeric CL_DEVICE_HOST_UNIFIED_MEMORY=1",
        // OpenCL 1.0: no C version, no half or unified-memory answers; four work-item
        // dimensions do not fit the three sizes read; no local-memory type.
        "device Old GPU|Fake Vendor Inc.|CL_DEVICE_TYPE_GPU|1.0.3|FULL_PROFILE|OpenCL 1.0 fake||0,0,0|error=|formats=0",
        "text CL_DEVICE_GLOBAL_MEM_CACHE_TYPE=CL_NONE",
        "list CL_DEVICE_EXTENSIONS=",
        "numeric count=36",
        "numeric CL_DEVICE_VENDOR_ID=4318",
        "numeric CL_DEVICE_MAX_COMPUTE_UNITS=2130710530",
        "numeric CL_DEVICE_MAX_WORK_GROUP_SIZE=256",
        "numeric CL_DEVICE_MAX_MEM_ALLOC_SIZE=4294967296",
        "numeric CL_DEVICE_ENDIAN_LITTLE=1",
        "numeric CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF=absent",
        "numeric CL_DEVICE_HOST_UNIFIED_MEMORY=absent",
        // A version text too short for a minor digit; a platform without devices.
        "platform Empty Vendor|Empty Platform|OpenCL 3|EMBEDDED_PROFILE|3.-1|",
        "loaded=1",
    }));
}

TEST(ClInfoCollector, PlatformWithUnreadableTextsIsSkippedWithAWarning)
{
    const Collected c = collectInChild(fake("sysinfo_fake_opencl"));
    ASSERT_EQ(c.log.size(), 1u) << ::testing::PrintToString(c.log);
    // The leading 4 is the severity. Only the start of the message and the failing call are
    // checked, leaving the rest of the wording free to change.
    EXPECT_EQ(c.log[0].rfind("4 Skipping OpenCL platform #0: ", 0), 0u) << c.log[0];
    EXPECT_NE(c.log[0].find("CL_SUCCESS == clGetPlatformInfo(id, info, 0, NULL, &bufferLength)"), std::string::npos)
        << c.log[0];
}

TEST(ClInfoCollector, FailedPlatformListDoesNotCountAsOpenCl)
{
    const Collected c = collectInChild(fake("sysinfo_fake_opencl_no_platform"));
    // The library is loaded and still hasCl is 0: the flag needs a platform list that succeeds,
    // not just a driver that loads.
    EXPECT_EQ(c.model, (Lines{"hasCl=0", "driverPath=", "platforms=0", "loaded=1"}));
    EXPECT_EQ(c.log, (Lines{"4 clGetPlatformIDs returned -1001 (platform #: 0)"}));
}

TEST(ClInfoCollector, BuildBrandWithVegaSkipsOpenClEntirely)
{
    struct Case {
        const char* brand;
        bool set;
        // The match is a case-sensitive search anywhere in the brand: "Radeon RX VEGA 64" skips,
        // "vega" does not. The last case leaves the attribute unset.
        bool skipped;
    } cases[] = {
        {"VEGA", true, true},
        {"Radeon RX VEGA 64", true, true},
        {"vega", true, false},
        {"Polaris", true, false},
        {"", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.brand);
        // Without a preloaded library, a skipped collection never loads one.
        const Collected c = collectInChild(k.skipped ? "" : fake("sysinfo_fake_opencl"), k.brand, k.set);
        // Fatal, because front() and back() on an empty vector are undefined.
        ASSERT_FALSE(c.model.empty());
        EXPECT_EQ(c.model.front(), k.skipped ? "hasCl=0" : "hasCl=1");
        EXPECT_EQ(c.model.back(), k.skipped ? "loaded=0" : "loaded=1");
        if (k.skipped) {
            EXPECT_EQ(c.model[2], "platforms=0");
        }
    }
}
