/* Row FFTs of N = 512 complex points (three radix-8 Stockham passes, results in natural
 * order). Built after kernel_dialect.h and ocean_common.h.
 *
 * Multi-pass path: fftRadix8 runs one pass over every row (the forward transform);
 * fftSwapReIm before and after turns it into the inverse transform, and fftScale applies
 * the spectrum-origin sign.
 * Local path: fftRadix8LDS512 runs all three passes of one row in local memory and
 * transforms in the inverse direction itself.
 *
 * Work-item code is plain scalar float code (real and imaginary parts apart, complex
 * buffers read and written as float pairs), so that a CPU runtime can run consecutive
 * work-items in the lanes of its vectors. */

#define FFT_RADIX 8
#define FFT_ROW_THREADS (OCEAN_N / FFT_RADIX)

/* 8-point DFT in place on (re, im); sign -1 forward, +1 inverse (no scaling). */
DEVICE_FN void dft8(float* re, float* im, float sign)
{
    const float h = 0.70710678118654752f;
    const float sh = sign * h;
    /* first stage: butterflies of distance 4, differences times w^0..w^3 (w = e^(sign 2 pi i / 8)) */
    const float a0r = re[0] + re[4], a0i = im[0] + im[4];
    const float a4r = re[0] - re[4], a4i = im[0] - im[4];
    const float a1r = re[1] + re[5], a1i = im[1] + im[5];
    const float d1r = re[1] - re[5], d1i = im[1] - im[5];
    const float a5r = h * d1r - sh * d1i, a5i = h * d1i + sh * d1r;
    const float a2r = re[2] + re[6], a2i = im[2] + im[6];
    const float d2r = re[2] - re[6], d2i = im[2] - im[6];
    const float a6r = -sign * d2i, a6i = sign * d2r;
    const float a3r = re[3] + re[7], a3i = im[3] + im[7];
    const float d3r = re[3] - re[7], d3i = im[3] - im[7];
    const float a7r = -h * d3r - sh * d3i, a7i = -h * d3i + sh * d3r;

    /* second stage: distance 2, differences of the odd pairs times w^2 */
    const float b0r = a0r + a2r, b0i = a0i + a2i;
    const float b2r = a0r - a2r, b2i = a0i - a2i;
    const float b1r = a1r + a3r, b1i = a1i + a3i;
    const float b3r = -sign * (a1i - a3i), b3i = sign * (a1r - a3r);
    const float b4r = a4r + a6r, b4i = a4i + a6i;
    const float b6r = a4r - a6r, b6i = a4i - a6i;
    const float b5r = a5r + a7r, b5i = a5i + a7i;
    const float b7r = -sign * (a5i - a7i), b7i = sign * (a5r - a7r);

    /* last stage: distance 1, outputs in natural order */
    re[0] = b0r + b1r; im[0] = b0i + b1i;
    re[4] = b0r - b1r; im[4] = b0i - b1i;
    re[2] = b2r + b3r; im[2] = b2i + b3i;
    re[6] = b2r - b3r; im[6] = b2i - b3i;
    re[1] = b4r + b5r; im[1] = b4i + b5i;
    re[5] = b4r - b5r; im[5] = b4i - b5i;
    re[3] = b6r + b7r; im[3] = b6i + b7i;
    re[7] = b6r - b7r; im[7] = b6i - b7i;
}

/* value r times (wr[r], wi[r]) for r = 1..7 */
DEVICE_FN void twiddle8(float* re, float* im, const float* wr, const float* wi)
{
    #pragma unroll
    for (int r = 1; r < FFT_RADIX; ++r) {
        const float x = re[r], y = im[r];
        re[r] = x * wr[r] - y * wi[r];
        im[r] = x * wi[r] + y * wr[r];
    }
}

/* Thread i's 8 values of a row of complex values, r-th at i + 64 r. */
DEVICE_FN void loadRow8(GLOBAL const float* src, int i, float* re, float* im)
{
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        re[r] = src[2 * (i + r * FFT_ROW_THREADS)];
        im[r] = src[2 * (i + r * FFT_ROW_THREADS) + 1];
    }
}

