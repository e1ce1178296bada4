// The Linux collector on fixture trees: a laptop, a desktop and a bare virtual machine.

#include <gtest/gtest.h>

#include "sysinf/linux_device_info_collector.h"
#include "sysinf/linux_device_rows.h"
#include "sysinf/property_map.h"
#include "sysinf/property_writer.h"

namespace sysinf {
namespace {

// Builds a collector that reads below the named fixture tree instead of the real root. Monitors
// don't come from files, so they are passed in; without them the collector sees no display.
LinuxDeviceInfoCollector fixture(const char* name, std::vector<MonitorRect> monitors = {})
{
    LinuxDeviceSources sources;
    sources.root = os::FilesystemRoot(std::string(DEVINFO_FIXTURES "/") + name);
    // The list is captured by value because the callback is called after this function has
    // returned.
    sources.monitors = [monitors] { return monitors; };
    return LinuxDeviceInfoCollector(sources);
}

TEST(LinuxCollectorLaptop, DeviceOsAndProcessor)
{
    auto collector = fixture("laptop");
    const DeviceInfo device = collector.getDeviceInfo();
    EXPECT_EQ("Notebook 14", device.name);
    EXPECT_EQ("Example Computers Inc.", device.manufacturer);

    const OsInfo os = collector.getOsInfo();
    EXPECT_EQ("Ubuntu 22.04.4 LTS", os.name);
    // The long name is the name followed by the bitness that belongs to the architecture.
    EXPECT_EQ("Ubuntu 22.04.4 LTS 64-bit", os.longName);
    EXPECT_EQ("linux", os.shortName);
    EXPECT_EQ("x64", os.arch);
    EXPECT_EQ("6.5.0-26-generic", os.build);

    const auto cpus = collector.getCpus();
    // One entry stands for a processor package, not for a logical processor: the 2 cores and 4
    // threads are totals within it.
    ASSERT_EQ(1u, cpus.size());
    EXPECT_EQ("Example(R) Core(TM) i7 Laptop CPU @ 2.80GHz", cpus[0].name);
    EXPECT_EQ(2, cpus[0].cores);
    EXPECT_EQ(4, cpus[0].threads);
    EXPECT_EQ(4700.0, cpus[0].frequency);  // cpufreq limit, not the current clock
    EXPECT_EQ((AttributeMap{{"Caption", "Intel64 Family 6 Model 140 Stepping 1"},
                            {"DeviceID", "CPU0"},
                            {"Manufacturer", "GenuineIntel"}}),
              cpus[0].extraAttributes);
}

TEST(LinuxCollectorLaptop, MemoryModulesOfTwoKindsAndTheDisk)
{
    auto collector = fixture("laptop");
    const MemoryInfo memory = collector.getMemoryInfo();
    // Equal modules are merged into one "count x size" group. The groups don't follow the module
    // table, where an 8 GiB module comes before the 4 GiB one.
    EXPECT_EQ("1 x 4 GiB DDR4 2133 MHz, 2 x 8 GiB DDR4 2400 MHz", memory.details);
    // 4 GiB + 2 x 8 GiB = 20 GiB, that is 20 x 1073741824 bytes.
    EXPECT_EQ(21474836480, memory.size);

    const auto storages = collector.getStorages();
    ASSERT_EQ(1u, storages.size());  // loop0 is virtual
    EXPECT_EQ("Example NVMe SSD 512GB", storages[0].name);
    EXPECT_EQ(512110190592, storages[0].size);
    EXPECT_EQ((AttributeMap{{"DeviceID", "/dev/nvme0n1"}, {"MediaType", "Fixed hard disk media"}}),
              storages[0].extraAttributes);
}

TEST(LinuxCollectorLaptop, BatteryCameraFeaturesAndDisplay)
{
    auto collector = fixture("laptop", {{0, 0, 1920, 1080}});
    const auto batteries = collector.getBatteries();
    ASSERT_EQ(1u, batteries.size());  // the mains supply and the mouse battery are left out
    EXPECT_TRUE(batteries[0].isConnected);
    EXPECT_TRUE(batteries[0].isCharging);
    EXPECT_EQ("Lithium-ion", batteries[0].technology);
    EXPECT_NEAR(4054.05, batteries[0].mah, 0.01);
    // The level is a fraction from 0 to 1, not a percentage.
    EXPECT_DOUBLE_EQ(0.75, batteries[0].level);

    const auto cameras = collector.getCameras();
    ASSERT_EQ(2u, cameras.size());  // the front entry and the device; its metadata node is not a camera
    // The same camera is listed twice: first as the entry that carries the front type, then as the
    // device itself. Both have the same name, so code that counts cameras must allow for this.
    EXPECT_EQ("CAMERA_TYPE_FRONT", cameras[0].type);
    EXPECT_EQ("HD WebCam: HD WebCam", cameras[0].name);
    EXPECT_EQ("HD WebCam: HD WebCam", cameras[1].name);
    EXPECT_EQ(0, cameras[1].videoWidthPixels);  // no device node to ask for frame sizes

    // The whole map is compared, so an additional or missing key fails the test as well as a wrong
    // value.
    EXPECT_EQ((FeatureMap{{"accelerometer", true}, {"bluetooth", true}, {"camera (face)", true}, {"wifi", true}}),
              collector.getFeatures());
    // An accelerometer is reported as a feature only; it doesn't produce a sensor entry.
    EXPECT_TRUE(collector.getSensors().empty());

    const auto displays = collector.getDisplays();
    ASSERT_EQ(1u, displays.size());
    // With one monitor and one named connector the EDID name can be assigned without doubt. The
    // desktop tree shows what happens when the counts differ.
    EXPECT_EQ("Panel 14", displays[0].name);
    EXPECT_EQ(1920, displays[0].widthPixels);
    EXPECT_EQ(1080, displays[0].heightPixels);
}

TEST(LinuxCollectorLaptop, IntegratedGpuVersionedWithTheKernel)
{
    const auto gpus = fixture("laptop").getGpus();
    ASSERT_EQ(1u, gpus.size());  // the USB controller is not a display device
    // Without a readable product name the PCI ids form the name, in lower case, while the vendor
    // and ids fields use upper case with a 0x prefix.
    EXPECT_EQ("PCI device 8086:9a49", gpus[0].name);
    // This is the same text as the OS build: the i915 driver is versioned by the kernel release.
    // The desktop tree has a GPU whose driver has a version of its own.
    EXPECT_EQ("6.5.0-26-generic", gpus[0].driver);
    EXPECT_EQ("0x8086", gpus[0].vendor);
    EXPECT_EQ("0x9A49", gpus[0].ids);
    EXPECT_EQ((AttributeMap{{"InstalledDisplayDrivers", "i915"},
                            {"PNPDeviceID", "PCI\\VEN_8086&DEV_9A49&SUBSYS_0A211028&REV_01"}}),
              gpus[0].extraAttributes);
}

TEST(LinuxCollectorLaptop, NoSerialNumbersMachineIdsOrAddresses)
{
    SystemInfo info;
    fixture("laptop", {{0, 0, 1920, 1080}}).collect(info);
    PropertyMap map;
    info.writeProperties(PropertyWriter(map));
    // The loop below would pass on an empty map, so this first makes sure that a substantial
    // number of properties was written.
    ASSERT_GT(map.size(), 40u);
    for (const auto& [key, property] : map) {
        // A substring search also catches a serial number or address that is embedded in a longer
        // text.
        EXPECT_EQ(std::string::npos, property.text.find("SN-SECRET")) << key;
        EXPECT_EQ(std::string::npos, property.text.find("aa:bb:cc")) << key;
    }
}

TEST(LinuxCollectorDesktop, PlaceholderModelTwoPackagesAndGpus)
{
    auto collector = fixture("desktop");
    const DeviceInfo device = collector.getDeviceInfo();
    // A generic name based on the architecture takes the place of the model. This differs from the
    // vm tree, where the name becomes "N/A".
    EXPECT_EQ("x64-based PC", device.name);
    EXPECT_EQ("Example Boards Co.", device.manufacturer);
    EXPECT_EQ("Fedora Linux 39 (Workstation Edition)", collector.getOsInfo().name);

    const auto cpus = collector.getCpus();
    ASSERT_EQ(2u, cpus.size());
    // The packages must come in order, since DeviceID is built from the position: CPU0, then CPU1.
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        EXPECT_EQ("Example Workstation CPU 16-Core", cpus[i].name);
        EXPECT_EQ(2, cpus[i].cores);  // counted from the core ids
        EXPECT_EQ(4, cpus[i].threads);
        EXPECT_EQ(3000.0, cpus[i].frequency);
        EXPECT_EQ("CPU" + std::to_string(i), cpus[i].extraAttributes.at("DeviceID"));
        EXPECT_EQ("AMD64 Family 25 Model 33 Stepping 0", cpus[i].extraAttributes.at("Caption"));
    }

