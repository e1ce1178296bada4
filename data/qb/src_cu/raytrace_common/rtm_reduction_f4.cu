// Points to boxes and back (src_cl/raytrace_common/rtm_reduction_f4.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/rtm_box.h"
#include "src_cl/raytrace_common/rtm_reduction_f4.cl"
