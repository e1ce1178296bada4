/* Transposes of an n x n complex field (n = global size in x), plain and through square
 * tiles in local memory; the Scale forms also apply the spectrum-origin sign (-1)^(x + y).
 * Built after kernel_dialect.h and ocean_common.h. Global (n, n); the tiled forms need a
 * local size of (tile, tile). Real and imaginary parts move as plain floats, so that a CPU
 * runtime can run consecutive work-items in vector lanes. */

/* Values per work-item of the plain transposes: one 64-byte line of an input row. */
#define TRANSPOSE_RUN 8

/* Work-item (x, y) with y a multiple of TRANSPOSE_RUN makes output elements (x, y) to
 * (x, y + TRANSPOSE_RUN - 1), read along row x of the input; the others have nothing to do.
 * Consecutive work-items write consecutive values and read down columns, so a CPU runtime
 * that runs them in vector lanes stores whole vectors and gathers its loads (a scattered
 * store costs several times a gathered load), and each lane's later loads hit the line its
 * first one brought in. When n is not a multiple of the run, each work-item makes its own
 * element. A complex value moves as one 64-bit word; the sign flips the sign bits of both
 * its halves, and alternates along a run. */
DEVICE_FN void transposePlain(GLOBAL const float2* in, GLOBAL float2* out, int withSign)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int n = GLOBAL_SIZE(0);
    GLOBAL const UINT64* src = (GLOBAL const UINT64*)in + x * n;
    GLOBAL UINT64* dst = (GLOBAL UINT64*)out + x;
    const UINT64 turn = withSign ? (UINT64)0x8000000080000000 : (UINT64)0;
    UINT64 flip = ((x + y) & 1) ? turn : (UINT64)0;
    if (n % TRANSPOSE_RUN != 0) {
        dst[y * n] = src[y] ^ flip;
        return;
    }
    if (y % TRANSPOSE_RUN != 0) return;
    #pragma unroll
    for (int k = 0; k < TRANSPOSE_RUN; ++k, flip ^= turn) dst[(y + k) * n] = src[y + k] ^ flip;
}

/* tileRe, tileIm: (tile + 1) x tile values each, the extra column against bank conflicts */
DEVICE_FN void transposeTiled(GLOBAL const float2* in, GLOBAL float2* out, LOCAL_PTR float* tileRe,
                              LOCAL_PTR float* tileIm, int size, int withSign)
{
    const int lx = LOCAL_ID(0);
    const int ly = LOCAL_ID(1);
    const int n = GLOBAL_SIZE(0);
    const int pitch = size + 1;
    GLOBAL const float* src = (GLOBAL const float*)in;
    GLOBAL float* dst = (GLOBAL float*)out;
    const int from = GLOBAL_ID(0) + GLOBAL_ID(1) * n;
    tileRe[lx + ly * pitch] = src[2 * from];
    tileIm[lx + ly * pitch] = src[2 * from + 1];
    LOCAL_BARRIER();
    const int x = GROUP_ID(1) * size + lx;
    const int y = GROUP_ID(0) * size + ly;
    const float sign = withSign ? checkerSign(x, y) : 1.0f;
    dst[2 * (x + y * n)] = sign * tileRe[ly + lx * pitch];
    dst[2 * (x + y * n) + 1] = sign * tileIm[ly + lx * pitch];
}

KERNEL void transpose(GLOBAL const float2* in, GLOBAL float2* out) { transposePlain(in, out, 0); }

KERNEL void transposeScale(GLOBAL const float2* in, GLOBAL float2* out) { transposePlain(in, out, 1); }

KERNEL void transpose16x16Local(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float, tileRe, 17 * 16);
    LOCAL_ARRAY(float, tileIm, 17 * 16);
    transposeTiled(in, out, tileRe, tileIm, 16, 0);
}

KERNEL void transposeScale16x16Local(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float, tileRe, 17 * 16);
    LOCAL_ARRAY(float, tileIm, 17 * 16);
    transposeTiled(in, out, tileRe, tileIm, 16, 1);
}

KERNEL void transpose8x8Local(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float, tileRe, 9 * 8);
    LOCAL_ARRAY(float, tileIm, 9 * 8);
    transposeTiled(in, out, tileRe, tileIm, 8, 0);
}

KERNEL void transposeScale8x8Local(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float, tileRe, 9 * 8);
    LOCAL_ARRAY(float, tileIm, 9 * 8);
    transposeTiled(in, out, tileRe, tileIm, 8, 1);
}