/* (wr[c], wi[c]) = (wr[a], wi[a]) (wr[b], wi[b]) */
DEVICE_FN void productInto(float* wr, float* wi, int c, int a, int b)
{
    wr[c] = wr[a] * wr[b] - wi[a] * wi[b];
    wi[c] = wr[a] * wi[b] + wi[a] * wr[b];
}

/* Thread i's position in a pass of span p: k = i mod p, and the index (in the output row)
 * of its first result; result r goes to that index + r p. */
DEVICE_FN int radix8Out(int i, int p) { return (i - (i & (p - 1))) * FFT_RADIX + (i & (p - 1)); }

/* Pass `pass` (span 8^pass) of the forward transform of every row. Global N * N / 8. */
KERNEL void fftRadix8(GLOBAL const float2* in, GLOBAL float2* out, int pass)
{
    const int id = GLOBAL_ID(0);
    const int row = id / FFT_ROW_THREADS;
    const int i = id - row * FFT_ROW_THREADS;
    int p = 1;
    for (int q = 0; q < pass; ++q) p *= FFT_RADIX;

    GLOBAL const float* src = (GLOBAL const float*)in + 2 * row * OCEAN_N;
    GLOBAL float* dst = (GLOBAL float*)out + 2 * row * OCEAN_N;
    float re[FFT_RADIX], im[FFT_RADIX];
    loadRow8(src, i, re, im);
    /* w^r = e^(-2 pi i r k / (8 p)), from w and w^4 (two sines and cosines instead of seven) */
    const float step = -OCEAN_TWO_PI * (float)(i & (p - 1)) / (float)(FFT_RADIX * p);
    float wr[FFT_RADIX], wi[FFT_RADIX];
    wr[1] = cos(step);
    wi[1] = sin(step);
    wr[4] = cos(4.0f * step);
    wi[4] = sin(4.0f * step);
    wr[0] = 1.0f;
    wi[0] = 0.0f;
    productInto(wr, wi, 2, 1, 1);
    productInto(wr, wi, 3, 2, 1);
    productInto(wr, wi, 5, 4, 1);
    productInto(wr, wi, 6, 4, 2);
    productInto(wr, wi, 7, 4, 3);
    twiddle8(re, im, wr, wi);
    dft8(re, im, -1.0f);
    const int j = radix8Out(i, p);
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        dst[2 * (j + r * p)] = re[r];
        dst[2 * (j + r * p) + 1] = im[r];
    }
}

/* sin and cos of x in [0, pi / 4] by their Taylor series (errors below float rounding):
 * plain arithmetic, no library call, so consecutive threads share vector lanes */
DEVICE_FN void sinCosSmall(float x, float* s, float* c)
{
    const float x2 = x * x;
    *s = x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f +
                                                                        x2 * (1.0f / 362880.0f)))));
    *c = 1.0f + x2 * (-0.5f + x2 * (1.0f / 24.0f + x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f +
                                                                                x2 * (-1.0f / 3628800.0f)))));
}

/* Thread i of a local row group: reads its 8 values of a row, r-th at i + 64 r. */
DEVICE_FN void loadLocal8(LOCAL_PTR const float* rowRe, LOCAL_PTR const float* rowIm, int i, float* re, float* im)
{
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        re[r] = rowRe[i + r * FFT_ROW_THREADS];
        im[r] = rowIm[i + r * FFT_ROW_THREADS];
    }
}

/* One inverse pass of span p (8 or 64) of thread i on the local row `from`, the twiddles
 * w^r = e^(2 pi i r k / (8 p)) taken from the table of e^(2 pi i e / N); returns where its
 * results go (as radix8Out). */
DEVICE_FN int inversePassLocal(LOCAL_PTR const float* fromRe, LOCAL_PTR const float* fromIm,
                               LOCAL_PTR const float* tableRe, LOCAL_PTR const float* tableIm, int i, int p, float* re,
                               float* im)
{
    float wr[FFT_RADIX], wi[FFT_RADIX];
    loadLocal8(fromRe, fromIm, i, re, im);
    const int stride = (i & (p - 1)) * (OCEAN_N / (FFT_RADIX * p));
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        wr[r] = tableRe[r * stride];
        wi[r] = tableIm[r * stride];
    }
    twiddle8(re, im, wr, wi);
    dft8(re, im, 1.0f);
    return radix8Out(i, p);
}

