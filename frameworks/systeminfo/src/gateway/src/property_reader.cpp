#include "sysinf/property_reader.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "sysinf/key_text.h"

namespace sysinf {

namespace {

// Reads the keys below one prefix ("display/0/") into fields that keep their value when
// the key is absent or does not read.
class Reader {
public:
    Reader(const PropertyMap& map, std::string prefix) : map_(map), prefix_(std::move(prefix)) {}

    void text(const std::string& key, std::string& field) const { field = map_.getOrDefault(prefix_ + key, field); }
    void number(const std::string& key, int& field) const { field = map_.getInt(prefix_ + key, field); }
    void number(const std::string& key, std::int64_t& field) const { field = map_.getInt64(prefix_ + key, field); }
    void number(const std::string& key, double& field) const { field = map_.getDouble(prefix_ + key, field); }
    void flag(const std::string& key, bool& field) const { field = map_.getBool(prefix_ + key, field); }

private:
    const PropertyMap& map_;
    std::string prefix_;
};

bool endsWithField(const std::string& key, std::initializer_list<const char*> fields)
{
    for (const char* field : fields) {
        const std::string suffix = std::string("/") + field;
        if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// Every key below the scan prefix that names none of the fixed fields; present names keep their value.
void readExtraAttributes(const PropertyMap& map, const std::string& scanPrefix,
                         std::initializer_list<const char*> fixedFields, AttributeMap& attributes)
{
    for (PropertyIterator it = map.range(scanPrefix); !it.atEnd(); it.next()) {
        if (endsWithField(it.key(), fixedFields)) continue;
        attributes.emplace(lastKeySegment(it.key()), it.property().text);
    }
}

// A section-level title ("display/major") wins over the element's own.
void readTitles(const PropertyMap& map, const std::string& section, const Reader& element, ItemTitles& titles)
{
    titles.hasTitles = true;
    if (const Property* major = map.find(section + "/major")) titles.major = major->text;
    else element.text("major", titles.major);
    if (const Property* minor = map.find(section + "/minor")) titles.minor = minor->text;
    else element.text("minor", titles.minor);
}

std::int64_t cappedCount(std::int64_t count) { return std::clamp<std::int64_t>(count, 0, kMaxListCount); }

// Grows the list to the section's count and reads each element below "<section>/<i>/".
template <typename Record, typename ReadElement>
void readList(const PropertyMap& map, const std::string& section, std::int64_t count, std::vector<Record>& records,
              ReadElement readElement)
{
    const std::size_t wanted = static_cast<std::size_t>(cappedCount(count));
    if (records.size() < wanted) records.resize(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        const std::string element = section + "/" + std::to_string(i);
        readElement(Reader(map, element + "/"), element, records[i]);
    }
}

std::int64_t count64(const PropertyMap& map, const std::string& section)
{
    return map.getInt64(section + "/count", 0);
}

void readDevice(const PropertyMap& map, DeviceInfo& device)
{
    const Reader r(map, "device/");
    device.hasTitles = true;
    r.text("major", device.major);
    r.text("minor", device.minor);
    r.text("name", device.name);
    r.text("manufacturer", device.manufacturer);
    r.text("chipset", device.chipset);
    r.text("image", device.image);
    readExtraAttributes(map, "device", {"name", "manufacturer", "chipset", "image"}, device.extraAttributes);
}

void readOs(const PropertyMap& map, OsInfo& os)
{
    const Reader r(map, "os/");
    os.hasTitles = true;
    r.text("major", os.major);
    r.text("minor", os.minor);
    r.text("name", os.name);
    r.text("long", os.longName);
    r.text("short", os.shortName);
    r.text("fingerprint", os.fingerprint);
    r.text("arch", os.arch);
    r.text("build", os.build);
    readExtraAttributes(map, "os", {"name", "long", "short", "fingerprint", "arch", "build"}, os.extraAttributes);
}

void readDisplays(const PropertyMap& map, std::vector<DisplayInfo>& displays)
{
    readList(map, "display", map.getInt("display/count", 0), displays,
             [&](const Reader& r, const std::string& element, DisplayInfo& display) {
                 readTitles(map, "display", r, display);
                 r.text("name", display.name);
                 r.number("diagonal", display.diagonal);
                 r.number("res/x", display.widthPixels);
                 r.number("res/y", display.heightPixels);
                 r.number("dpi/x", display.xDpi);
                 r.number("dpi/y", display.yDpi);
                 readExtraAttributes(map, element, {"name", "diagonal", "res/x", "res/y", "dpi/x", "dpi/y"},
                                     display.extraAttributes);
             });
}

// The frequency is read from "frequency", the key the property writer produces.
void readCpus(const PropertyMap& map, std::vector<CpuInfo>& cpus)
{
    readList(map, "cpu", count64(map, "cpu"), cpus, [&](const Reader& r, const std::string& element, CpuInfo& cpu) {
        readTitles(map, "cpu", r, cpu);
        r.text("name", cpu.name);
        r.number("cores", cpu.cores);
        r.number("threads", cpu.threads);
        r.number("frequency", cpu.frequency);
        readExtraAttributes(map, element, {"name", "cores", "threads", "frequency"}, cpu.extraAttributes);
    });
}

void readGpus(const PropertyMap& map, std::vector<GpuInfo>& gpus)
{
    readList(map, "gpu", count64(map, "gpu"), gpus, [&](const Reader& r, const std::string& element, GpuInfo& gpu) {
        readTitles(map, "gpu", r, gpu);
        r.text("name", gpu.name);
        r.text("driver", gpu.driver);
        r.text("vendor", gpu.vendor);
        r.text("ids", gpu.ids);
        r.number("memory", gpu.memory);
        r.text("pcie", gpu.pcie);
        readExtraAttributes(map, element, {"name", "driver", "vendor", "ids", "memory", "pcie"}, gpu.extraAttributes);
    });
}

void readMemory(const PropertyMap& map, MemoryInfo& memory)
{
    const Reader r(map, "memory/");
    memory.hasTitles = true;
    r.text("major", memory.major);
    r.text("minor", memory.minor);
    r.text("details", memory.details);
    r.number("size", memory.size);
}

void readStorages(const PropertyMap& map, std::vector<StorageInfo>& storages)
{
    readList(map, "storage", count64(map, "storage"), storages,
             [&](const Reader& r, const std::string& element, StorageInfo& storage) {
                 readTitles(map, "storage", r, storage);
                 r.text("name", storage.name);
                 r.number("size", storage.size);
                 r.flag("is/removable", storage.isRemovable);
                 readExtraAttributes(map, element, {"name", "size", "is/removable"}, storage.extraAttributes);
             });
}

void readBatteries(const PropertyMap& map, std::vector<BatteryInfo>& batteries)
{
    readList(map, "battery", count64(map, "battery"), batteries,
             [&](const Reader& r, const std::string&, BatteryInfo& battery) {
                 r.text("name", battery.name);
                 r.number("mah", battery.mah);
                 r.text("technology", battery.technology);
             });
}

void readCameras(const PropertyMap& map, std::vector<CameraInfo>& cameras)
{
    readList(map, "camera", count64(map, "camera"), cameras,
             [&](const Reader& r, const std::string&, CameraInfo& camera) {
                 camera.hasTitles = true;
                 r.text("major", camera.major);
                 r.text("minor", camera.minor);
                 r.text("name", camera.name);
                 r.text("type", camera.type);
                 r.number("pic/x", camera.pictureWidthPixels);
                 r.number("pic/y", camera.pictureHeightPixels);
                 r.number("pic/mp", camera.pictureResolutionMP);
                 r.number("vid/x", camera.videoWidthPixels);
                 r.number("vid/y", camera.videoHeightPixels);
                 r.number("vid/mp", camera.videoResolutionMP);
                 r.flag("has/autofocus", camera.hasAutofocus);
                 r.flag("has/face_detection", camera.hasFaceDetection);
                 r.flag("has/flash", camera.hasFlash);
                 r.flag("has/hdr", camera.hasHdr);
                 r.flag("has/touch_focus", camera.hasTouchFocus);
                 r.text("flat", camera.flat);
             });
}

void readServerFeatures(const PropertyMap& map, SystemInfo& info)
{
    for (PropertyIterator it = map.range("features/server"); !it.atEnd(); it.next()) {
        info.hasFeatures = true;
        info.features.emplace(lastKeySegment(it.key()), it.property().asBool());
    }
}

void readServerSensors(const PropertyMap& map, SystemInfo& info)
{
    for (PropertyIterator it = map.range("sensor/server"); !it.atEnd(); it.next()) {
        info.hasSensor = true;
        info.sensor.emplace(lastKeySegment(it.key()), it.property().text);
    }
}

}  // namespace

void readProperties(const PropertyMap& map, SystemInfo& info)
{
    readDevice(map, info.device);
    readOs(map, info.os);
    readDisplays(map, info.display);
    readCpus(map, info.cpu);
    readGpus(map, info.gpu);
    readMemory(map, info.memory);
    readStorages(map, info.storage);
    readBatteries(map, info.battery);
    readCameras(map, info.camera);
    readServerFeatures(map, info);
    readServerSensors(map, info);
}

}  // namespace sysinf
