// The kd-tree ray intersection (src_cl/raytrace_common/rt_intersect.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/rt_types.cl"
#include "src_cl/raytrace_common/rt_texturing.cl"
#include "src_cl/raytrace_common/rt_intersect.cl"
