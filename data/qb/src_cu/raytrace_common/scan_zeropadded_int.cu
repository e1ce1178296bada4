// The prefix sums (src_cl/raytrace_common/scan_zeropadded_int.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/scan_zeropadded_int.cl"
