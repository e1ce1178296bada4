// The cl_dermis plug-in: the subsurface-scattering host on the OpenCL test base with the
// OpenCL back end and the full-screen-quad renderer.
#include "cl_dermis_calculator.h"
#include "qb/cl/test_base_cl.h"
#include "qb/communitizer.h"
#include "qb/gl/fsq_renderer.h"
#include "sss/sss_host.h"

namespace {

using Host = QB_SSSHost<qb::cl::TestBaseCL, CL_DERMISCalculator, qb::gl::FSQRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cl_dermis()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cl_dermis");
    result.code = kTestFactoryCode;
    return result;
}
