// The cl_contour plug-in: the level-set host on the OpenCL test base.
#include "cl_contour_calculator.h"
#include "qb/cl/test_base_cl.h"
#include "qb/communitizer.h"
#include "qb_lsseg/lsseg_host.h"
#include "qb_lsseg_renderer/lsseg_renderer.h"

using ContourHost = QB_LSSegHost<qb::cl::TestBaseCL, CL_CONTOURCalculator, qb::gl::LSSegRenderer>;

TFW_TEST_FACTORY create_test_cl_contour()
{
    TestFactoryResult result;
    result.test = new Communitizer<ContourHost>;
    result.test->setName("cl_contour");
    result.code = kTestFactoryCode;
    return result;
}
