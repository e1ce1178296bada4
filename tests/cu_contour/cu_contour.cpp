// The cu_contour plug-in: the level-set host on the CUDA test base with the CUDA back end
// and the marching-cubes renderer.
#include "cu_contour_calculator.h"
#include "qb/communitizer.h"
#include "qb/cu/test_base_cu.h"
#include "qb_lsseg/lsseg_host.h"
#include "qb_lsseg_renderer/lsseg_renderer.h"

namespace {

using Host = QB_LSSegHost<qb::cu::TestBaseCU, CU_CONTOURCalculator, qb::gl::LSSegRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cu_contour()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cu_contour");
    result.code = kTestFactoryCode;
    return result;
}
