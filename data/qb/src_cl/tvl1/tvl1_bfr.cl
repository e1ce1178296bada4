/* TV-L1 optical flow, buffer variant: the pipeline's objects are buffers of four-channel
 * pixels (src_cl/tvl1/tvl1_texel.h), row after row of the level's width. The display
 * images stay images (they are the renderer's textures).
 * Built after src_common/kernel_dialect.h and src_cl/tvl1/tvl1_texel.h;
 * src_cl/tvl1/tvl1_common.h follows. */

#define TVL1_IN GLOBAL const TVL1_TEXEL*
#define TVL1_OUT GLOBAL TVL1_TEXEL*

DEVICE_FN float4 tvl1_load(TVL1_IN b, int x, int y, int w) { return tvl1_texel_load(b, y * w + x); }
DEVICE_FN void tvl1_store(TVL1_OUT b, int x, int y, int w, float4 v) { tvl1_texel_store(b, y * w + x, v); }
