#pragma once

// Writes the nested model into a PropertyMap: every value lands under the path of record
// names, list indices and field names leading to it, joined by "/". Records take the writer
// by value; all copies fill the same map.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sysinf/property_map.h"

namespace sysinf {

// The text without leading and trailing C-locale white space (bytes >= 0x80 are kept).
std::string trimWhitespace(std::string text);

// The segment as push appends it: "CL_PLATFORM_" and "CL_DEVICE_" names as their lower-case
// rest, a fixed set of member names renamed ("widthPixels" -> "res/x"), any other unchanged.
std::string translatedSegment(const std::string& segment);

class PropertyWriter {
public:
    explicit PropertyWriter(PropertyMap& target) : target_(&target) {}

    // Appends the segment after translation ("CL_DEVICE_TYPE" -> "type", "widthPixels" -> "res/x").
    void push(const std::string& segment);
    void pop();
    std::string path() const;

    void write(const std::string& key, bool value);
    void write(const std::string& key, int value);
    void write(const std::string& key, unsigned int value);
    void write(const std::string& key, long value);
    void write(const std::string& key, unsigned long value);
    void write(const std::string& key, long long value);
    void write(const std::string& key, unsigned long long value);
    void write(const std::string& key, float value);
    void write(const std::string& key, double value);
    void write(const std::string& key, const std::string& value);  // trimmed
    void write(const std::string& key, const char* value);         // trimmed
    // Joined by one blank; text elements are trimmed one by one.
    void write(const std::string& key, const std::vector<int>& values);
    void write(const std::string& key, const std::vector<std::uint64_t>& values);
    void write(const std::string& key, const std::vector<std::string>& values);

    // The record under the key; the API sections get an "api" level above them, and
    // "gl", "gles" and "egl" a "features" level below.
    template <typename Record>
    void writeSection(const std::string& key, const Record& record)
    {
        int levels = enterSection(key);
        record.writeProperties(*this);
        leaveSection(levels);
    }
    // The feature map: one bool per feature name.
    void writeSection(const std::string& key, const std::map<std::string, bool>& features);

    // "<key>/count" (64-bit), then each element under "<key>/<index>".
    template <typename Record>
    void writeList(const std::string& key, const std::vector<Record>& records)
    {
        push(key);
        write("count", static_cast<std::uint64_t>(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) writeSection(std::to_string(i), records[i]);
        pop();
    }

    // "<key>/<i>/name" and "<key>/<i>/type" per entry in name order, then "<key>/count" (int).
    void writeSensors(const std::string& key, const std::map<std::string, std::string>& sensors);

private:
    int enterSection(const std::string& key);
    void leaveSection(int levels);
    template <typename T>
    void store(const std::string& key, const T& value);

    PropertyMap* target_;
    std::vector<std::string> path_;
};

}  // namespace sysinf
