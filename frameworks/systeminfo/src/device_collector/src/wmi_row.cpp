/*
 * Reads typed values out of a WMI property row and converts whole rows to text attributes. The
 * getters report a missing property or unsuitable type by returning false and leave the output
 * untouched, so callers can preset a default. wmiRowToMap and takeAttribute work as a pair: the
 * first makes a text map, the second removes the entries a caller interprets, leaving the rest as
 * extras.
 */
#include "sysinf/wmi_row.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace sysinf {

namespace {

const WmiValue* findValue(const WmiRow& row, const std::string& name)
{
    auto it = row.find(name);
    return it == row.end() ? nullptr : &it->second;
}

// C atol where long is 32 bits: leading blanks, optional sign, digits; saturates.
std::int64_t atol32(const std::string& text)
{
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Out-of-range text is clamped, so "5000000000" becomes 2147483647 on platforms with a 64-bit
    // long too.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return value;
}

// A null value is reported through ok because an empty string is a legitimate property text.
struct ValueText {
    bool* ok;
    std::string operator()(std::monostate) const { *ok = false; return {}; }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int32_t value) const { return std::to_string(value); }
    std::string operator()(std::uint32_t value) const { return std::to_string(value); }
    std::string operator()(std::uint64_t value) const { return std::to_string(value); }
    std::string operator()(bool value) const { return value ? "True" : "False"; }
};

}  // namespace

bool wmiGetString(const WmiRow& row, const std::string& name, std::string& out)
{
    const WmiValue* value = findValue(row, name);
    if (!value || !std::holds_alternative<std::string>(*value)) return false;
    out = std::get<std::string>(*value);
    return true;
}

bool wmiGetUInt32(const WmiRow& row, const std::string& name, std::uint32_t& out)
{
    const WmiValue* value = findValue(row, name);
    // The stored type must match exactly: a signed 6 is refused even though it would fit.
    if (!value || !std::holds_alternative<std::uint32_t>(*value)) return false;
    out = std::get<std::uint32_t>(*value);
    return true;
}

bool wmiGetInt64(const WmiRow& row, const std::string& name, std::int64_t& out)
{
    const WmiValue* value = findValue(row, name);
    if (!value) return false;
    // Text goes through the 32-bit conversion, but a stored 64-bit number does not. Other stored
    // types, including 32-bit integers, are refused.
    if (auto text = std::get_if<std::string>(value)) {
        out = atol32(*text);
        return true;
    }
    if (auto number = std::get_if<std::uint64_t>(value)) {
        out = static_cast<std::int64_t>(*number);
        return true;
    }
    return false;
}

AttributeMap wmiRowToMap(const WmiRow& row)
{
    AttributeMap map;
    for (const auto& [name, value] : row) {
        // Names starting with two underscores and the host's own name are left out of the
        // attributes.
        if (name.compare(0, 2, "__") == 0 || name == "SystemName") continue;
        bool ok = true;
        std::string text = std::visit(ValueText{&ok}, value);
        if (ok) map[name] = text;
    }
    return map;
}

std::string takeAttribute(AttributeMap& attributes, const std::string& name)
{
    auto it = attributes.find(name);
    if (it == attributes.end()) return {};
    std::string text = std::move(it->second);
    attributes.erase(it);
    return text;
}

}  // namespace sysinf
