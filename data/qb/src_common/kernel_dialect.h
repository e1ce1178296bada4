/* One text per kernel's math: the same kernel source compiles as OpenCL C (built at run
 * time) and as CUDA C (compiled to PTX at build time). Kernels use only the names below for
 * what differs between the two languages; everything else is the common C subset.
 *
 * OpenCL programs get this text ahead of their own sources (or through #include with the
 * data folder's src_common on the include path); CUDA sources #include it. */
#ifndef CALCUVIA_KERNEL_DIALECT_H
#define CALCUVIA_KERNEL_DIALECT_H

#if defined(__OPENCL_VERSION__)
/* ---- OpenCL C ---- */
#define KERNEL            __kernel
#define GLOBAL            __global
#define LOCAL             __local
#define CONSTANT          __constant
/* helpers are private to the program and always inlined into each kernel that calls
 * them, never emitted as a shared function */
#define DEVICE_FN         static inline __attribute__((always_inline))
#define RESTRICT          restrict

#define GLOBAL_ID(d)      ((int)get_global_id(d))
#define LOCAL_ID(d)       ((int)get_local_id(d))
/* the local id as the runtime gives it (size_t), for index arithmetic kept in that type */
#define LOCAL_INDEX(d)    get_local_id(d)
#define GROUP_ID(d)       ((int)get_group_id(d))
#define LOCAL_SIZE(d)     ((int)get_local_size(d))
#define GLOBAL_SIZE(d)    ((int)get_global_size(d))
#define NUM_GROUPS(d)     ((int)get_num_groups(d))
#define LOCAL_BARRIER()   barrier(CLK_LOCAL_MEM_FENCE)
#define GLOBAL_BARRIER()  barrier(CLK_GLOBAL_MEM_FENCE | CLK_LOCAL_MEM_FENCE)
/* a work-group array declared inside a kernel */
#define LOCAL_ARRAY(type, name, count) __local type name[count]

#define MAKE_FLOAT2(x, y)        ((float2)((x), (y)))
#define MAKE_FLOAT4(x, y, z, w)  ((float4)((x), (y), (z), (w)))
#define MAKE_INT2(x, y)          ((int2)((x), (y)))

#define ATOMIC_ADD_INT(p, v)     atomic_add((p), (v))
#define ATOMIC_MIN_INT(p, v)     atomic_min((p), (v))
#define ATOMIC_MAX_INT(p, v)     atomic_max((p), (v))

#define FAST_SIN(x)  native_sin(x)
#define FAST_COS(x)  native_cos(x)
#define FAST_EXP(x)  native_exp(x)
#define FAST_SQRT(x) native_sqrt(x)
#define RSQRT(x)     rsqrt(x)
#define FMIN(a, b)   fmin((a), (b))
#define FMAX(a, b)   fmax((a), (b))
#define CLAMPF(x, lo, hi) clamp((x), (lo), (hi))

/* read-only and write-only 2-D float images, sampled without filtering */
#define IMAGE2D_IN              __read_only image2d_t
#define IMAGE2D_OUT             __write_only image2d_t
#define IMAGE3D_IN              __read_only image3d_t
#define READ_IMAGE2D_F(img, x, y) \
    read_imagef((img), CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST, (int2)((x), (y)))
#define WRITE_IMAGE2D_F(img, x, y, v) write_imagef((img), (int2)((x), (y)), (v))
/* a float4 in [0, 1] into an 8-bit-per-channel RGBA image */
#define WRITE_IMAGE2D_UNORM8(img, x, y, v) write_imagef((img), (int2)((x), (y)), (v))
#define READ_IMAGE3D_F(img, x, y, z) \
    read_imagef((img), CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST, (int4)((x), (y), (z), 0))

/* the address space of a function parameter that points into work-group memory */
#define LOCAL_PTR               __local

/* writable 3-D images, and single-channel float 3-D images read and written as scalars */
#ifdef cl_khr_3d_image_writes
#pragma OPENCL EXTENSION cl_khr_3d_image_writes : enable
#endif
#define IMAGE3D_OUT             __write_only image3d_t
#define READ_IMAGE3D_R(img, px, py, pz)  READ_IMAGE3D_F((img), (px), (py), (pz)).x
#define WRITE_IMAGE3D_R(img, x, y, z, v) write_imagef((img), (int4)((x), (y), (z), 0), (float4)((v), 0.0f, 0.0f, 0.0f))

