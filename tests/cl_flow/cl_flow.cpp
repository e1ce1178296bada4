// The OpenCL optical-flow plug-in: the flow host on TestBaseCL with the OpenCL calculator
// and the tiled renderer, behind the network wrapper.
#include "cl_flow_calculator.h"
#include "qb/cl/test_base_cl.h"
#include "qb/communitizer.h"
#include "qb/gl/fsq_tiled_renderer.h"
#include "tvl1/tvl1_host.h"

using ClFlowHost = QB_TVL1Host<qb::cl::TestBaseCL, CL_FLOWCalculator, qb::gl::FSQTiledRenderer>;

TFW_TEST_FACTORY create_test_cl_flow()
{
    TestFactoryResult result;
    result.test = new Communitizer<ClFlowHost>;
    result.code = kTestFactoryCode;
    result.test->setName("cl_flow");
    return result;
}
