// The box reduction (src_cl/raytrace_common/rtm_reduction_aabb.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/rtm_box.h"
#include "src_cl/raytrace_common/rtm_reduction_aabb.cl"
