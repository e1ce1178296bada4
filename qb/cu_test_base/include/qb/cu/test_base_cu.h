#pragma once

#include <string>

#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/test_base_qb.h"

namespace qb {
namespace cu {

// The test base of every CUDA test plug-in: loads the driver, checks the device the
// descriptor's config_index names, logs its facts and writes them into the first result,
// creates the environment with a driver context on every device and makes the chosen one
// current; at the end releases all of it. Hosts derive from it and supply appInitialize,
// appRun, appTerminate and resultUnit, and release their own device objects in
// appTerminate. Runs on the thread that calls init and terminate; the contexts are current
// there only.
class TestBaseCU : public TestBaseQB {
public:
    // The error text when the driver library does not load.
    static constexpr const char* kDriverLoadError = "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT";

    TestBaseCU();
    // Releases whatever environment is still held (its own envTerminate).
    ~TestBaseCU() override;

    // False with errorString set when the driver does not load (kDriverLoadError, the reason
    // logged at severity 5) or the device id is not a device's ("Invalid CUDA device id: ...");
    // a failing driver call throws CUException through to TestBaseQB::init.
    bool envInitialize() override;
    // Releases the memory objects, the contexts and the environment once; always true.
    bool envTerminate() override;
    // With "noviz": the picture through the OpenGL full-screen quad, in the window's size.
    void initNoViz() override;

protected:
    // The environment's current context while this test holds it (after a successful
    // envInitialize); throws qb::Exception "[TestBaseCU] the CUDA environment holds no
    // context" otherwise.
    Context& computeContext();

    Environment* environment = nullptr;  // the singleton while this test holds it

private:
    // The facts of the device, logged and written into the first result.
    void describeDevice(std::int32_t deviceId);
};

}  // namespace cu
}  // namespace qb
