/*
 * Feeds hand-made device facts and models to the functions that build configurations, so no driver
 * or graphics hardware is needed. The helpers build the input and turn configurations into short
 * texts that can be compared whole. The tests cover the OpenCL status and CPU rules, the choice of
 * the graphics API paired with compute devices, the graphics and CUDA lists, and the restriction
 * reasons read from a property map.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysinf/device_configurations.h"

using namespace bsvc;

using Strings = std::vector<std::string>;
using sysinf::ClDeviceFacts;
using tfw::ApiDefinition;

namespace {

// The kind is fixed to "dGPU" here; how a kind follows from the type bits is tested apart, in
// DeviceKinds.
ClDeviceFacts gpu(const std::string& vendor, const std::string& version, const std::string& name = "Card")
{
    return ClDeviceFacts{name, vendor, version, CL_DEVICE_TYPE_GPU, "dGPU"};
}

// A CPU whose vendor text would count as a mismatch on a GPU. The default bit is set beside the
// CPU bit, so code that compares the whole type with CL_DEVICE_TYPE_CPU would miss this device.
ClDeviceFacts poclCpu()
{
    return ClDeviceFacts{"pthread-skylake-avx512-Intel(R) Xeon(R) Processor", "GenuineIntel",
                         "OpenCL 3.0 PoCL HSTR: pthread-x86_64-pc-linux-gnu-skylake-avx512",
                         CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_DEFAULT, "CPU"};
}

// The graphics API is always GL 4.6, which is why the expected API lists start with "GL 4.6 no
// device".
std::vector<Configuration> clOf(const std::vector<ClDeviceFacts>& devices, bool allowCpu = false)
{
    return sysinf::clConfigurations(devices, ApiDefinition(ApiDefinition::GL, 4, 6), allowCpu);
}

// Puts type, version and device in one text, such as "DX 11.1 Adapter;74565". An API without a
// device reads "no device", and an unset version shows as -1.-1.
std::string apiText(const ApiDefinition& api)
{
    return ApiDefinition::typeToString(api.type()) + " " + std::to_string(api.major()) + "."
           + std::to_string(api.minor()) + " " + api.device();
}

Strings apiTexts(const Configuration& c)
{
    Strings texts;
    for (const ApiDefinition& api : c.apis()) texts.push_back(apiText(api));
    return texts;
}

Strings names(const std::vector<Configuration>& configurations)
{
    Strings result;
    for (const Configuration& c : configurations) result.push_back(c.name());
    return result;
}

// The model holds an OpenGL record and nothing else; tests add further sources to it.
sysinf::SystemInfo withGl(int major, int minor)
{
    sysinf::SystemInfo info;
    info.hasGl = true;
    info.gl.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    info.gl.majorVersion = major;
    info.gl.minorVersion = minor;
    info.gl.extensions = {"GL_ARB_compute_shader"};
    return info;
}

}  // namespace

TEST(DeviceConfigurations, OpenClStatusRulesInOrder)
{
    struct Case {
        const char* vendor;
        const char* version;
        const char* status;
    };
    // The vendor rule comes first and the version rules can replace its status: "GenuineIntel"
    // with 1.2 keeps the mismatch, with 1.1 it ends as the old driver, with 1.0 as STATUS_OCL10.
    // NVIDIA is exempt from the 1.1 rule but not from the 1.0 one. The last row shows that the
    // version text is matched case-sensitively.
    const Case cases[] = {
        {"NVIDIA Corporation", "OpenCL 3.0 CUDA", ""},
        {"Advanced Micro Devices, Inc.", "OpenCL 2.0 AMD-APP", ""},
        {"GenuineIntel", "OpenCL 1.2", "STATUS_INTEL_ON_AMD"},
        {"GenuineIntel", "OpenCL 1.1", "STATUS_OCL_OLDDRIVER"},  // the later rule replaces
        {"GenuineIntel", "OpenCL 1.0", "STATUS_OCL10"},
        {"NVIDIA Corporation", "OpenCL 1.0 CUDA", "STATUS_OCL10"},
        {"NVIDIA Corporation", "OpenCL 1.1 CUDA", ""},
        {"nvidia", "OpenCL 1.1", ""},  // upper-cased before the test
        {"Advanced Micro Devices, Inc.", "OpenCL 1.1 AMD-APP", "STATUS_OCL_OLDDRIVER"},
        {"genuineintel", "OpenCL 1.2", ""},  // the vendor rule is case-sensitive
        {"Vendor", "opencl 1.1", ""},
    };
    for (const Case& c : cases) {
        const std::vector<Configuration> configurations = clOf({gpu(c.vendor, c.version)});
        ASSERT_EQ(configurations.size(), 1u) << c.vendor;
        EXPECT_EQ(configurations[0].error(), c.status) << c.vendor << " / " << c.version;
        // Enabled and error go together: a configuration is enabled exactly when its status is
        // empty.
        EXPECT_EQ(configurations[0].isEnabled(), std::string(c.status).empty()) << c.vendor << " / " << c.version;
    }
}

TEST(DeviceConfigurations, OpenClConfigurationRecord)
{
    // The version text carries a second number on purpose: the API has to become CL 3.0, from the
    // number after "OpenCL ", and not 12.4.
    const std::vector<Configuration> configurations = clOf({gpu("NVIDIA Corporation", "OpenCL 3.0 CUDA 12.4", "RTX")});
    ASSERT_EQ(configurations.size(), 1u);
    const Configuration& c = configurations[0];
    EXPECT_EQ(c.name(), "NVIDIA Corporation: RTX");
    EXPECT_EQ(c.type(), "dGPU");
    EXPECT_EQ(apiTexts(c), (Strings{"GL 4.6 no device", "CL 3.0 no device"}));
    EXPECT_EQ(c.features(), Strings{"single_context"});
    // The mask joins the types of both APIs in the list, not just the compute one.
    EXPECT_EQ(c.apiTypeMask(), ApiDefinition::GL | ApiDefinition::CL);
    EXPECT_FALSE(c.id().has_value());
    EXPECT_FALSE(c.isChecked());
}

TEST(DeviceConfigurations, DeviceKinds)
{
    struct Case {
        cl_device_type type;
        bool unified;
        const char* kind;
    };
    // The CPU bit wins over the GPU bit, and unified memory makes a difference for GPUs alone: it
    // turns "dGPU" into "iGPU" but leaves "ACC" and "CPU" as they are. A type with none of the
    // three bits, zero included, gives an empty kind.
    const Case cases[] = {
        {CL_DEVICE_TYPE_GPU, false, "dGPU"},
        {CL_DEVICE_TYPE_GPU, true, "iGPU"},
        {CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT, true, "iGPU"},
        {CL_DEVICE_TYPE_ACCELERATOR, true, "ACC"},
        {CL_DEVICE_TYPE_CPU, true, "CPU"},
        {CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_GPU, false, "CPU"},
        {CL_DEVICE_TYPE_CUSTOM, false, ""},
        {0, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sysinf::getClDeviceKind(c.type, c.unified), c.kind) << c.type << " " << c.unified;
}

TEST(DeviceConfigurations, CpuDevicesAreDroppedUnlessAllowed)
{
    // Neither CPU nor GPU: this device has to stay in the list whether CPUs are allowed or not.
    const ClDeviceFacts custom{"Custom", "Maker", "OpenCL 1.2", CL_DEVICE_TYPE_CUSTOM, ""};
    const std::vector<ClDeviceFacts> devices{poclCpu(), gpu("NVIDIA Corporation", "OpenCL 3.0", "RTX"), custom};

    EXPECT_EQ(names(clOf(devices, false)), (Strings{"NVIDIA Corporation: RTX", "Maker: Custom"}));

    const std::vector<Configuration> allowed = clOf(devices, true);
    ASSERT_EQ(allowed.size(), 3u);
    // The input order is kept, so the CPU is at index 0 and the custom device at index 2.
    const Configuration& cpu = allowed[0];
    EXPECT_EQ(cpu.name(), "GenuineIntel: pthread-skylake-avx512-Intel(R) Xeon(R) Processor");
    EXPECT_EQ(cpu.type(), "CPU");
    EXPECT_EQ(cpu.icon(), "asset:/config_cpu");
    EXPECT_EQ(cpu.error(), "");  // the processor maker's vendor text is no mismatch
    EXPECT_TRUE(cpu.isEnabled());
    EXPECT_EQ(apiTexts(cpu), (Strings{"GL 4.6 no device", "CL 3.0 no device"}));
    EXPECT_EQ(allowed[2].type(), "");
    // The icon name ends in the kind in lower case, "CPU" giving "config_cpu"; an empty kind
    // leaves the bare prefix.
    EXPECT_EQ(allowed[2].icon(), "asset:/config_");
}

TEST(DeviceConfigurations, AllowedCpuDevicesKeepTheVersionRules)
{
    // A CPU is exempt from the vendor rule only. Version 1.1 still disables it, although the same
    // vendor text raises no error with 3.0.
    ClDeviceFacts oldCpu = poclCpu();
    oldCpu.version = "OpenCL 1.1 old runtime";
    EXPECT_EQ(clOf({oldCpu}, true)[0].error(), "STATUS_OCL_OLDDRIVER");
    // A GPU with the processor maker's vendor text is still a mismatch.
    EXPECT_EQ(clOf({gpu("GenuineIntel", "OpenCL 1.2")}, true)[0].error(), "STATUS_INTEL_ON_AMD");
}

TEST(DeviceConfigurations, GraphicsApiForComputeConfigurations)
{
    sysinf::SystemInfo none;
    // With no graphics configuration at all the result is still a GL entry, with -1 for both
    // version numbers.
    EXPECT_EQ(apiText(sysinf::computeGraphicsApi(sysinf::graphicsConfigurations(none))), "GL -1.-1 no device");

    sysinf::SystemInfo both = withGl(4, 5);
    both.hasGles = true;
    both.gles.renderer = "ES renderer";
    both.gles.majorVersion = 3;
    both.gles.minorVersion = 2;
    const ApiDefinition api = sysinf::computeGraphicsApi(sysinf::graphicsConfigurations(both));
    // Both APIs would do; ES is taken because graphicsConfigurations() lists it before GL and the
    // first match wins.
    EXPECT_EQ(apiText(api), "ES 3.2 no device");

    // A DirectX configuration first does not count.
    Configuration dx;
    dx.setApis({ApiDefinition(ApiDefinition::DX, 11, 0)});
    Configuration empty;
    Configuration gl;
    gl.setApis({ApiDefinition(ApiDefinition::GL, 4, 5)});
    // The configuration without APIs is passed over as well, so the search must not assume a first
    // entry in each list.
    EXPECT_EQ(apiText(sysinf::computeGraphicsApi({empty, dx, gl})), "GL 4.5 no device");
}

TEST(DeviceConfigurations, GraphicsConfigurationsInSourceOrder)
{
    sysinf::SystemInfo info = withGl(4, 5);
    info.hasGles = true;
    info.gles.renderer = "ES renderer";
    info.hasDirectx = true;
    sysinf::DirectxDeviceInfo adapter;
    adapter.name = "Adapter";
    // This number has to reappear in decimal after the adapter's name in the API's device text.
    adapter.luid = 74565;
    adapter.featureLevelMajor = 11;
    adapter.featureLevelMinor = 1;
    info.directx.dx11Devices = {adapter};
    info.directx.dx12Devices = {adapter};  // hasDirectx12 clear: not offered
    info.hasVulkan = true;
    info.vulkan.devices.resize(1);
    info.vulkan.devices[0].name = "Vk";
    info.vulkan.devices[0].apiMajor = 1;
    info.vulkan.devices[0].apiMinor = 3;
    info.hasMetal = true;
    info.metal.devices.resize(1);
    info.metal.devices[0].DEVICE_NAME = "Mtl";

    std::vector<Configuration> configurations = sysinf::graphicsConfigurations(info);
    // The order follows the sources, not the order in which the model was filled: ES, GL, DirectX,
    // Vulkan, Metal. GL was set first here and still comes second.
    EXPECT_EQ(names(configurations),
              (Strings{"ES renderer", "llvmpipe (LLVM 15.0.6, 256 bits)", "Adapter", "Vk", "Mtl"}));
    for (const Configuration& c : configurations) {
        EXPECT_EQ(c.type(), "GPU");
        EXPECT_TRUE(c.features().empty());
        EXPECT_TRUE(c.isEnabled());
        // Stops the test if a list is empty, since the checks below read index 0 of these lists.
        ASSERT_EQ(c.apis().size(), 1u);
    }
    EXPECT_EQ(apiText(configurations[1].apis()[0]), "GL 4.5 no device");
    EXPECT_EQ(configurations[1].apis()[0].extensions(), Strings{"GL_ARB_compute_shader"});
    // The device text depends on the source: DirectX joins name and luid with a semicolon, Vulkan
    // and Metal give the name alone, and GL gives none.
    EXPECT_EQ(apiText(configurations[2].apis()[0]), "DX 11.1 Adapter;74565");
    EXPECT_EQ(apiText(configurations[3].apis()[0]), "VULKAN 1.3 Vk");
    // The record sets no version, so 1.0 does not come from the model filled above.
    EXPECT_EQ(apiText(configurations[4].apis()[0]), "METAL 1.0 Mtl");

    // The flag alone brings in the adapter already listed for DirectX 12. It goes right after the
    // DirectX 11 one, so index 3, Vulkan before, is now DX12 and the count rises from five to six.
    info.hasDirectx12 = true;
    info.battery.resize(1);
    configurations = sysinf::graphicsConfigurations(info);
    ASSERT_EQ(configurations.size(), 6u);
    EXPECT_EQ(apiText(configurations[3].apis()[0]), "DX12 11.1 Adapter;74565");
    // One battery in the model marks each graphics configuration, not just one of them.
    for (const Configuration& c : configurations) EXPECT_EQ(c.features(), Strings{"battery"});
}

TEST(DeviceConfigurations, CudaCapabilityBelowThreeIsDisabled)
{
    struct Case {
        int ccMajor;
        int ccMinor;
        const char* api;
        const char* error;
    };
    // The limit is inclusive: 3.0 is enabled, 2.1 is not. A disabled device is still listed, with
    // its error, so the size check below holds for each row.
    const Case cases[] = {
        {8, 6, "CUDA 8.6 no device", ""},
        {3, 0, "CUDA 3.0 no device", ""},
        {2, 1, "CUDA 2.1 no device", "STATUS_CUDA_LOWER_30"},
        {-1, -1, "CUDA 1.1 no device", "STATUS_CUDA_LOWER_30"},  // the sign is lost
    };
    for (const Case& c : cases) {
        sysinf::SystemInfo info;
        info.hasCuda = true;
        info.cuda.devices.resize(1);
        info.cuda.devices[0].name = "Card";
        info.cuda.devices[0].ccMajor = c.ccMajor;
        info.cuda.devices[0].ccMinor = c.ccMinor;
        // A battery is present so that the empty feature list below means something: CUDA
        // configurations do not take the "battery" feature that graphics ones get.
        info.battery.resize(1);
        const std::vector<Configuration> configurations =
            sysinf::cudaConfigurations(info, ApiDefinition(ApiDefinition::GL, -1, -1));
        ASSERT_EQ(configurations.size(), 1u);
        const Configuration& cfg = configurations[0];
        EXPECT_EQ(cfg.name(), "Card");
        EXPECT_EQ(cfg.type(), "GPU");
        EXPECT_TRUE(cfg.features().empty());
        // The graphics API is passed through as given, even with its version unset, and stands
        // before the CUDA one.
        EXPECT_EQ(apiTexts(cfg), (Strings{"GL -1.-1 no device", c.api})) << c.ccMajor;
        EXPECT_EQ(cfg.error(), c.error) << c.ccMajor;
        EXPECT_EQ(cfg.isEnabled(), std::string(c.error).empty()) << c.ccMajor;
    }
    // The flag decides, not the list: one device with hasCuda clear yields no configuration.
    sysinf::SystemInfo flagClear;
    flagClear.cuda.devices.resize(1);
    EXPECT_TRUE(sysinf::cudaConfigurations(flagClear, ApiDefinition()).empty());
}

TEST(DeviceConfigurations, RestrictionReasons)
{
    // The id is the segment right after the prefix, so "t2/detail" counts for t2. Two keys below
    // the same id leave one entry, and the later text, "second", replaces "first". The bare
    // prefix, the longer word "restriction_reasons" and the empty id before "/t5" give no entry,
    // so the prefix has to match as whole segments.
    sysinf::PropertyMap map;
    map.set("server/restriction_reason/t1", std::string("x"));
    map.set("server/restriction_reason/t2/detail", std::string("y"));
    map.set("server/restriction_reason/t3/a", std::string("first"));
    map.set("server/restriction_reason/t3/b", std::string("second"));
    map.set("server/restriction_reason", std::string("bare"));
    map.set("server/restriction_reasons/t4", std::string("longer word"));
    map.set("server/restriction_reason//t5", std::string("empty id"));
    map.set("server/not_supported", std::string("z"));
    const std::map<std::string, std::string> expected{{"t1", "x"}, {"t2", "y"}, {"t3", "second"}};
    EXPECT_EQ(sysinf::restrictionReasons(map), expected);
    EXPECT_TRUE(sysinf::restrictionReasons(sysinf::PropertyMap()).empty());
}
