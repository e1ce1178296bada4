#pragma once

// The flat form of the system-information model: "/"-separated keys in byte order, each
// value held as text with the name of the type it was stored from, and its flat JSON record.

#include <cstdint>
#include <map>
#include <string>

namespace sysinf {

// Type names: "bool", "int" (32-bit, signed or not), "long" (64-bit), "double", "string".
struct Property {
    std::string text;
    std::string type;

    void set(bool value);
    void set(int value);
    void set(unsigned int value);
    void set(long value);
    void set(unsigned long value);
    void set(long long value);
    void set(unsigned long long value);
    void set(double value);  // "%g" with a three-digit exponent: 1.23457e+006
    void set(const std::string& value);
    void set(const char* value);

    // The text read as 0 or 1; false when it is neither.
    bool asBool() const;

    bool operator==(const Property& other) const { return text == other.text && type == other.type; }
    bool operator!=(const Property& other) const { return !(*this == other); }
};

class PropertyMap;

// Walks the keys that begin with a prefix (plain text: "display/1" also visits
// "display/10/name"), in ascending order. The map must outlive the iterator and stay unchanged.
class PropertyIterator {
public:
    PropertyIterator(const PropertyMap& map, std::string prefix);

    bool atEnd() const;
    void next();
    const std::string& key() const { return position_->first; }
    const Property& property() const { return position_->second; }

private:
    using Position = std::map<std::string, Property>::const_iterator;
    bool matches(Position position) const;

    const PropertyMap* map_;
    Position position_;
    std::string prefix_;
};

class PropertyMap {
public:
    using Entries = std::map<std::string, Property>;

    template <typename T>
    void set(const std::string& key, T value) { entries_[key].set(value); }
    void set(const std::string& key, const Property& property) { entries_[key] = property; }

    bool has(const std::string& key) const { return entries_.count(key) != 0; }
    const Property* find(const std::string& key) const;  // null when absent

    // The key's text read as the type; the default when absent or when it does not read.
    bool getBool(const std::string& key, bool defaultValue) const;
    int getInt(const std::string& key, int defaultValue) const;
    std::int64_t getInt64(const std::string& key, std::int64_t defaultValue) const;
    double getDouble(const std::string& key, double defaultValue) const;
    std::string getOrDefault(const std::string& key, std::string defaultValue) const;

    PropertyIterator range(const std::string& prefix = std::string()) const { return PropertyIterator(*this, prefix); }

    const Entries& entries() const { return entries_; }
    Entries::const_iterator begin() const { return entries_.begin(); }
    Entries::const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool erase(const std::string& key) { return entries_.erase(key) != 0; }

    bool operator==(const PropertyMap& other) const { return entries_ == other.entries_; }
    bool operator!=(const PropertyMap& other) const { return !(*this == other); }

private:
    Entries entries_;
};

// The map as one flat JSON object of string members (indented when asked); an empty map
// gives the JSON text of null.
std::string propertiesToJson(const PropertyMap& map, bool indent);

// Merges the members of a flat JSON object into the map: strings as text, booleans as
// "1"/"0", numbers so that they read back as the same number; nulls, objects and arrays
// are skipped. Text that does not parse, or is not an object, merges nothing.
void propertiesFromJson(PropertyMap& map, const std::string& json);

}  // namespace sysinf