/* round to the nearest integer, halves to even */
#define RINTF(x) rint(x)

/* an unsigned 64-bit integer (two floats moved as one word) */
#define UINT64                  ulong

#elif defined(__CUDACC__)
/* ---- CUDA C ---- */
#define KERNEL            extern "C" __global__
#define GLOBAL
#define LOCAL             __shared__
#define CONSTANT          __constant__
#define DEVICE_FN         static __device__ __forceinline__
#define RESTRICT          __restrict__

DEVICE_FN int qbDim3(const dim3 v, int d) { return d == 0 ? (int)v.x : d == 1 ? (int)v.y : (int)v.z; }
#define GLOBAL_ID(d)      (qbDim3(blockIdx, d) * qbDim3(blockDim, d) + qbDim3(threadIdx, d))
#define LOCAL_ID(d)       qbDim3(threadIdx, d)
#define LOCAL_INDEX(d)    ((size_t)qbDim3(threadIdx, d))
#define GROUP_ID(d)       qbDim3(blockIdx, d)
#define LOCAL_SIZE(d)     qbDim3(blockDim, d)
#define GLOBAL_SIZE(d)    (qbDim3(gridDim, d) * qbDim3(blockDim, d))
#define NUM_GROUPS(d)     qbDim3(gridDim, d)
#define LOCAL_BARRIER()   __syncthreads()
#define GLOBAL_BARRIER()  __syncthreads()
#define LOCAL_ARRAY(type, name, count) __shared__ type name[count]

#define MAKE_FLOAT2(x, y)        make_float2((x), (y))
#define MAKE_FLOAT4(x, y, z, w)  make_float4((x), (y), (z), (w))
#define MAKE_INT2(x, y)          make_int2((x), (y))

#define ATOMIC_ADD_INT(p, v)     atomicAdd((p), (v))
#define ATOMIC_MIN_INT(p, v)     atomicMin((p), (v))
#define ATOMIC_MAX_INT(p, v)     atomicMax((p), (v))

#define FAST_SIN(x)  __sinf(x)
#define FAST_COS(x)  __cosf(x)
#define FAST_EXP(x)  __expf(x)
#define FAST_SQRT(x) sqrtf(x)
#define RSQRT(x)     rsqrtf(x)
#define FMIN(a, b)   fminf((a), (b))
#define FMAX(a, b)   fmaxf((a), (b))
#define CLAMPF(x, lo, hi) fminf(fmaxf((x), (lo)), (hi))

#define IMAGE2D_IN              cudaTextureObject_t
#define IMAGE2D_OUT             cudaSurfaceObject_t
#define IMAGE3D_IN              cudaTextureObject_t
#define READ_IMAGE2D_F(img, x, y)       tex2D<float4>((img), (x) + 0.5f, (y) + 0.5f)
#define WRITE_IMAGE2D_F(img, x, y, v)   surf2Dwrite((v), (img), (x) * (int)sizeof(float4), (y))
DEVICE_FN unsigned char qbUnorm8(float v) { return (unsigned char)(__saturatef(v) * 255.0f + 0.5f); }
DEVICE_FN uchar4 qbUnorm8x4(float4 v) { return make_uchar4(qbUnorm8(v.x), qbUnorm8(v.y), qbUnorm8(v.z), qbUnorm8(v.w)); }
#define WRITE_IMAGE2D_UNORM8(img, x, y, v) surf2Dwrite(qbUnorm8x4(v), (img), (x) * 4, (y))
#define READ_IMAGE3D_F(img, x, y, z)    tex3D<float4>((img), (x) + 0.5f, (y) + 0.5f, (z) + 0.5f)

#define LOCAL_PTR

#define IMAGE3D_OUT             cudaSurfaceObject_t
#define READ_IMAGE3D_R(img, x, y, z)     tex3D<float>((img), (x) + 0.5f, (y) + 0.5f, (z) + 0.5f)
#define WRITE_IMAGE3D_R(img, x, y, z, v) surf3Dwrite((float)(v), (img), (x) * (int)sizeof(float), (y), (z))

#define RINTF(x) rintf(x)

#define UINT64                  unsigned long long

#else
#error "kernel_dialect.h: compile as OpenCL C or CUDA C"
#endif

#endif