/* The inverse transform of one row per work-group of 64. Global N * N / 8, local 64. */
KERNEL void fftRadix8LDS512(GLOBAL const float2* in, GLOBAL float2* out)
{
    /* two rows to pass between (no pass overwrites what another thread still reads) and
     * the table of e^(2 pi i e / N), built once per group: one short series per thread */
    LOCAL_ARRAY(float, aRe, OCEAN_N);
    LOCAL_ARRAY(float, aIm, OCEAN_N);
    LOCAL_ARRAY(float, bRe, OCEAN_N);
    LOCAL_ARRAY(float, bIm, OCEAN_N);
    LOCAL_ARRAY(float, tableRe, OCEAN_N);
    LOCAL_ARRAY(float, tableIm, OCEAN_N);
    const int i = LOCAL_ID(0);
    GLOBAL const float* src = (GLOBAL const float*)in + 2 * GROUP_ID(0) * OCEAN_N;
    GLOBAL float* dst = (GLOBAL float*)out + 2 * GROUP_ID(0) * OCEAN_N;

    /* e^(2 pi i (i + 64 r) / N) = e^(2 pi i i / N) times the r-th eighth root of unity */
    {
        const float h = 0.70710678118654752f;
        const float rootRe[FFT_RADIX] = {1.0f, h, 0.0f, -h, -1.0f, -h, 0.0f, h};
        const float rootIm[FFT_RADIX] = {0.0f, h, 1.0f, h, 0.0f, -h, -1.0f, -h};
        float c, s;
        sinCosSmall(OCEAN_TWO_PI * (float)i / (float)OCEAN_N, &s, &c);
        #pragma unroll
        for (int r = 0; r < FFT_RADIX; ++r) {
            tableRe[i + r * FFT_ROW_THREADS] = c * rootRe[r] - s * rootIm[r];
            tableIm[i + r * FFT_ROW_THREADS] = c * rootIm[r] + s * rootRe[r];
        }
    }

    /* span 1: no twiddles */
    float re[FFT_RADIX], im[FFT_RADIX];
    loadRow8(src, i, re, im);
    dft8(re, im, 1.0f);
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        aRe[i * FFT_RADIX + r] = re[r];
        aIm[i * FFT_RADIX + r] = im[r];
    }
    LOCAL_BARRIER();
    const int j = inversePassLocal(aRe, aIm, tableRe, tableIm, i, FFT_RADIX, re, im);
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        bRe[j + r * FFT_RADIX] = re[r];
        bIm[j + r * FFT_RADIX] = im[r];
    }
    LOCAL_BARRIER();
    /* span 64: thread i's results land at i + 64 r, straight into the output row */
    inversePassLocal(bRe, bIm, tableRe, tableIm, i, FFT_RADIX * FFT_RADIX, re, im);
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        dst[2 * (i + r * FFT_ROW_THREADS)] = re[r];
        dst[2 * (i + r * FFT_ROW_THREADS) + 1] = im[r];
    }
}

/* Multiplies every value by the spectrum-origin sign (-1)^(x + y). Global (N, N). */
KERNEL void fftScale(GLOBAL float2* data)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int i = x + y * GLOBAL_SIZE(0);
    GLOBAL float* v = (GLOBAL float*)data;
    const float sign = checkerSign(x, y);
    v[2 * i] *= sign;
    v[2 * i + 1] *= sign;
}

/* (re, im) -> (im, re): the forward transform between two swaps is the inverse one.
 * Global N * N. */
KERNEL void fftSwapReIm(GLOBAL float2* data)
{
    const int i = GLOBAL_ID(0);
    GLOBAL float* v = (GLOBAL float*)data;
    const float re = v[2 * i];
    v[2 * i] = v[2 * i + 1];
    v[2 * i + 1] = re;
}
