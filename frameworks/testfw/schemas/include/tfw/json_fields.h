#pragma once

#include <string>
#include <vector>

#include "lx/json.h"

namespace tfw {

// Typed lookups of a member of a free-form JSON object.
// Without a default, a missing, null or mistyped member throws std::runtime_error
// ("'<key>' not set or invalid type").
bool fieldBool(const lx::JsonValue& object, const std::string& key);
double fieldNumber(const lx::JsonValue& object, const std::string& key);
std::string fieldString(const lx::JsonValue& object, const std::string& key);

// With a default: the default whenever the member is missing, null or mistyped.
bool fieldBool(const lx::JsonValue& object, const std::string& key, bool defaultValue);
double fieldNumber(const lx::JsonValue& object, const std::string& key, double defaultValue);
std::string fieldString(const lx::JsonValue& object, const std::string& key, const std::string& defaultValue);

// Arrays: a member that is not an array throws "'<key>' not set or not array type";
// an element of another type throws "array element is not ... value".
std::vector<bool> fieldBools(const lx::JsonValue& object, const std::string& key);
std::vector<double> fieldNumbers(const lx::JsonValue& object, const std::string& key);
std::vector<std::string> fieldStrings(const lx::JsonValue& object, const std::string& key);

}  // namespace tfw