    const auto gpus = collector.getGpus();
    ASSERT_EQ(2u, gpus.size());  // the HD audio function is left out
    EXPECT_EQ("PCI device 8086:4680", gpus[0].name);
    // An unknown driver version is left empty; it is not replaced by "N/A".
    EXPECT_EQ("", gpus[0].driver);
    EXPECT_EQ("Example Graphics Example GPU 1080", gpus[1].name);
    EXPECT_EQ("535.154.05", gpus[1].driver);
    EXPECT_EQ("0x10DE", gpus[1].vendor);
    EXPECT_EQ("0x1B80", gpus[1].ids);
    // SUBSYS joins the subsystem device and the subsystem vendor in that order: 8591 and 1043 give
    // 85911043.
    EXPECT_EQ("PCI\\VEN_10DE&DEV_1B80&SUBSYS_85911043&REV_A1", gpus[1].extraAttributes.at("PNPDeviceID"));
}

TEST(LinuxCollectorDesktop, Ddr5ModulesDisksAndUnnamedMonitors)
{
    // Rectangles are left, top, right, bottom and not width and height: the second monitor is 4480
    // - 2560 = 1920 pixels wide.
    auto collector = fixture("desktop", {{0, 0, 2560, 1440}, {2560, 0, 4480, 1080}});
    const MemoryInfo memory = collector.getMemoryInfo();
    // Type and speed are the same throughout, so size alone separates the two groups. The total is
    // 32 + 2 x 16 = 64 GiB.
    EXPECT_EQ("1 x 32 GiB DDR5 4800 MHz, 2 x 16 GiB DDR5 4800 MHz", memory.details);
    EXPECT_EQ(68719476736, memory.size);

    const auto storages = collector.getStorages();
    ASSERT_EQ(2u, storages.size());  // the optical drive is left out
    EXPECT_EQ("Example SSD 860", storages[0].name);
    EXPECT_EQ(500107862016, storages[0].size);
    EXPECT_EQ("Generic Card Reader", storages[1].name);
    // A size of 0 doesn't remove a disk from the list; the reader stays as removable media.
    EXPECT_EQ(0, storages[1].size);
    EXPECT_EQ("Removable Media", storages[1].extraAttributes.at("MediaType"));

    // Two monitors, one named connector: every display gets the generic name.
    const auto displays = collector.getDisplays();
    ASSERT_EQ(2u, displays.size());
    EXPECT_EQ(kGenericDisplayName, displays[0].name);
    EXPECT_EQ(kGenericDisplayName, displays[1].name);
    EXPECT_EQ(1920, displays[1].widthPixels);

    EXPECT_TRUE(collector.getBatteries().empty());
    EXPECT_TRUE(collector.getCameras().empty());
    // The keys are present with the value false. This loop would accept an empty map too; the
    // number of keys is checked on the vm tree.
    for (const auto& [name, present] : collector.getFeatures()) EXPECT_FALSE(present) << name;
}

TEST(LinuxCollectorVm, MissingSourcesGiveTheAbsentValues)
{
    SystemInfo info;
    // Cleared beforehand so that the check for true below proves that collect sets it.
    info.hasFeatures = false;
    fixture("vm").collect(info);
    EXPECT_EQ("N/A", info.device.name);
    EXPECT_EQ("N/A", info.device.manufacturer);
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm)", info.os.name);
    EXPECT_EQ("6.18.44-fc-v2677", info.os.build);
    EXPECT_TRUE(info.display.empty());
    ASSERT_EQ(1u, info.cpu.size());
    EXPECT_EQ("Intel(R) Xeon(R) Processor", info.cpu[0].name);
    EXPECT_EQ(16, info.cpu[0].cores);
    EXPECT_EQ(16, info.cpu[0].threads);
    EXPECT_EQ(2100.0, info.cpu[0].frequency);
    EXPECT_TRUE(info.gpu.empty());
    EXPECT_EQ("", info.memory.details);
    // MemTotal is in KiB. The ll suffix is needed because the product, 25321316352, doesn't fit
    // into 32 bits.
    EXPECT_EQ(24727848ll * 1024, info.memory.size);  // MemTotal without module tables
    ASSERT_EQ(1u, info.storage.size());
    // The kernel's device name serves as the disk name here. The size below is 256 GiB.
    EXPECT_EQ("vda", info.storage[0].name);
    EXPECT_EQ(274877906944, info.storage[0].size);
    EXPECT_TRUE(info.battery.empty());
    EXPECT_TRUE(info.camera.empty());
    EXPECT_FALSE(info.hasMultiGpu);
    // -1 marks the absence of a multi-GPU record, as distinct from a count of GPUs.
    EXPECT_EQ(-1, info.multiGpu.gpuCount);
    EXPECT_TRUE(info.hasFeatures);  // four keys, all false
    EXPECT_EQ(4u, info.features.size());
    EXPECT_FALSE(info.hasSensor);
    EXPECT_FALSE(info.hasDirectx);
}

