// The video frame decoding kernels of the TV-L1 flow (src_cl/tvl1/oggDecode.cl) as CUDA C:
// oggDecodeImg writes the frame as a four-channel float array (CU_FLOWCalculator's pipeline
// format, 16-byte surface stores) and the left display tile, the renderer's RGBA8 texture
// (4-byte stores). oggDecodeBfr, the buffer variant, is not used by the CUDA calculator.
#include "kernel_dialect.h"
#include "src_cl/tvl1/tvl1_texel.h"
#include "src_cl/tvl1/oggDecode.cl"
