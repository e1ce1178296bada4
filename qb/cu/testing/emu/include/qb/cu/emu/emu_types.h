// CUDA's vector types and dim3 as the device compiler lays them out: sizes, alignments and
// members, with the make_ functions (no operators, as in CUDA).
#pragma once

#define QB_EMU_VECTOR2(T, name, align)                         \
    struct __attribute__((aligned(align))) name { T x, y; };   \
    inline name make_##name(T x, T y) { return name{x, y}; }
#define QB_EMU_VECTOR3(T, name)                                \
    struct name { T x, y, z; };                                \
    inline name make_##name(T x, T y, T z) { return name{x, y, z}; }
#define QB_EMU_VECTOR4(T, name, align)                            \
    struct __attribute__((aligned(align))) name { T x, y, z, w; }; \
    inline name make_##name(T x, T y, T z, T w) { return name{x, y, z, w}; }
QB_EMU_VECTOR2(float, float2, 8)
QB_EMU_VECTOR4(float, float4, 16)
QB_EMU_VECTOR2(int, int2, 8)
QB_EMU_VECTOR4(int, int4, 16)
QB_EMU_VECTOR3(unsigned int, uint3)
QB_EMU_VECTOR4(unsigned char, uchar4, 4)
#undef QB_EMU_VECTOR2
#undef QB_EMU_VECTOR3
#undef QB_EMU_VECTOR4

struct dim3 {
    unsigned int x = 1, y = 1, z = 1;
    dim3() = default;
    dim3(unsigned int vx, unsigned int vy = 1, unsigned int vz = 1) : x(vx), y(vy), z(vz) {}
    dim3(uint3 v) : x(v.x), y(v.y), z(v.z) {}
};

