// The pair sort (src_cl/raytrace_common/rtm_bitonic_int.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/rtm_bitonic_int.cl"
