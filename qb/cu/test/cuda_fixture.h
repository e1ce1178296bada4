#pragma once

#include <gtest/gtest.h>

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

}  // namespace cuda_fixture
