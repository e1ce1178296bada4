/* Row FFTs of N = 512 complex points (three radix-8 Stockham passes, results in natural
 * order). Built after kernel_dialect.h and ocean_common.h.
 *
 * Multi-pass path: fftRadix8 runs one pass over every row (the forward transform);
 * fftSwapReIm before and after turns it into the inverse transform, and fftScale applies
 * the spectrum-origin sign.
 * Local path: fftRadix8LDS512 runs all three passes of one row in local memory and
 * transforms in the inverse direction itself. */

#define FFT_RADIX 8
#define FFT_ROW_THREADS (OCEAN_N / FFT_RADIX)

/* 8-point DFT in place; sign -1 forward, +1 inverse (no scaling). */
DEVICE_FN void dft8(float2* u, float sign)
{
    const float h = 0.70710678118654752f;
    /* w^1, w^2, w^3 with w = e^(sign 2 pi i / 8) */
    const float2 w1 = MAKE_FLOAT2(h, sign * h);
    const float2 w2 = MAKE_FLOAT2(0.0f, sign);
    const float2 w3 = MAKE_FLOAT2(-h, sign * h);

    const float2 a0 = cadd(u[0], u[4]), a4 = csub(u[0], u[4]);
    const float2 a1 = cadd(u[1], u[5]), a5 = cmul(csub(u[1], u[5]), w1);
    const float2 a2 = cadd(u[2], u[6]), a6 = cmul(csub(u[2], u[6]), w2);
    const float2 a3 = cadd(u[3], u[7]), a7 = cmul(csub(u[3], u[7]), w3);

    const float2 b0 = cadd(a0, a2), b2 = csub(a0, a2);
    const float2 b1 = cadd(a1, a3), b3 = cmul(csub(a1, a3), w2);
    const float2 b4 = cadd(a4, a6), b6 = csub(a4, a6);
    const float2 b5 = cadd(a5, a7), b7 = cmul(csub(a5, a7), w2);

    u[0] = cadd(b0, b1);
    u[4] = csub(b0, b1);
    u[2] = cadd(b2, b3);
    u[6] = csub(b2, b3);
    u[1] = cadd(b4, b5);
    u[5] = csub(b4, b5);
    u[3] = cadd(b6, b7);
    u[7] = csub(b6, b7);
}

/* One Stockham step for thread i of a row: twiddles for span p, the butterfly, and the
 * index (in the output row) of its first result; result r goes to that index + r p. */
DEVICE_FN int radix8Step(float2* u, int i, int p, float sign)
{
    const int k = i & (p - 1);
    const float step = sign * OCEAN_TWO_PI * (float)k / (float)(FFT_RADIX * p);
    /* w^r from w and w^4 (two trigonometric pairs instead of seven) */
    const float2 w = cexpi(step);
    const float2 w2 = cmul(w, w);
    const float2 w4 = cexpi(4.0f * step);
    u[1] = cmul(u[1], w);
    u[2] = cmul(u[2], w2);
    u[3] = cmul(u[3], cmul(w2, w));
    u[4] = cmul(u[4], w4);
    u[5] = cmul(u[5], cmul(w4, w));
    u[6] = cmul(u[6], cmul(w4, w2));
    u[7] = cmul(u[7], cmul(w4, cmul(w2, w)));
    dft8(u, sign);
    return (i - k) * FFT_RADIX + k;
}

/* Pass `pass` (span 8^pass) of the forward transform of every row. Global N * N / 8. */
KERNEL void fftRadix8(GLOBAL const float2* in, GLOBAL float2* out, int pass)
{
    const int id = GLOBAL_ID(0);
    const int row = id / FFT_ROW_THREADS;
    const int i = id - row * FFT_ROW_THREADS;
    int p = 1;
    for (int q = 0; q < pass; ++q) p *= FFT_RADIX;

    GLOBAL const float2* src = in + row * OCEAN_N;
    GLOBAL float2* dst = out + row * OCEAN_N;
    float2 u[FFT_RADIX];
    for (int r = 0; r < FFT_RADIX; ++r) u[r] = src[i + r * FFT_ROW_THREADS];
    const int j = radix8Step(u, i, p, -1.0f);
    for (int r = 0; r < FFT_RADIX; ++r) dst[j + r * p] = u[r];
}

/* The inverse transform of one row per work-group of 64. Global N * N / 8, local 64. */
KERNEL void fftRadix8LDS512(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float2, row, OCEAN_N);
    const int i = LOCAL_ID(0);
    const int base = GROUP_ID(0) * OCEAN_N;

    float2 u[FFT_RADIX];
    for (int r = 0; r < FFT_RADIX; ++r) u[r] = in[base + i + r * FFT_ROW_THREADS];
    for (int p = 1; p < OCEAN_N; p *= FFT_RADIX) {
        const int j = radix8Step(u, i, p, 1.0f);
        if (p * FFT_RADIX == OCEAN_N) {
            for (int r = 0; r < FFT_RADIX; ++r) out[base + j + r * p] = u[r];
        } else {
            LOCAL_BARRIER();
            for (int r = 0; r < FFT_RADIX; ++r) row[j + r * p] = u[r];
            LOCAL_BARRIER();
            for (int r = 0; r < FFT_RADIX; ++r) u[r] = row[i + r * FFT_ROW_THREADS];
        }
    }
}

/* Multiplies every value by the spectrum-origin sign (-1)^(x + y). Global (N, N). */
KERNEL void fftScale(GLOBAL float2* data)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int i = x + y * GLOBAL_SIZE(0);
    data[i] = cscale(data[i], checkerSign(x, y));
}

/* (re, im) -> (im, re): the forward transform between two swaps is the inverse one.
 * Global N * N. */
KERNEL void fftSwapReIm(GLOBAL float2* data)
{
    const int i = GLOBAL_ID(0);
    const float2 v = data[i];
    data[i] = MAKE_FLOAT2(v.y, v.x);
}
