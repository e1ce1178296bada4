// The light vertices' hash grid (src_cl/vcm/rt_vcmhashgrid.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/rt_types.cl"
#include "src_cl/vcm/vcm_common.h"
#include "src_cl/vcm/rt_vcmhashgrid.cl"
