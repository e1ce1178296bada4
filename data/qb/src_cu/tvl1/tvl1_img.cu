// The TV-L1 flow kernels on images (src_cl/tvl1/tvl1_img.cl with tvl1_common.h) as CUDA C,
// on the pipeline images of CU_FLOWCalculator: four-channel float arrays, read with
// tex2D<float4> and written with 16-byte surface stores (WRITE_IMAGE2D_F). The values go in
// as they are: no 8-bit encoding of signed values (the OpenCL twin's USE_UNORM build). The
// colour code's output is the right display tile, the renderer's RGBA8 texture, written with
// 4-byte stores (WRITE_IMAGE2D_UNORM8).
#include "kernel_dialect.h"
#include "src_cl/tvl1/tvl1_img.cl"
#include "src_cl/tvl1/tvl1_common.h"
