// The cu_swarm plug-in: the n-body host on the CUDA test base with the CUDA back end and
// the n-body renderer.
#include "cu_swarm_calculator.h"
#include "nbody/nbody_host.h"
#include "nbody_renderer/nbody_renderer.h"
#include "qb/communitizer.h"
#include "qb/cu/test_base_cu.h"

namespace {

using Host = QB_NBodyHost<qb::cu::TestBaseCU, CU_SWARMCalculator, qb::gl::NBodyRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cu_swarm()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cu_swarm");
    result.code = kTestFactoryCode;
    return result;
}
