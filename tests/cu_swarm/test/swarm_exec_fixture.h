#pragma once

// The CUDA n-body back end on the executing test driver over a small disk galaxy, its
// buffers allocated and its arguments bound; released with the environment afterwards.

#include <cstdint>
#include <memory>
#include <vector>

#include "cu_swarm_calculator.h"
#include "cudaw/cudaw.h"
#include "nbody/bodies.h"
#include "qb/cu/base.h"
#include "qb/cu/memory.h"
#include "qb/cu/testing/exec_fixture.h"

namespace swarm_exec {

constexpr std::int32_t kBodies = 4096;

template <typename T>
std::vector<T> readDevice(const qb::cu::Buffer* buffer)
{
    std::vector<T> values(buffer->size / sizeof(T));
    QB_CU_CHECK(cudaw::cuMemcpyDtoH(values.data(), buffer->devicePointer, buffer->size));
    return values;
}

class CuSwarmExecTest : public exec_fixture::ExecDriverTest {
protected:
    CuSwarmExecTest() : ExecDriverTest(SWARM_DATA_DIR), galaxy(nbody::makeDiskGalaxy(kBodies, 5)) {}

    void SetUp() override
    {
        ExecDriverTest::SetUp();
        if (HasFatalFailure()) return;
        calculator = std::make_unique<CU_SWARMCalculator>();
        calculator->init(kBodies, 1280, 720);
        calculator->setBodies(galaxy.positions, galaxy.velocities);
        calculator->initCompute(0, false, SWARM_DATA_DIR, SWARM_DATA_DIR);
        calculator->allocateBuffers();
    }
    void TearDown() override
    {
        calculator.reset();
        ExecDriverTest::TearDown();
    }

    nbody::Galaxy galaxy;
    std::unique_ptr<CU_SWARMCalculator> calculator;
};

}  // namespace swarm_exec
