// The cu_lumen plug-in: the path tracer's host on the CUDA test base with the CUDA
// calculator and the full-screen-quad renderer.
#include "cu_lumen_calculator.h"
#include "qb/communitizer.h"
#include "qb/cu/test_base_cu.h"
#include "qb/gl/fsq_renderer.h"
#include "vcm/vcm_host.h"

namespace {

using Host = QB_VCMHost<qb::cu::TestBaseCU, CU_LUMENCalculator, qb::gl::FSQRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cu_lumen()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cu_lumen");
    result.code = kTestFactoryCode;
    return result;
}
