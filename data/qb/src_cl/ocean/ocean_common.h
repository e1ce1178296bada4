/* Shared by the ocean kernels (built after kernel_dialect.h): the grid size, the patch's
 * texel size, the horizontal displacement factor and complex arithmetic on float2. */
#ifndef CALCUVIA_OCEAN_COMMON_H
#define CALCUVIA_OCEAN_COMMON_H

#define OCEAN_N 512
/* patch length 2000 over OCEAN_N texels */
#define OCEAN_TEXEL_SIZE (2000.0f / 512.0f)
#define OCEAN_CHOPPINESS 0.75f
#define OCEAN_TWO_PI 6.28318530717958647692f

DEVICE_FN float2 cadd(float2 a, float2 b) { return MAKE_FLOAT2(a.x + b.x, a.y + b.y); }
DEVICE_FN float2 csub(float2 a, float2 b) { return MAKE_FLOAT2(a.x - b.x, a.y - b.y); }
DEVICE_FN float2 cmul(float2 a, float2 b) { return MAKE_FLOAT2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x); }
DEVICE_FN float2 cscale(float2 a, float s) { return MAKE_FLOAT2(a.x * s, a.y * s); }
DEVICE_FN float2 cconj(float2 a) { return MAKE_FLOAT2(a.x, -a.y); }
/* e^(i angle) */
DEVICE_FN float2 cexpi(float angle) { return MAKE_FLOAT2(cos(angle), sin(angle)); }
/* (-1)^(x + y): moves a spectrum whose zero frequency sits at the grid centre to index 0 */
DEVICE_FN float checkerSign(int x, int y) { return ((x + y) & 1) ? -1.0f : 1.0f; }

#endif
