#include "sysinf/property_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "sysinf/key_text.h"
#include "sysinf/property_writer.h"
#include "sysinf/record_fields.h"

namespace sysinf {

namespace {

// Reads the keys below one prefix ("display/0/") into fields that keep their value when
// the key is absent or does not read.
class Reader {
public:
    Reader(const PropertyMap& map, std::string prefix) : map_(map), prefix_(std::move(prefix)) {}

    void read(const std::string& key, std::string& field) const { field = map_.getOrDefault(prefix_ + key, field); }
    void read(const std::string& key, int& field) const { field = map_.getInt(prefix_ + key, field); }
    void read(const std::string& key, std::int64_t& field) const { field = map_.getInt64(prefix_ + key, field); }
    void read(const std::string& key, double& field) const { field = map_.getDouble(prefix_ + key, field); }
    void read(const std::string& key, bool& field) const { field = map_.getBool(prefix_ + key, field); }

private:
    const PropertyMap& map_;
    std::string prefix_;
};

// The members of the record's field table that the reader takes back, under the keys the
// property writer gives them.
template <typename Record>
void readFields(const Reader& element, Record& record)
{
    visitReadFields<Record>(
        [&](const char* key, auto member) { element.read(translatedSegment(key), record.*member); });
}

template <typename Record>
std::vector<std::string> readKeys()
{
    std::vector<std::string> keys;
    visitReadFields<Record>([&](const char* key, auto) { keys.push_back(translatedSegment(key)); });
    return keys;
}

bool endsWithField(const std::string& key, const std::vector<std::string>& fields)
{
    for (const std::string& field : fields) {
        const std::string suffix = "/" + field;
        if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// Every key below the scan prefix that names none of the record's read fields; present names
// keep their value.
template <typename Record>
void readExtraAttributes(const PropertyMap& map, const std::string& scanPrefix, Record& record)
{
    const std::vector<std::string> fixedFields = readKeys<Record>();
    for (PropertyIterator it = map.range(scanPrefix); !it.atEnd(); it.next()) {
        if (endsWithField(it.key(), fixedFields)) continue;
        record.extraAttributes.emplace(lastKeySegment(it.key()), it.property().text);
    }
}

void readOwnTitles(const Reader& element, ItemTitles& titles)
{
    titles.hasTitles = true;
    element.read("major", titles.major);
    element.read("minor", titles.minor);
}

// A section-level title ("display/major") wins over the element's own.
void readTitles(const PropertyMap& map, const std::string& section, const Reader& element, ItemTitles& titles)
{
    titles.hasTitles = true;
    if (const Property* major = map.find(section + "/major")) titles.major = major->text;
    else element.read("major", titles.major);
    if (const Property* minor = map.find(section + "/minor")) titles.minor = minor->text;
    else element.read("minor", titles.minor);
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

// The device and the OS: their own titles, the table's fields, the extra attributes.
template <typename Record>
void readDescribedSection(const PropertyMap& map, const std::string& section, Record& record)
{
    const Reader r(map, section + "/");
    readOwnTitles(r, record);
    readFields(r, record);
    readExtraAttributes(map, section, record);
}

// Displays, CPUs, GPUs and storage: section-level titles first, the table's fields, the
// extra attributes.
template <typename Record>
void readDescribedList(const PropertyMap& map, const std::string& section, std::int64_t count,
                       std::vector<Record>& records)
{
    readList(map, section, count, records, [&](const Reader& r, const std::string& element, Record& record) {
        readTitles(map, section, r, record);
        readFields(r, record);
        readExtraAttributes(map, element, record);
    });
}

void readMemory(const PropertyMap& map, MemoryInfo& memory)
{
    const Reader r(map, "memory/");
    readOwnTitles(r, memory);
    readFields(r, memory);
}

void readBatteries(const PropertyMap& map, std::vector<BatteryInfo>& batteries)
{
    readList(map, "battery", count64(map, "battery"), batteries,
             [](const Reader& r, const std::string&, BatteryInfo& battery) { readFields(r, battery); });
}

// Cameras read their own titles only and gather no extra attributes.
void readCameras(const PropertyMap& map, std::vector<CameraInfo>& cameras)
{
    readList(map, "camera", count64(map, "camera"), cameras,
             [](const Reader& r, const std::string&, CameraInfo& camera) {
                 readOwnTitles(r, camera);
                 readFields(r, camera);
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
    readDescribedSection(map, "device", info.device);
    readDescribedSection(map, "os", info.os);
    readDescribedList(map, "display", map.getInt("display/count", 0), info.display);
    readDescribedList(map, "cpu", count64(map, "cpu"), info.cpu);
    readDescribedList(map, "gpu", count64(map, "gpu"), info.gpu);
    readMemory(map, info.memory);
    readDescribedList(map, "storage", count64(map, "storage"), info.storage);
    readBatteries(map, info.battery);
    readCameras(map, info.camera);
    readServerFeatures(map, info);
    readServerSensors(map, info);
}

}  // namespace sysinf
