// Kernels that pin the test driver's CUDA semantics. Those written in the kernel dialect run its
// CUDA branch: grid indices, block barriers over work-group memory, integer atomics, texel reads
// and fast maths. The others use CUDA itself: texture fetches at any coordinate, surface stores
// of a chosen size and float atomics.
#include "kernel_dialect.h"

// Each thread of a 3-D grid inside width x height x depth counts a hit on its element and
// writes the linear index of its block and thread there.
KERNEL void globalIds(GLOBAL int* owners, GLOBAL int* hits, int width, int height, int depth)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1), z = GLOBAL_ID(2);
    if (x >= width || y >= height || z >= depth) return;
    const int i = (z * height + y) * width + x;
    const int block = (GROUP_ID(2) * NUM_GROUPS(1) + GROUP_ID(1)) * NUM_GROUPS(0) + GROUP_ID(0);
    const int thread = (LOCAL_ID(2) * LOCAL_SIZE(1) + LOCAL_ID(1)) * LOCAL_SIZE(0) + LOCAL_ID(0);
    owners[i] = block * LOCAL_SIZE(0) * LOCAL_SIZE(1) * LOCAL_SIZE(2) + thread;
    ATOMIC_ADD_INT(&hits[i], 1);
}

// The sum of each block's 256 values (zero past n), reduced in work-group memory.
#define BLOCK_SUM_THREADS 256
KERNEL void blockSums(GLOBAL const int* values, GLOBAL int* sums, int n)
{
    LOCAL_ARRAY(int, partial, BLOCK_SUM_THREADS);
    const int t = LOCAL_ID(0);
    const int i = GLOBAL_ID(0);
    partial[t] = i < n ? values[i] : 0;
    LOCAL_BARRIER();
    for (int half = BLOCK_SUM_THREADS / 2; half > 0; half /= 2) {
        if (t < half) partial[t] += partial[t + half];
        LOCAL_BARRIER();
    }
    if (t == 0) sums[GROUP_ID(0)] = partial[0];
}

// Each block's values in reverse order, exchanged through work-group memory.
KERNEL void reverseInBlock(GLOBAL const int* values, GLOBAL int* reversed)
{
    LOCAL_ARRAY(int, exchanged, 1024);
    const int t = LOCAL_ID(0);
    const int base = GROUP_ID(0) * LOCAL_SIZE(0);
    exchanged[t] = values[base + t];
    LOCAL_BARRIER();
    reversed[base + t] = exchanged[LOCAL_SIZE(0) - 1 - t];
}

// tallies[0] += every value, tallies[1] = min, tallies[2] = max.
KERNEL void atomicTallies(GLOBAL const int* values, GLOBAL int* tallies, int n)
{
    const int i = GLOBAL_ID(0);
    if (i >= n) return;
    ATOMIC_ADD_INT(&tallies[0], values[i]);
    ATOMIC_MIN_INT(&tallies[1], values[i]);
    ATOMIC_MAX_INT(&tallies[2], values[i]);
}

// The texel (x, y) of the image, read as the dialect reads one.
KERNEL void readTexels(IMAGE2D_IN source, GLOBAL float4* texels, int width, int height)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1);
    if (x < width && y < height) texels[y * width + x] = READ_IMAGE2D_F(source, x, y);
}

// Per value: its fast exponential, sine, cosine, square root and reciprocal square root.
#define FAST_MATHS 5
KERNEL void fastMaths(GLOBAL const float* x, GLOBAL float* out, int n)
{
    const int i = GLOBAL_ID(0);
    if (i >= n) return;
    out[FAST_MATHS * i + 0] = FAST_EXP(x[i]);
    out[FAST_MATHS * i + 1] = FAST_SIN(x[i]);
    out[FAST_MATHS * i + 2] = FAST_COS(x[i]);
    out[FAST_MATHS * i + 3] = FAST_SQRT(fabsf(x[i]));
    out[FAST_MATHS * i + 4] = RSQRT(fabsf(x[i]));
}

// ---- CUDA itself ----

// A fetch of a single-channel texture at each coordinate.
extern "C" __global__ void sample2D(cudaTextureObject_t texture, const float2* at, float* out, int n)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) out[i] = tex2D<float>(texture, at[i].x, at[i].y);
}

// Fetches of a four-channel 8-bit texture read as normalised floats and as its elements.
extern "C" __global__ void sample2DAsFloats(cudaTextureObject_t texture, const float2* at, float4* out, int n)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) out[i] = tex2D<float4>(texture, at[i].x, at[i].y);
}
extern "C" __global__ void sample2DAsElements(cudaTextureObject_t texture, const float2* at, uchar4* out, int n)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) out[i] = tex2D<uchar4>(texture, at[i].x, at[i].y);
}

extern "C" __global__ void sample3D(cudaTextureObject_t texture, const float4* at, float* out, int n)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) out[i] = tex3D<float>(texture, at[i].x, at[i].y, at[i].z);
}

// One store of the first `bytes` bytes of value (4, 8 or 16) at byte xBytes of row y.
extern "C" __global__ void surfaceStore(cudaSurfaceObject_t surface, int xBytes, int y, float4 value, int bytes)
{
    if (bytes == 4)
        surf2Dwrite(value.x, surface, xBytes, y);
    else if (bytes == 8)
        surf2Dwrite(make_float2(value.x, value.y), surface, xBytes, y);
    else
        surf2Dwrite(value, surface, xBytes, y);
}

extern "C" __global__ void atomicFloatSum(const float* values, float* sum, int n)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) atomicAdd(sum, values[i]);
}
