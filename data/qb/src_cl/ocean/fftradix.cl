/* Row and column FFTs of N = 512 complex points (three radix-8 Stockham passes, results in
 * natural order). Built after kernel_dialect.h and ocean_common.h.
 *
 * Multi-pass path: fftRadix8 runs one pass over every row (the forward transform);
 * fftSwapReIm before and after turns it into the inverse transform, and fftScale applies
 * the spectrum-origin sign.
 * Local path: fftRadix8LDS512 runs all three passes of one row in local memory and
 * transforms in the inverse direction itself. fftRadix8LDS512Fields does the same for up to
 * three fields at once, and fftColumns8LDS512Fields then down their columns with the
 * spectrum-origin sign, which completes the 2-D FFT without transposes.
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

/* Thread i's 8 values of a row (pitch 1) or a column (pitch N) of complex values, r-th at
 * point i + 64 r. */
DEVICE_FN void loadRow8(GLOBAL const float* src, int i, int pitch, float* re, float* im)
{
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        re[r] = src[2 * (i + r * FFT_ROW_THREADS) * pitch];
        im[r] = src[2 * (i + r * FFT_ROW_THREADS) * pitch + 1];
    }
}

/* Stores sign times value r at point i + 64 r of a row (pitch 1) or a column (pitch N); in
 * size_t, so that no index is the one loadRow8 computed before the barriers (see below). */
DEVICE_FN void storeRow8(GLOBAL float* dst, size_t i, size_t pitch, float sign, const float* re, const float* im)
{
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        dst[2 * (i + r * FFT_ROW_THREADS) * pitch] = sign * re[r];
        dst[2 * (i + r * FFT_ROW_THREADS) * pitch + 1] = sign * im[r];
    }
}

/* (wr[c], wi[c]) = (wr[a], wi[a]) (wr[b], wi[b]) */
DEVICE_FN void productInto(float* wr, float* wi, int c, int a, int b)
{
    wr[c] = wr[a] * wr[b] - wi[a] * wi[b];
    wi[c] = wr[a] * wi[b] + wi[a] * wr[b];
}

/* Fills w^3, w^5, w^6 and w^7 from w^1, w^2 and w^4 (index r holds w^r). */
DEVICE_FN void completePowers8(float* wr, float* wi)
{
    productInto(wr, wi, 3, 2, 1);
    productInto(wr, wi, 5, 4, 1);
    productInto(wr, wi, 6, 4, 2);
    productInto(wr, wi, 7, 4, 3);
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
    loadRow8(src, i, 1, re, im);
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
    completePowers8(wr, wi);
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

/* (wr[r], wi[r]) = (c + i s)^r for r = 0..7 */
DEVICE_FN void powers8(float c, float s, float* wr, float* wi)
{
    wr[0] = 1.0f;
    wi[0] = 0.0f;
    wr[1] = c;
    wi[1] = s;
    productInto(wr, wi, 2, 1, 1);
    productInto(wr, wi, 4, 2, 2);
    completePowers8(wr, wi);
}

/* Inverse 8-point DFT of (re, im), then value r times e^(2 pi i r e / N) (e < N / 8). */
DEVICE_FN void inverseDft8Twiddled(float* re, float* im, int e)
{
    float c, s, wr[FFT_RADIX], wi[FFT_RADIX];
    dft8(re, im, 1.0f);
    sinCosSmall(OCEAN_TWO_PI * (float)e / (float)OCEAN_N, &s, &c);
    powers8(c, s, wr, wi);
    twiddle8(re, im, wr, wi);
}

/* The local arrays hold one row (lanes 1) or the columns of a work-group side by side (lanes
 * = its columns, point p of a column at p lanes): each helper addresses point p at p lanes. */

/* Stores value r of thread i at point 8 i + r. */
DEVICE_FN void storeLocal8(LOCAL_PTR float* rowRe, LOCAL_PTR float* rowIm, int i, int lanes, const float* re,
                           const float* im)
{
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        rowRe[(i * FFT_RADIX + r) * lanes] = re[r];
        rowIm[(i * FFT_RADIX + r) * lanes] = im[r];
    }
}

/* Stores value r of thread i at point i + 64 r. */
DEVICE_FN void storeLocalColumns8(LOCAL_PTR float* rowRe, LOCAL_PTR float* rowIm, int i, int lanes, const float* re,
                                  const float* im)
{
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        rowRe[(i + r * FFT_ROW_THREADS) * lanes] = re[r];
        rowIm[(i + r * FFT_ROW_THREADS) * lanes] = im[r];
    }
}

/* Reads value r from `first` + r `step` (in floats). */
DEVICE_FN void loadLocal8(LOCAL_PTR const float* rowRe, LOCAL_PTR const float* rowIm, size_t first, size_t step, float* re,
                          float* im)
{
    #pragma unroll
    for (int r = 0; r < FFT_RADIX; ++r) {
        re[r] = rowRe[first + r * step];
        im[r] = rowIm[first + r * step];
    }
}

