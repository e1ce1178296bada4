/* Transposes of an n x n complex field (n = global size in x), plain and through square
 * tiles in local memory; the Scale forms also apply the spectrum-origin sign (-1)^(x + y).
 * Built after kernel_dialect.h and ocean_common.h. Global (n, n); the tiled forms need a
 * local size of (tile, tile). */

DEVICE_FN void transposePlain(GLOBAL const float2* in, GLOBAL float2* out, int withSign)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int n = GLOBAL_SIZE(0);
    const float2 v = in[x + y * n];
    out[y + x * n] = withSign ? cscale(v, checkerSign(x, y)) : v;
}

/* tile: (tile + 1) x tile values, the extra column against bank conflicts */
DEVICE_FN void transposeTiled(GLOBAL const float2* in, GLOBAL float2* out, LOCAL_PTR float2* tile, int size,
                              int withSign)
{
    const int lx = LOCAL_ID(0);
    const int ly = LOCAL_ID(1);
    const int n = GLOBAL_SIZE(0);
    const int pitch = size + 1;
    tile[lx + ly * pitch] = in[GLOBAL_ID(0) + GLOBAL_ID(1) * n];
    LOCAL_BARRIER();
    const int x = GROUP_ID(1) * size + lx;
    const int y = GROUP_ID(0) * size + ly;
    const float2 v = tile[ly + lx * pitch];
    out[x + y * n] = withSign ? cscale(v, checkerSign(x, y)) : v;
}

KERNEL void transpose(GLOBAL const float2* in, GLOBAL float2* out) { transposePlain(in, out, 0); }

KERNEL void transposeScale(GLOBAL const float2* in, GLOBAL float2* out) { transposePlain(in, out, 1); }

KERNEL void transpose16x16Local(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float2, tile, 17 * 16);
    transposeTiled(in, out, tile, 16, 0);
}

KERNEL void transposeScale16x16Local(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float2, tile, 17 * 16);
    transposeTiled(in, out, tile, 16, 1);
}

KERNEL void transpose8x8Local(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float2, tile, 9 * 8);
    transposeTiled(in, out, tile, 8, 0);
}

KERNEL void transposeScale8x8Local(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float2, tile, 9 * 8);
    transposeTiled(in, out, tile, 8, 1);
}
