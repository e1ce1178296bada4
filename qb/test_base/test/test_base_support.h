/*
 * Helpers for exercising the test base from outside: a probe class that makes inherited members
 * public through using-declarations, and functions that prepare input and read output. A test
 * passes the descriptor to the probe as JSON text, and after init, run or setError turns the
 * probe's result text back into a result group. Since both directions go through JSON, the tests
 * see what a real caller would.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixture_host.h"
#include "lx/json.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace testbase {

// The fixture host with its parameters in view.
class Probe : public fixture::FixtureHost {
public:
    using qb::TestBaseQB::batchCount;
    using qb::TestBaseQB::collectInterval;
    using qb::TestBaseQB::compareImages;
    using qb::TestBaseQB::esVersion;
    using qb::TestBaseQB::glVersion;
    using qb::TestBaseQB::interop;
    using qb::TestBaseQB::iterCount;
    using qb::TestBaseQB::iterations;
    using qb::TestBaseQB::noviz;
    using qb::TestBaseQB::printdt;
    using qb::TestBaseQB::ratePerSecond;
    using qb::TestBaseQB::recordDeltaTime;
    using qb::TestBaseQB::sleepTime;
    using qb::TestBaseQB::targetTime;
    using qb::TestBaseQB::verify;
    using qb::TestBaseQB::verifyEps;
    using qb::TestBaseQB::warmup;
    using qb::TestBaseQB::workSize;
    using qb::TestBaseQB::dump;
};

// A descriptor of the fixture test with the given raw_config members.
inline tfw::Descriptor fixtureDescriptor(const std::vector<std::pair<std::string, lx::JsonValue>>& raw,
                                         const std::string& readPath = "", const std::string& writePath = "")
{
    tfw::Descriptor d;
    d.setTestId("qb_fixture");
    d.setFactoryMethod("qb_fixture");
    d.setPreloadLibs({"qb_fixture"});
    d.setDataPrefix("qb");
    d.environment().setReadPath(readPath);
    d.environment().setWritePath(writePath);
    d.environment().setWidth(64);
    d.environment().setHeight(32);
    // Made an object first, so that members can be added by name and an empty list still yields an
    // object.
    d.rawConfig() = lx::JsonValue::object();
    for (const auto& member : raw) d.rawConfig()[member.first] = member.second;
    return d;
}

inline tfw::ResultGroup readGroup(const std::string& text)
{
    tfw::ResultGroup group;
    std::string error;
    // Throwing keeps an unreadable text from passing as an empty group, and the parser's message
    // explains the failed test.
    if (!group.fromJsonString(text, &error)) throw std::runtime_error("result text does not read: " + error);
    return group;
}

inline std::vector<std::string> chartIds(const tfw::ResultGroup& group)
{
    // The ids keep the order of the charts in the group, so a test can compare the order too.
    std::vector<std::string> ids;
    for (const tfw::Chart& c : group.charts()) ids.push_back(c.chartId());
    return ids;
}

}  // namespace testbase
