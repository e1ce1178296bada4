#pragma once

#include <cstdint>
#include <string>

#include "qb/cl/environment.h"
#include "qb/test_base_qb.h"

namespace qb {
namespace cl {

class Context;

// The test base of every OpenCL test plug-in: reads the OpenCL build options of raw_config,
// creates the environment for the descriptor's config_index (one context), logs the platform
// and the device, fills the compute part of the first result and releases the environment at
// the end. Hosts derive from it and supply appInitialize, appRun, appTerminate and resultUnit;
// they hand computeContext() to their calculators.
//
// Runs on the thread that calls init and terminate, with the test's GL context current (the
// GL-sharing test needs it). The "interop" parameter stays true only when OpenCL/OpenGL
// sharing works for the device; without it hosts use the host-copy path.
class TestBaseCL : public TestBaseQB {
public:
    // The error texts of a failed environment initialisation.
    static constexpr const char* kEnvironmentCreationError = "ERROR_CL_ENVIRONMENT_CREATION";
    static constexpr const char* kContextCountError = "ERROR_CLCONTEXT_COUNT";

    TestBaseCL();
    // Releases whatever environment is still held (envTerminate).
    ~TestBaseCL() override;

    // False with errorString set to one of the keys above (the reason is logged at
    // severity 5); CLException and qb::Exception pass through to TestBaseQB::init.
    bool envInitialize() override;
    // Releases the contexts and the environment once; later calls do nothing. An
    // environment that a later test took over is left to that test.
    bool envTerminate() override;
    // With "noviz": the picture through the OpenGL full-screen quad, in the window's size.
    // A missing picture or shader throws (the set-up fails with its text).
    void initNoViz() override;

protected:
    // The context of the environment this test holds (after a successful envInitialize);
    // throws qb::Exception "[TestBaseCL] the OpenCL environment holds no context" otherwise.
    Context& computeContext();

    Environment* environment = nullptr;  // the singleton while this test holds it
    std::uint32_t contextCount = 0;
    bool fastMath = true;
    bool halfMath = false;  // only logged
    bool nativeMath = false;
    bool compileClStd = true;

private:
    void readBuildOptions();
    // Logs the platform and the device of context i, completes the context's facts and
    // fills the first result's compute part.
    void describeContext(std::uint32_t i);

    std::uint64_t holder_ = 0;
};

}  // namespace cl
}  // namespace qb
