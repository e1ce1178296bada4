#pragma once

// Descriptors for tests that drive a test object in process, and the result the program
// reads back from it.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "lx/json.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"
#include "tfw/test_base.h"

namespace qb {
namespace testing {

// The test id (also its factory), the compute config_index and raw_config members.
inline tfw::Descriptor testDescriptor(const std::string& testId, std::int32_t configIndex, const RawConfig& raw = {})
{
    tfw::Descriptor d;
    d.setTestId(testId);
    d.setFactoryMethod(testId);
    d.environment().compute().setConfigIndex(configIndex);
    d.rawConfig() = lx::JsonValue::object();
    for (const auto& member : raw) d.rawConfig()[member.first] = member.second;
    return d;
}

// With "noviz", an OpenGL 4.5 context of the size and the data folder as read path.
inline tfw::Descriptor noVizDescriptor(const std::string& testId, const std::string& readPath, std::int32_t width,
                                       std::int32_t height)
{
    tfw::Descriptor d = testDescriptor(testId, 0, {{"noviz", true}});
    d.environment().setReadPath(readPath);
    d.environment().graphics().setVersions({tfw::ApiDefinition(tfw::ApiDefinition::GL, 4, 5)});
    d.environment().setWidth(width);
    d.environment().setHeight(height);
    return d;
}

// The first result of the text the program reads; std::runtime_error when it does not read.
inline tfw::Result firstResultOf(tfw::TestBase& test)
{
    tfw::ResultGroup group;
    std::string error;
    if (!group.fromJsonString(test.resultJson(), &error)) throw std::runtime_error(error);
    return group.results().at(0);
}

}  // namespace testing
}  // namespace qb
