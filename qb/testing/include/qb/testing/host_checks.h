#pragma once

// Checks shared by the hosts' tests over FakeComputeBase, whatever the workload family.
// `Probe` is a host with the test base's `iterations` and `score` made public.

#include <gtest/gtest.h>

#include <chrono>

#include "lx/json.h"
#include "qb/testing/test_records.h"
#include "tfw/result.h"

namespace qb {
namespace testing {

// A fake frame's work: holds the thread for a millisecond of the clock, so that a short loop
// has a few frames rather than thousands. Nothing checked depends on how long it really takes.
inline void computeForAMillisecond()
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
    }
}

// Cancelled once set up without warm-up, a host asked for a hundred frames runs one and ends
// with no score and the result cancelled. `configOf(raw)` is the host's descriptor text with
// the raw_config members `raw`.
template <class Probe, class ConfigOf>
void expectACancelEndsTheRunAfterOneFrame(ConfigOf configOf)
{
    Probe host;
    host.setConfig(configOf(RawConfig{{"warmup", lx::JsonValue(false)}, {"iterCount", lx::JsonValue(100)}}));
    ASSERT_TRUE(host.init());
    host.cancel();
    host.run();
    EXPECT_EQ(host.iterations, 1u);
    EXPECT_EQ(host.score, 0.0);
    EXPECT_EQ(firstResultOf(host).status(), tfw::Result::CANCELLED);
    host.terminate();
}

}  // namespace testing
}  // namespace qb
