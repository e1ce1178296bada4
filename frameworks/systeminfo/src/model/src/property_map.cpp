/*
 * Keeps values as text plus a type name and converts them back on demand. The set overloads choose
 * text and type from the C++ type; the getters parse the text again and return the caller's
 * default when the key is missing or the text does not parse, without looking at the type name.
 * Export to JSON writes each value as a string, while import takes types from the JSON members, so
 * exported numbers come back as "string" properties that the numeric getters can still read.
 * PropertyIterator relies on the sorted keys to walk those that share a prefix.
 */
#include "sysinf/property_map.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "lx/format.h"
#include "lx/json.h"
#include "lx/result.h"

namespace sysinf {

namespace {

// Reads the leading number of the text as T with stream extraction in the classic locale.
template <typename T>
bool parse(const std::string& text, T& out)
{
    // Extraction stops at the first character that does not fit, so "3.7" read as int gives 3 and
    // "12 MB" gives 12. As bool, "1" and "0" are accepted, while "true" and "2" fail.
    std::istringstream in(text);
    // Without the classic locale, a global locale with a decimal comma would change how "1.5" is
    // read.
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    // Fails for empty text, text without a leading number and values out of range for T, such as
    // 99999999999 as a 32-bit int. out is then left untouched.
    if (in.fail()) return false;
    out = value;
    return true;
}

template <typename T>
T getParsed(const PropertyMap& map, const std::string& key, T defaultValue)
{
    // A missing key and an unreadable text lead to the same default, so callers cannot tell them
    // apart.
    const Property* property = map.find(key);
    T value = defaultValue;
    if (property && parse(property->text, value)) return value;
    return defaultValue;
}

// A JSON number as a "double" property whose text reads back as the same number, also as
// an integer: whole numbers as plain digits, others in "%g" when that keeps the value, else
// with 17 significant digits.
Property numberProperty(const lx::JsonValue& number)
{
    // set() supplies the type "double" and a short text; the branches below replace just the text,
    // so the type stays "double" for whole numbers too.
    Property property;
    property.set(number.number());
    double value = number.number();
    // Integers are taken from the integer value because a double has 53 significant bits:
    // 9007199254740993 would come out as 9007199254740992.
    if (number.type() == lx::JsonValue::Type::Integer) {
        property.text = std::to_string(static_cast<long long>(number.integer()));
    } else if (number.type() == lx::JsonValue::Type::Unsigned) {
        property.text = lx::format::u64(number.uinteger());
    } else if (std::trunc(value) == value && std::fabs(value) < 9223372036854775808.0) {  // below 2^63
        // 1500000.0 is stored as "1500000"; "%g" would give "1.5e+06", which getInt would read as
        // 1. The bound matters because casting a double beyond the range of long long is
        // undefined.
        property.text = std::to_string(static_cast<long long>(value));
    } else if (std::isfinite(value) && std::strtod(property.text.c_str(), nullptr) != value) {
        // 0.1 reads back unchanged and keeps its short text, while 0.123456789 shortened to
        // "0.123457" does not and gets 17 digits. Infinity and NaN keep the first text.
        property.text = lx::format::msvcDouble(value, "%.17g");
    }
    return property;
}

}  // namespace

// Digits are used because parse() reads a bool as a number and would reject "true".
void Property::set(bool value)
{
    text = value ? "1" : "0";
    type = "bool";
}

void Property::set(int value)
{
    text = std::to_string(value);
    type = "int";
}

// Shares the type "int" with signed values: 4294967295 keeps its digits, but getInt cannot hold it
// and returns the default, while getInt64 reads it.
void Property::set(unsigned int value)
{
    text = std::to_string(value);
    type = "int";
}

// long is 32 or 64 bits wide depending on the platform; forwarding gives it the type "long" on
// either.
void Property::set(long value) { set(static_cast<long long>(value)); }

void Property::set(unsigned long value) { set(static_cast<unsigned long long>(value)); }

void Property::set(long long value)
{
    text = std::to_string(value);
    type = "long";
}

void Property::set(unsigned long long value)
{
    text = lx::format::u64(value);
    type = "long";
}

void Property::set(double value)
{
    text = lx::format::msvcDouble(value);
    type = "double";
}

void Property::set(const std::string& value)
{
    text = value;
    type = "string";
}

// Without this overload a string literal would pick set(bool), since pointer to bool is a built-in
// conversion and ranks above the one to std::string. A null pointer is stored as empty text.
void Property::set(const char* value) { set(std::string(value ? value : "")); }

// Text that cannot be read as 0 or 1 counts as false.
bool Property::asBool() const
{
    bool value = false;
    return parse(text, value) && value;
}

// lower_bound gives the first key not below the prefix, which is where matching keys start if
// there are any: for "cpu/", the keys "camera/0/name" and "cpu/0/name" lead to the second. The map
// is held by pointer and must outlive the iterator.
PropertyIterator::PropertyIterator(const PropertyMap& map, std::string prefix)
    : map_(&map), position_(map.entries().lower_bound(prefix)), prefix_(std::move(prefix))
{
    if (!matches(position_)) position_ = map_->end();
}

bool PropertyIterator::atEnd() const { return position_ == map_->end(); }

void PropertyIterator::next()
{
    // Incrementing an end iterator is undefined, so calling next() at the end does nothing.
    if (atEnd()) return;
    ++position_;
    // Keys with a common prefix lie side by side in sorted order, so the first mismatch ends the
    // walk.
    if (!matches(position_)) position_ = map_->end();
}

bool PropertyIterator::matches(Position position) const
{
    // The end test has to come first, as the end position must not be dereferenced. An empty
    // prefix matches every key.
    return position != map_->end() && position->first.compare(0, prefix_.size(), prefix_) == 0;
}

const Property* PropertyMap::find(const std::string& key) const
{
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

bool PropertyMap::getBool(const std::string& key, bool defaultValue) const
{
    return getParsed(*this, key, defaultValue);
}

int PropertyMap::getInt(const std::string& key, int defaultValue) const
{
    return getParsed(*this, key, defaultValue);
}

std::int64_t PropertyMap::getInt64(const std::string& key, std::int64_t defaultValue) const
{
    return getParsed(*this, key, defaultValue);
}

double PropertyMap::getDouble(const std::string& key, double defaultValue) const
{
    return getParsed(*this, key, defaultValue);
}

// Returns the text whatever its type; a key stored with empty text yields that empty text, not the
// default.
std::string PropertyMap::getOrDefault(const std::string& key, std::string defaultValue) const
{
    const Property* property = find(key);
    return property ? property->text : defaultValue;
}

std::string propertiesToJson(const PropertyMap& map, bool indent)
{
    lx::JsonValue json;
    for (const auto& entry : map) json[entry.first] = entry.second.text.c_str();
    return json.toString(indent);
}

// Merges into the map: keys absent from the JSON keep their values. Input that does not yield an
// object changes nothing.
void propertiesFromJson(PropertyMap& map, const std::string& json)
{
    lx::JsonValue value;
    lx::Result result;
    value.fromString(json, result);
    if (!value.isObject()) return;
    for (auto it = value.beginObject(); it != value.endObject(); it++) {
        const std::string& key = it->first;
        const lx::JsonValue& member = it->second;
        switch (member.type()) {
        case lx::JsonValue::Type::Boolean: map.set(key, member.boolean()); break;
        case lx::JsonValue::Type::Integer:
        case lx::JsonValue::Type::Unsigned:
        case lx::JsonValue::Type::Double: map.set(key, numberProperty(member)); break;
        case lx::JsonValue::Type::String: map.set(key, member.str()); break;
        default: break;  // null, object, array
        }
    }
}

}  // namespace sysinf
