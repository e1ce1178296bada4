// The cu_flow plug-in: the flow host on the CUDA test base with the CUDA calculator and the
// tiled renderer, behind the network wrapper.
#include "cu_flow_calculator.h"
#include "qb/communitizer.h"
#include "qb/cu/test_base_cu.h"
#include "qb/gl/fsq_tiled_renderer.h"
#include "tvl1/tvl1_host.h"

namespace {

using Host = QB_TVL1Host<qb::cu::TestBaseCU, CU_FLOWCalculator, qb::gl::FSQTiledRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cu_flow()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cu_flow");
    result.code = kTestFactoryCode;
    return result;
}
