// The path tracer's per-pixel kernels (src_cl/vcm/rt_vcm.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/rt_types.cl"
#include "src_cl/vcm/vcm_common.h"
#include "src_cl/vcm/rt_vcm.cl"
