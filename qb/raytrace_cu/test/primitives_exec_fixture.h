#pragma once

// The primitives' tests on the executing test driver: its environment over the staged data
// folder and a seeded random source for their inputs.

#include <random>

#include "qb/cu/testing/exec_fixture.h"

namespace primitives_exec {

class PrimitivesExecTest : public exec_fixture::ExecDriverTest {
protected:
    PrimitivesExecTest() : ExecDriverTest(QB_STAGE_DATA "/qb/") {}

    std::mt19937 random{20261219};
};

}  // namespace primitives_exec
