// What the CUDA branch of the kernel dialect uses, for a CUDA C source compiled as C++ by the
// host compiler (force-included ahead of the source, with __CUDACC__ defined): the execution
// space qualifiers, the thread indices, __syncthreads, the vector types, the device maths,
// atomics, texture fetches through their descriptors and surface stores, as CUDA defines them.
// The runtime that runs the threads of a launch is qb/cu/emu/emu_runtime.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qb/cu/emu/emu_module.h"
#include "qb/cu/emu/emu_runtime.h"

#define __global__
#define __device__
#define __forceinline__ inline
#define __restrict__ __restrict
// per block: the threads of a block run on one host thread, one block at a time
#define __shared__ static thread_local
#define __constant__

typedef unsigned long long cudaTextureObject_t;
typedef unsigned long long cudaSurfaceObject_t;

// only the trap mode is emulated: a store outside the array fails the launch
enum cudaSurfaceBoundaryMode { cudaBoundaryModeZero = 0, cudaBoundaryModeClamp = 1, cudaBoundaryModeTrap = 2 };

#define threadIdx (::qb_emu::current().thread)
#define blockIdx (::qb_emu::current().block)
#define blockDim (::qb_emu::current().blockSize)
#define gridDim (::qb_emu::current().gridSize)

inline void __syncthreads() { ::qb_emu::syncThreads(); }

// ---- maths: the single-precision overloads and intrinsics of the device library ----
using std::abs;
using std::acos;
using std::asin;
using std::atan;
using std::atan2;
using std::ceil;
using std::cos;
using std::exp;
using std::fabs;
using std::floor;
using std::fmod;
using std::log;
using std::pow;
using std::round;
using std::sin;
using std::sqrt;
using std::tan;
using std::trunc;

inline int min(int a, int b) { return a < b ? a : b; }
inline int max(int a, int b) { return a > b ? a : b; }
inline unsigned int min(unsigned int a, unsigned int b) { return a < b ? a : b; }
inline unsigned int max(unsigned int a, unsigned int b) { return a > b ? a : b; }
inline unsigned int min(int a, unsigned int b) { return min(static_cast<unsigned int>(a), b); }
inline unsigned int min(unsigned int a, int b) { return min(a, static_cast<unsigned int>(b)); }
inline unsigned int max(int a, unsigned int b) { return max(static_cast<unsigned int>(a), b); }
inline unsigned int max(unsigned int a, int b) { return max(a, static_cast<unsigned int>(b)); }
inline long long min(long long a, long long b) { return a < b ? a : b; }
inline long long max(long long a, long long b) { return a > b ? a : b; }
inline unsigned long long min(unsigned long long a, unsigned long long b) { return a < b ? a : b; }
inline unsigned long long max(unsigned long long a, unsigned long long b) { return a > b ? a : b; }
inline float min(float a, float b) { return std::fmin(a, b); }
inline float max(float a, float b) { return std::fmax(a, b); }
inline double min(double a, double b) { return std::fmin(a, b); }
inline double max(double a, double b) { return std::fmax(a, b); }

inline float __sinf(float x) { return std::sin(x); }
inline float __cosf(float x) { return std::cos(x); }
inline float __expf(float x) { return std::exp(x); }
inline float rsqrtf(float x) { return 1.0f / std::sqrt(x); }
inline float __saturatef(float x) { return x >= 1.0f ? 1.0f : x > 0.0f ? x : 0.0f; }  // NaN gives 0
inline int __float_as_int(float x)
{
    int i;
    std::memcpy(&i, &x, sizeof i);
    return i;
}
inline float __int_as_float(int i)
{
    float x;
    std::memcpy(&x, &i, sizeof x);
    return x;
}
inline unsigned int __float_as_uint(float x) { return static_cast<unsigned int>(__float_as_int(x)); }
inline float __uint_as_float(unsigned int i) { return __int_as_float(static_cast<int>(i)); }

// ---- atomics: the blocks of a launch run at the same time on several host threads ----
template <typename T>
T atomicAdd(T* p, T v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_RELAXED);
}
inline float atomicAdd(float* p, float v)
{
    unsigned int* word = reinterpret_cast<unsigned int*>(p);
    unsigned int seen = __atomic_load_n(word, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(word, &seen, __float_as_uint(__uint_as_float(seen) + v), true,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    return __uint_as_float(seen);
}
namespace qb_emu {
// Stores v where it is better than the value there; gives the old value.
template <typename T, typename Better>
T atomicKeep(T* p, T v, Better better)
{
    T seen = __atomic_load_n(p, __ATOMIC_RELAXED);
    while (better(v, seen) && !__atomic_compare_exchange_n(p, &seen, v, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    return seen;
}
}  // namespace qb_emu
template <typename T>
T atomicMin(T* p, T v)
{
    return ::qb_emu::atomicKeep(p, v, [](T a, T b) { return a < b; });
}
template <typename T>
T atomicMax(T* p, T v)
{
    return ::qb_emu::atomicKeep(p, v, [](T a, T b) { return a > b; });
}

// ---- textures and surfaces ----
namespace qb_emu {
template <typename T>
struct Texel;
template <>
struct Texel<float> {
    static float from(const float4& v) { return v.x; }
};
template <>
struct Texel<float4> {
    static float4 from(const float4& v) { return v; }
};
template <>
struct Texel<uchar4> {
    static uchar4 from(const float4& v)
    {
        return uchar4{static_cast<unsigned char>(__float_as_uint(v.x)), static_cast<unsigned char>(__float_as_uint(v.y)),
                      static_cast<unsigned char>(__float_as_uint(v.z)), static_cast<unsigned char>(__float_as_uint(v.w))};
    }
};
}  // namespace qb_emu

// A fetch gives four 32-bit words: floats, or the element's integers where the texture
// reads as integers; T picks the words it returns.
template <typename T>
T tex2D(cudaTextureObject_t object, float x, float y)
{
    float4 v;
    ::qb_emu::fetch(object, 2, x, y, 0.5f, &v.x);
    return ::qb_emu::Texel<T>::from(v);
}
template <typename T>
T tex3D(cudaTextureObject_t object, float x, float y, float z)
{
    float4 v;
    ::qb_emu::fetch(object, 3, x, y, z, &v.x);
    return ::qb_emu::Texel<T>::from(v);
}

template <typename T>
void surf2Dwrite(T value, cudaSurfaceObject_t object, int xBytes, int y,
                 cudaSurfaceBoundaryMode mode = cudaBoundaryModeTrap)
{
    ::qb_emu::store(object, 2, xBytes, y, 0, &value, sizeof value, mode);
}
template <typename T>
void surf3Dwrite(T value, cudaSurfaceObject_t object, int xBytes, int y, int z,
                 cudaSurfaceBoundaryMode mode = cudaBoundaryModeTrap)
{
    ::qb_emu::store(object, 3, xBytes, y, z, &value, sizeof value, mode);
}
