#pragma once

// Rows in the shape of management-instrumentation results: one row per object, property
// name to a typed value, and the typed readers the collector transforms use on them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sysinf/system_info.h"

namespace sysinf {

// A property value keeps the kind it was delivered as: readers accept only some kinds
// (a status delivered as a signed 32-bit value does not read as unsigned).
using WmiValue = std::variant<std::monostate, std::string, std::int32_t, std::uint32_t, std::uint64_t, bool>;
using WmiRow = std::map<std::string, WmiValue>;
// The rows of one query; nothing when the query itself failed (as opposed to no rows).
using WmiRows = std::optional<std::vector<WmiRow>>;

// True and the text when the property holds a string; false and `out` untouched otherwise.
bool wmiGetString(const WmiRow& row, const std::string& name, std::string& out);
// True only for an unsigned 32-bit value.
bool wmiGetUInt32(const WmiRow& row, const std::string& name, std::uint32_t& out);
// A string read as a signed decimal number in the 32-bit range (out-of-range texts saturate),
// or an unsigned 64-bit value unchanged; any other kind gives false.
bool wmiGetInt64(const WmiRow& row, const std::string& name, std::int64_t& out);

// Every property as text, except names beginning with "__", "SystemName" and null values.
// Numbers in decimal, booleans "True"/"False".
AttributeMap wmiRowToMap(const WmiRow& row);

// The text under `name`, removed from the map; the empty text when absent.
std::string takeAttribute(AttributeMap& attributes, const std::string& name);

}  // namespace sysinf