/* The local FFT of a row or a column: n = 64 n2 + 8 n1 + n0 and k = 64 k2 + 8 k1 + k0, three
 * 8-point DFTs, over n2, then n1, then n0, each pass between two barriers. Each pass takes its
 * thread index from a different id (local, global minus the group's first, the unconverted
 * local one), so that the compiler shares no index value between passes: a CPU runtime keeps
 * a value that crosses a barrier per work-item in memory and reads it back lane by lane, which
 * turns the accesses it addresses into gathers and scatters. */

/* Pass 1, thread i = 8 n1 + n0: the DFT over n2 gives k0, twiddled by e^(2 pi i i k0 / N),
 * stored at point 8 i + k0. `pitch`: between the points of the line in `src`. */
DEVICE_FN void localPass1(GLOBAL const float* src, int pitch, int i, LOCAL_PTR float* toRe, LOCAL_PTR float* toIm,
                          int lanes)
{
    float re[FFT_RADIX], im[FFT_RADIX];
    loadRow8(src, i, pitch, re, im);
    inverseDft8Twiddled(re, im, i);
    storeLocal8(toRe, toIm, i, lanes, re, im);
}

/* Pass 2, thread i = 8 n0 + k0: the DFT over n1 gives k1, twiddled by e^(2 pi i 8 n0 k1 / N),
 * stored at point i + 64 k1: the points it read, so `to` may be `from`. */
DEVICE_FN void localPass2(LOCAL_PTR const float* fromRe, LOCAL_PTR const float* fromIm, int i, int n0,
                          LOCAL_PTR float* toRe, LOCAL_PTR float* toIm, int lanes)
{
    float re[FFT_RADIX], im[FFT_RADIX];
    loadLocal8(fromRe, fromIm, (size_t)(i * lanes), (size_t)(FFT_ROW_THREADS * lanes), re, im);
    inverseDft8Twiddled(re, im, FFT_RADIX * n0);
    storeLocalColumns8(toRe, toIm, i, lanes, re, im);
}

/* Pass 3, thread 8 k1 + k0: the DFT over n0 gives k2, output point 8 k1 + k0 + 64 k2 times
 * `sign`. */
DEVICE_FN void localPass3(LOCAL_PTR const float* fromRe, LOCAL_PTR const float* fromIm, size_t k0, size_t k1,
                          size_t lanes, GLOBAL float* dst, size_t pitch, float sign)
{
    float re[FFT_RADIX], im[FFT_RADIX];
    loadLocal8(fromRe, fromIm, (FFT_ROW_THREADS * k1 + k0) * lanes, FFT_RADIX * lanes, re, im);
    dft8(re, im, 1.0f);
    storeRow8(dst, FFT_RADIX * k1 + k0, pitch, sign, re, im);
}

/* The inverse transform of the work-group's row by 64 threads, through rows a and b of local
 * memory (two rows: no pass overwrites what another thread still reads); the twiddles come
 * from one short series per thread and pass. */

/* Threads in a line (local 64, row: the group's id): every access but pass 3's local read is
 * the thread index times 1 or 8 plus a constant, so consecutive threads share vector lanes
 * without scatters. */
DEVICE_FN void localRow(GLOBAL const float2* in, GLOBAL float2* out, LOCAL_PTR float* aRe, LOCAL_PTR float* aIm,
                        LOCAL_PTR float* bRe, LOCAL_PTR float* bIm)
{
    localPass1((GLOBAL const float*)in + 2 * GROUP_ID(0) * OCEAN_N, 1, LOCAL_ID(0), aRe, aIm, 1);
    LOCAL_BARRIER();
    {
        const int i = GLOBAL_ID(0) - GROUP_ID(0) * FFT_ROW_THREADS;
        localPass2(aRe, aIm, i, i / FFT_RADIX, bRe, bIm, 1);
    }
    LOCAL_BARRIER();
    {
        const size_t i = LOCAL_INDEX(0);
        localPass3(bRe, bIm, i % FFT_RADIX, i / FFT_RADIX, 1, (GLOBAL float*)out + 2 * GROUP_ID(0) * OCEAN_N, 1, 1.0f);
    }
}

/* Threads as 8 x 8 (local (8, 8), row: the group's second id), thread x + 8 y: pass 2's
 * twiddles are of y alone, the same in 8 lanes, and pass 3 reads its local values at
 * x + 64 y + 8 r, whole vectors. */
DEVICE_FN void localRow8x8(GLOBAL const float2* in, GLOBAL float2* out, LOCAL_PTR float* aRe, LOCAL_PTR float* aIm,
                           LOCAL_PTR float* bRe, LOCAL_PTR float* bIm)
{
    localPass1((GLOBAL const float*)in + 2 * GROUP_ID(1) * OCEAN_N, 1, LOCAL_ID(0) + FFT_RADIX * LOCAL_ID(1), aRe,
               aIm, 1);
    LOCAL_BARRIER();
    {
        const int y = GLOBAL_ID(1) - GROUP_ID(1) * FFT_RADIX;
        localPass2(aRe, aIm, GLOBAL_ID(0) - GROUP_ID(0) * FFT_RADIX + FFT_RADIX * y, y, bRe, bIm, 1);
    }
    LOCAL_BARRIER();
    localPass3(bRe, bIm, LOCAL_INDEX(0), LOCAL_INDEX(1), 1, (GLOBAL float*)out + 2 * GROUP_ID(1) * OCEAN_N, 1, 1.0f);
}

