/* Four-channel pixels in buffers, as the images of the same format hold them: with USE_UNORM
 * four bytes read as byte / 255 and written rounded to the nearest byte after clamping to
 * [0, 1] (the conversions of 8-bit unsigned normalised images), otherwise four floats.
 * Pixel i of an object starts at element 4 * i. Built after src_common/kernel_dialect.h. */

#ifndef TVL1_TEXEL_H
#define TVL1_TEXEL_H

#if defined(USE_UNORM)
#define TVL1_TEXEL unsigned char
DEVICE_FN float tvl1_texel_get(GLOBAL const TVL1_TEXEL* b, int k) { return (float)b[k] * (1.0f / 255.0f); }
DEVICE_FN TVL1_TEXEL tvl1_texel_of(float v) { return (TVL1_TEXEL)RINTF(CLAMPF(v, 0.0f, 1.0f) * 255.0f); }
#else
#define TVL1_TEXEL float
DEVICE_FN float tvl1_texel_get(GLOBAL const TVL1_TEXEL* b, int k) { return b[k]; }
DEVICE_FN TVL1_TEXEL tvl1_texel_of(float v) { return v; }
#endif

DEVICE_FN float4 tvl1_texel_load(GLOBAL const TVL1_TEXEL* b, int i)
{
    return MAKE_FLOAT4(tvl1_texel_get(b, 4 * i), tvl1_texel_get(b, 4 * i + 1), tvl1_texel_get(b, 4 * i + 2),
                       tvl1_texel_get(b, 4 * i + 3));
}

DEVICE_FN void tvl1_texel_store(GLOBAL TVL1_TEXEL* b, int i, float4 v)
{
    b[4 * i] = tvl1_texel_of(v.x);
    b[4 * i + 1] = tvl1_texel_of(v.y);
    b[4 * i + 2] = tvl1_texel_of(v.z);
    b[4 * i + 3] = tvl1_texel_of(v.w);
}

#endif
