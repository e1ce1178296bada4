/*
 * Turns JSON members into fields under shared rules. The optional readers fall back to a default,
 * while RequiredFields looks a member up through present, then checks its type, and throws
 * std::runtime_error with the member's path in the text. Integers from both ways end in toInt32.
 */
#include "reading.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tfw {
namespace reading {

const Wording kDocumentWording = {"Value of required field is null: '", "Type of required field  is incorrect: '"};
const Wording kComputeWording = {"Required field is null: '", "Type of required field is incorrect: '"};

std::int32_t toInt32(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it and for
    // values outside the int32 range.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t intOr(const lx::JsonValue& object, const char* key, std::int32_t defaultValue)
{
    return toInt32(object[key].numberD(defaultValue));
}

float floatOr(const lx::JsonValue& object, const char* key, float defaultValue)
{
    return static_cast<float>(object[key].numberD(defaultValue));
}

void fail(const std::string& message) { throw std::runtime_error(message); }

// Adds the closing quote; the texts put in front end with the opening one, so path results[]. and
// key version give 'results[].version'.
std::string RequiredFields::quoted(const char* key) const { return std::string(path_) + key + "'"; }

const lx::JsonValue& RequiredFields::present(const char* key) const
{
    const lx::JsonValue& value = object_[key];
    // Null is tested before the caller's type check, so a null member gets nullText instead of
    // typeText.
    if (value.isNull()) fail(wording_.nullText + quoted(key));
    return value;
}

double RequiredFields::number(const char* key) const
{
    const lx::JsonValue& value = present(key);
    if (!value.isNumber()) failType(key);
    return value.number();
}

const std::string& RequiredFields::string(const char* key) const
{
    const lx::JsonValue& value = present(key);
    if (!value.isString()) failType(key);
    return value.str();
}

void RequiredFields::failType(const char* key) const { fail(wording_.typeText + quoted(key)); }

void RequiredFields::failValue(const char* key) const
{
    fail("Value of required field is incorrect: '" + quoted(key));
}

}  // namespace reading
}  // namespace tfw
