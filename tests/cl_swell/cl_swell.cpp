// The cl_swell plug-in: the ocean host on the OpenCL test base with the OpenCL back end and
// the ocean renderer.
#include "cl_swell_calculator.h"
#include "ocean/ocean_host.h"
#include "ocean_renderer/ocean_renderer.h"
#include "qb/cl/test_base_cl.h"
#include "qb/communitizer.h"

namespace {

using Host = QB_FFTHost<qb::cl::TestBaseCL, CL_FFTCalculator, qb::gl::FFTRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cl_swell()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cl_swell");
    result.code = kTestFactoryCode;
    return result;
}
