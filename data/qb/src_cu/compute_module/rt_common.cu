// Clearing hit records and camera rays (src_cl/raytrace_common/rt_common.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/rt_types.cl"
#include "src_cl/raytrace_common/rt_common.cl"
