/* The buffer variant's kernel names (mode 1). No frame sequence runs them: the calculators
 * always select the image variant, so these kernels only keep the program complete. */

KERNEL void gauss5x5(GLOBAL const float* frame, GLOBAL float* level0, int w, int h) {}
KERNEL void init_u(GLOBAL float* u, int w, int h) {}
KERNEL void grad_init_p(GLOBAL const float* level, GLOBAL float* grad, GLOBAL float* p, int w, int h) {}
KERNEL void warping(GLOBAL const float* grad, GLOBAL const float* u, GLOBAL float* warp, int w, int h) {}
KERNEL void grad_rho_c(GLOBAL const float* previous, GLOBAL const float* warp, GLOBAL const float* u,
                       GLOBAL float* rho, int w, int h) {}
KERNEL void update_u(GLOBAL const float* warp, GLOBAL const float* rho, GLOBAL const float* p, GLOBAL float* u,
                     float theta, float lt, float tt, int w, int h) {}
KERNEL void update_p(GLOBAL const float* u, GLOBAL const float* p, GLOBAL float* pOut, float theta, float lt,
                     float tt, int w, int h) {}
KERNEL void update_u_p(GLOBAL const float* warp, GLOBAL const float* rho, GLOBAL const float* p,
                       GLOBAL const float* u, GLOBAL float* pOut, GLOBAL float* uOut, float theta, float lt,
                       float tt, int w, int h) {}
KERNEL void median3x3(GLOBAL const float* u, GLOBAL float* uOut, int w, int h) {}
KERNEL void color_code(GLOBAL const float* u, GLOBAL float* out, float scale, int w, int h) {}
KERNEL void binom5x5DownSample(GLOBAL const float* src, GLOBAL float* dst, int sw, int sh) {}
KERNEL void binom5x5UpSample(GLOBAL const float* src, GLOBAL float* dst, int sw, int sh, int dw, int dh) {}
