// The cu_swell plug-in: the ocean host on the CUDA test base with the CUDA back end and the
// ocean renderer.
#include "cu_swell_calculator.h"
#include "ocean/ocean_host.h"
#include "ocean_renderer/ocean_renderer.h"
#include "qb/communitizer.h"
#include "qb/cu/test_base_cu.h"

namespace {

using Host = QB_FFTHost<qb::cu::TestBaseCU, CU_FFTCalculator, qb::gl::FFTRenderer>;

}  // namespace

TFW_TEST_FACTORY create_test_cu_swell()
{
    TestFactoryResult result;
    result.test = new Communitizer<Host>;
    result.test->setName("cu_swell");
    result.code = kTestFactoryCode;
    return result;
}
