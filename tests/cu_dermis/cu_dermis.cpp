// The cu_dermis plug-in: the subsurface-scattering host on the CUDA test base with the CUDA
// back end and the full-screen-quad renderer.
#include "cu_dermis_calculator.h"
#include "qb/communitizer.h"
#include "qb/cu/test_base_cu.h"
#include "qb/gl/fsq_renderer.h"
#include "sss/sss_host.h"

namespace {

using Host = QB_SSSHost<qb::cu::TestBaseCU, CU_DERMISCalculator, qb::gl::FSQRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cu_dermis()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cu_dermis");
    result.code = kTestFactoryCode;
    return result;
}
