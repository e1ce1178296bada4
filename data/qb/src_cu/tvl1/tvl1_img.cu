// The TV-L1 flow kernels on images (src_cl/tvl1/tvl1_img.cl with tvl1_common.h) as CUDA C,
// built with USE_UNORM like the OpenCL program (8-bit pixels).
#include "kernel_dialect.h"
#include "src_cl/tvl1/tvl1_img.cl"
#include "src_cl/tvl1/tvl1_common.h"
