// The video frame decoding kernels of the TV-L1 flow (src_cl/tvl1/oggDecode.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/tvl1/tvl1_texel.h"
#include "src_cl/tvl1/oggDecode.cl"