/* Columns per work-group of the column transform: a vector's lanes on a CPU runtime. */
#define FFT_COLUMNS 8

/* The inverse transform of the work-group's 8 columns (its first id) times the spectrum-origin
 * sign (-1)^(x + y), through 8 columns of local memory; work-item (lane, i) is thread i of
 * column 8 group + lane. Consecutive work-items in x read, write and address local memory at
 * consecutive places, so a CPU runtime runs them in vector lanes with whole-vector loads and
 * stores, and the twiddles (of i alone) are the same in every lane. Pass 2 works in place. */
DEVICE_FN void localColumns(GLOBAL const float2* in, GLOBAL float2* out, LOCAL_PTR float* aRe, LOCAL_PTR float* aIm)
{
    {
        const int lane = LOCAL_ID(0);
        localPass1((GLOBAL const float*)in + 2 * (GROUP_ID(0) * FFT_COLUMNS + lane), OCEAN_N, LOCAL_ID(1), aRe + lane,
                   aIm + lane, FFT_COLUMNS);
    }
    LOCAL_BARRIER();
    {
        const int lane = GLOBAL_ID(0) - GROUP_ID(0) * FFT_COLUMNS;
        const int i = GLOBAL_ID(1) - GROUP_ID(1) * FFT_ROW_THREADS;
        localPass2(aRe + lane, aIm + lane, i, i / FFT_RADIX, aRe + lane, aIm + lane, FFT_COLUMNS);
    }
    LOCAL_BARRIER();
    {
        const size_t lane = LOCAL_INDEX(0);
        const size_t i = LOCAL_INDEX(1);
        /* column x = 8 group + lane, of the parity of lane; outputs i + 64 k2 of the parity of i */
        GLOBAL float* dst = (GLOBAL float*)out + 2 * (GROUP_ID(0) * FFT_COLUMNS + lane);
        localPass3(aRe + lane, aIm + lane, i % FFT_RADIX, i / FFT_RADIX, FFT_COLUMNS, dst, OCEAN_N,
                   checkerSign((int)(lane + i), 0));
    }
}

/* The inverse transform of one row per work-group of 64. Global N * N / 8, local 64. */
KERNEL void fftRadix8LDS512(GLOBAL const float2* in, GLOBAL float2* out)
{
    LOCAL_ARRAY(float, aRe, OCEAN_N);
    LOCAL_ARRAY(float, aIm, OCEAN_N);
    LOCAL_ARRAY(float, bRe, OCEAN_N);
    LOCAL_ARRAY(float, bIm, OCEAN_N);
    localRow(in, out, aRe, aIm, bRe, bIm);
}

/* Of three fields, the one of the work-group's id in dimension d. */
#define FFT_FIELD(d, f0, f1, f2) (GROUP_ID(d) == 0 ? (f0) : GROUP_ID(d) == 1 ? (f1) : (f2))

/* The 2-D inverse FFT of up to three fields in two launches, in_f to out_f to in_f, without
 * transposes: the rows, then the columns with the spectrum-origin sign. A launch's size in
 * its last dimension is the number of fields (1 to 3). */

/* Rows: global (8, 8 N, fields), local (8, 8, 1). */
KERNEL void fftRadix8LDS512Fields(GLOBAL const float2* in0, GLOBAL const float2* in1, GLOBAL const float2* in2,
                                  GLOBAL float2* out0, GLOBAL float2* out1, GLOBAL float2* out2)
{
    LOCAL_ARRAY(float, aRe, OCEAN_N);
    LOCAL_ARRAY(float, aIm, OCEAN_N);
    LOCAL_ARRAY(float, bRe, OCEAN_N);
    LOCAL_ARRAY(float, bIm, OCEAN_N);
    localRow8x8(FFT_FIELD(2, in0, in1, in2), FFT_FIELD(2, out0, out1, out2), aRe, aIm, bRe, bIm);
}

/* Columns: global (N, 64, fields), local (8, 64, 1); 32 KB of local memory. */
KERNEL void fftColumns8LDS512Fields(GLOBAL const float2* in0, GLOBAL const float2* in1, GLOBAL const float2* in2,
                                    GLOBAL float2* out0, GLOBAL float2* out1, GLOBAL float2* out2)
{
    LOCAL_ARRAY(float, aRe, OCEAN_N * FFT_COLUMNS);
    LOCAL_ARRAY(float, aIm, OCEAN_N * FFT_COLUMNS);
    localColumns(FFT_FIELD(2, in0, in1, in2), FFT_FIELD(2, out0, out1, out2), aRe, aIm);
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
