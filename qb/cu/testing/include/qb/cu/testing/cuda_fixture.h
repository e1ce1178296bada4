#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"

namespace cuda_fixture {

// The PTX text of one entry with the parameter declarations given ("  .param .u64 p0").
inline std::string entry(const std::string& name, const std::string& params)
{
    return ".visible .entry " + name + "(\n" + params + "\n)\n{\n\tret;\n}\n";
}

// The device address a recorded launch passed as an argument; 0 when it passed none there.
inline std::uint64_t addressOf(const qb_cu_testing::FakeLaunch& launch, std::size_t argument)
{
    std::uint64_t a = 0;
    if (launch.arguments.size() > argument && launch.arguments[argument].size() == 8)
        std::memcpy(&a, launch.arguments[argument].data(), 8);
    return a;
}

// A fake driver, a data folder as the read path, and the environment released afterwards.
class CudaTest : public ::testing::Test {
protected:
    explicit CudaTest(std::vector<qb_cu_testing::FakeCudaDevice> devices = {qb_cu_testing::FakeCudaDevice()})
        : driver(std::move(devices))
    {
        qb::Resources::instance().setReadPath(data.path() + "/");
    }
    ~CudaTest() override
    {
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    // Writes the module under the name the device of capability 5.3 and later reads.
    void writeModule(const std::string& name, const std::string& text)
    {
        qb::testing::writeFile(data.file(name + "_v75_m64_cc53.ptx"), text);
    }
    // The environment with its contexts created and the first one current.
    qb::cu::Context* firstContext()
    {
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        return environment->currentContext();
    }

    qb::testing::TempFolder data{"qb cu test"};
    qb_cu_testing::FakeCudaDriver driver;
};

#if defined(QB_STAGE_DATA) && defined(QB_CU_PTX_BUILT)
// The data folder's built modules as the read path, with a current context and a stream;
// skipped where nvcc was not found at configure time.
class BuiltModulesTest : public CudaTest {
protected:
    void SetUp() override
    {
        if (!QB_CU_PTX_BUILT) GTEST_SKIP() << "nvcc was not found at configure time: no PTX modules";
        qb::Resources::instance().setReadPath(kData);
        context = firstContext();
        stream = context->createStream(0);
    }

    const std::string kData = QB_STAGE_DATA "/qb/";
    qb::cu::Context* context = nullptr;
    qb::cu::Stream* stream = nullptr;
};
#endif

}  // namespace cuda_fixture