TEST(LinuxCollector, CollectReplacesListsAndKeepsApiSections)
{
    SystemInfo info;
    // The API section and the sensor flag are set by hand to show which parts collect owns: it
    // must clear hasSensor, as the tree has no sensors, and leave the cl section untouched.
    info.hasCl = true;
    info.cl.driverPath = "libOpenCL.so.1";
    info.hasSensor = true;
    auto collector = fixture("desktop", {{0, 0, 800, 600}});
    collector.collect(info);
    // The second run is the point of the test: if the lists were appended to, there would be 4
    // processors instead of 2.
    collector.collect(info);
    EXPECT_EQ(2u, info.cpu.size());
    EXPECT_EQ(2u, info.gpu.size());
    EXPECT_EQ(2u, info.storage.size());
    EXPECT_EQ(1u, info.display.size());
    EXPECT_FALSE(info.hasSensor);
    EXPECT_TRUE(info.hasCl);
    EXPECT_EQ("libOpenCL.so.1", info.cl.driverPath);
}

TEST(LinuxCollector, EdidNames)
{
    const os::FilesystemRoot laptop(DEVINFO_FIXTURES "/laptop");
    const std::string edid = laptop.readText("/sys/class/drm/card0-eDP-1/edid").value();
    EXPECT_EQ("Panel 14", edidMonitorName(edid));
    std::string unnamed = edid;
    // The second 18-byte descriptor starts at 54 + 18 = 72 and its type is at offset 3, which
    // gives 75.
    unnamed[75] = 0x10;  // the name descriptor becomes a dummy one
    // The two fallback names differ in meaning: the default name is for a complete block without a
    // name, the generic one for data shorter than the 128-byte block, including none at all.
    EXPECT_EQ(kDefaultDisplayName, edidMonitorName(unnamed));
    EXPECT_EQ(kGenericDisplayName, edidMonitorName(edid.substr(0, 127)));
    EXPECT_EQ(kGenericDisplayName, edidMonitorName(""));
    EXPECT_EQ((std::vector<std::string>{"Panel 14"}), readMonitorNames(laptop));
}

}  // namespace
}  // namespace sysinf
