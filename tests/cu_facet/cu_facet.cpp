// The cu_facet plug-in: the subdivision host on the CUDA test base with the CUDA calculator
// and the subdivision renderer.
#include "cu_facet_calculator.h"
#include "qb/communitizer.h"
#include "qb/cu/test_base_cu.h"
#include "subdiv/cc_subdiv_host.h"
#include "subdiv_renderer/cc_subdiv_renderer.h"

namespace {

using Host = QB_CCSubdivHost<qb::cu::TestBaseCU, CU_CCSubdivCalculator, qb::gl::CCSubdivRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cu_facet()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cu_facet");
    result.code = kTestFactoryCode;
    return result;
}
