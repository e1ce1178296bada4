/* Y'CbCr 4:2:0 planes to RGBA (studio-range BT.601, as the video player converts).
 * Built after src_common/kernel_dialect.h and src_cl/tvl1/tvl1_texel.h. */

DEVICE_FN float ogg_channel(float v) { return FMIN(FMAX(v, 0.0f), 255.0f) * (1.0f / 255.0f); }

DEVICE_FN float4 ogg_rgba(GLOBAL const unsigned char* planeY, GLOBAL const unsigned char* planeU,
                          GLOBAL const unsigned char* planeV, int x, int y, int strideY, int strideU,
                          int strideV, int hdec, int vdec)
{
    const float c = (float)planeY[y * strideY + x] - 16.0f;
    const int cx = x >> hdec;
    const int cy = y >> vdec;
    const float d = (float)planeU[cy * strideU + cx] - 128.0f;
    const float e = (float)planeV[cy * strideV + cx] - 128.0f;
    const float r = 1.164383f * c + 1.596027f * e;
    const float g = 1.164383f * c - 0.391762f * d - 0.812968f * e;
    const float b = 1.164383f * c + 2.017232f * d;
    return MAKE_FLOAT4(ogg_channel(r), ogg_channel(g), ogg_channel(b), 1.0f);
}

/* global size: the frame size; writes the frame image and the left display tile (the
 * renderer's 8-bit RGBA texture, whatever the pipeline's image format) */
KERNEL void oggDecodeImg(IMAGE2D_OUT frame, IMAGE2D_OUT display, GLOBAL const unsigned char* planeY,
                         GLOBAL const unsigned char* planeU, GLOBAL const unsigned char* planeV, int strideY,
                         int strideU, int strideV, int hdec, int vdec)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const float4 rgba = ogg_rgba(planeY, planeU, planeV, x, y, strideY, strideU, strideV, hdec, vdec);
    WRITE_IMAGE2D_F(frame, x, y, rgba);
    WRITE_IMAGE2D_UNORM8(display, x, y, rgba);
}

/* the buffer variant: the frame as a buffer of four-channel pixels (tvl1_texel.h), rows of
 * the frame width; the display tile stays an image */
KERNEL void oggDecodeBfr(GLOBAL TVL1_TEXEL* frame, IMAGE2D_OUT display, GLOBAL const unsigned char* planeY,
                         GLOBAL const unsigned char* planeU, GLOBAL const unsigned char* planeV, int strideY,
                         int strideU, int strideV, int hdec, int vdec)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const float4 rgba = ogg_rgba(planeY, planeU, planeV, x, y, strideY, strideU, strideV, hdec, vdec);
    tvl1_texel_store(frame, y * GLOBAL_SIZE(0) + x, rgba);
    WRITE_IMAGE2D_UNORM8(display, x, y, rgba);
}
