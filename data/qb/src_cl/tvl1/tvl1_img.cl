/* TV-L1 optical flow, image variant: the pipeline's objects are 2-D images of four channels
 * (8-bit unsigned normalised with USE_UNORM), addressed by their own rows.
 * Built after src_common/kernel_dialect.h; src_cl/tvl1/tvl1_common.h follows. */

#define TVL1_IN IMAGE2D_IN
#define TVL1_OUT IMAGE2D_OUT

DEVICE_FN float4 tvl1_load(TVL1_IN img, int x, int y, int w) { return READ_IMAGE2D_F(img, x, y); }
DEVICE_FN void tvl1_store(TVL1_OUT img, int x, int y, int w, float4 v) { WRITE_IMAGE2D_F(img, x, y, v); }
