// The cl_swell plug-in: the ocean host on the OpenCL test base, its back end on the
// environment's first context, the ocean renderer.
#include "cl_swell_calculator.h"
#include "ocean/ocean_host.h"
#include "ocean_renderer/ocean_renderer.h"
#include "qb/cl/environment.h"
#include "qb/cl/test_base_cl.h"
#include "qb/communitizer.h"
#include "qb/exception.h"

namespace {

// The back end on the context that TestBaseCL created.
class EnvironmentFFTCalculator : public CL_FFTCalculator {
public:
    void init(bool interop)
    {
        qb::cl::Environment* environment = qb::cl::Environment::instance();
        if (environment->contextCount() == 0)
            throw qb::Exception("[CL_FFTCalculator] the OpenCL environment has no context", __FILE__, __LINE__);
        CL_FFTCalculator::init(environment->context(0), interop);
    }
};

using Host = QB_FFTHost<qb::cl::TestBaseCL, EnvironmentFFTCalculator, qb::gl::FFTRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cl_swell()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cl_swell");
    result.code = kTestFactoryCode;
    return result;
}
