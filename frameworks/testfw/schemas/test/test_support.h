#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lx/json.h"
#include "tfw/serializable.h"

namespace tfw_test {

inline lx::JsonValue parse(const std::string& text)
{
    lx::JsonValue value;
    value.fromString(text, lx::Result::s_throwingResult);
    return value;
}

inline std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(SCHEMAS_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Member names of an object, in order.
inline std::vector<std::string> keysOf(const lx::JsonValue& object)
{
    std::vector<std::string> keys;
    for (auto it = object.beginObject(); it != object.endObject(); ++it) keys.push_back(it->first);
    return keys;
}

// The error text of reading the JSON text into the record; empty when it reads.
inline std::string readError(tfw::Serializable& record, const std::string& text)
{
    std::string error;
    if (record.fromJsonString(text, &error)) return "";
    EXPECT_FALSE(error.empty()) << text;
    return error;
}

}  // namespace tfw_test
