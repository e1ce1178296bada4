/* Duality-based TV-L1 optical flow: the math and the twelve kernels of both variants.
 * Built after src_common/kernel_dialect.h and a variant's storage (tvl1_img.cl: images,
 * tvl1_bfr.cl: buffers), which defines TVL1_IN and TVL1_OUT (an object read or written),
 * tvl1_load(object, x, y, w) and tvl1_store(object, x, y, w, value): four channels at a
 * pixel of an object whose level data has rows of w pixels.
 *
 * The flow, its partner and the residual are float buffers of two values per pixel,
 * indexed y * w + x with the level's width. Level data lies in the top-left w x h part of
 * the level-0 sized objects (warp, dual), so reads clamp to the level by hand.
 *
 * With USE_UNORM the objects hold 8-bit unsigned normalised values and signed values are
 * stored as byte = 128 + round(127 * v / range): zero is exact (byte 128), the range maps to
 * 1..255. Gradients use range 0.5 (central differences of [0, 1] intensities), dual values
 * range 1.
 *
 * The data term works in grey levels (0..255), the scale lambda = 0.15 is meant for: with [0, 1]
 * intensities its thresholding step lambda * theta * |grad I| would be 255 times too short and
 * the flow would stop after a few pixels whatever the motion. */

#ifndef TVL1_COMMON_H
#define TVL1_COMMON_H

#define TVL1_GRAD_RANGE 0.5f
#define TVL1_DUAL_RANGE 1.0f
#define TVL1_GREY_LEVELS 255.0f

#if defined(USE_UNORM)
DEVICE_FN float tvl1_enc(float v, float range)
{
    return (128.0f + CLAMPF(v / range, -1.0f, 1.0f) * 127.0f) * (1.0f / 255.0f);
}
DEVICE_FN float tvl1_dec(float e, float range) { return (e * 255.0f - 128.0f) * (range / 127.0f); }
#else
DEVICE_FN float tvl1_enc(float v, float range) { return v; }
DEVICE_FN float tvl1_dec(float e, float range) { return e; }
#endif

DEVICE_FN int tvl1_clampi(int v, int hi) { return min(max(v, 0), hi); }

DEVICE_FN float4 tvl1_read(TVL1_IN img, int x, int y, int w, int h)
{
    return tvl1_load(img, tvl1_clampi(x, w - 1), tvl1_clampi(y, h - 1), w);
}

/* a gradient component of an image in grey levels per pixel */
DEVICE_FN float tvl1_grad_dec(float e) { return TVL1_GREY_LEVELS * tvl1_dec(e, TVL1_GRAD_RANGE); }

DEVICE_FN float tvl1_gray(float4 c) { return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z; }

DEVICE_FN float tvl1_binom(int i) { return i == 0 ? 6.0f : (i == 1 || i == -1) ? 4.0f : 1.0f; }

/* frame (RGBA) -> smoothed intensity of pyramid level 0 */
KERNEL void gauss5x5(TVL1_IN frame, TVL1_OUT level0, int w, int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    float sum = 0.0f;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            sum += tvl1_binom(i) * tvl1_binom(j) * tvl1_gray(tvl1_read(frame, x + i, y + j, w, h));
    sum *= 1.0f / 256.0f;
    tvl1_store(level0, x, y, w, MAKE_FLOAT4(sum, sum, sum, 1.0f));
}

/* level of sw x sh -> the next level (sw / 2 x sh / 2), binomial 5x5 before decimation */
KERNEL void binom5x5DownSample(TVL1_IN src, TVL1_OUT dst, int sw, int sh)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= sw / 2 || y >= sh / 2) return;
    float sum = 0.0f;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            sum += tvl1_binom(i) * tvl1_binom(j) * tvl1_read(src, 2 * x + i, 2 * y + j, sw, sh).x;
    sum *= 1.0f / 256.0f;
    tvl1_store(dst, x, y, sw / 2, MAKE_FLOAT4(sum, sum, sum, 1.0f));
}

/* the coarsest level starts from zero flow */
KERNEL void init_u(GLOBAL float* u, int w, int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    u[2 * (y * w + x)] = 0.0f;
    u[2 * (y * w + x) + 1] = 0.0f;
}

/* gradient image (I, Ix, Iy, 1) of the current frame's level; dual variables start at zero */
KERNEL void grad_init_p(TVL1_IN level, TVL1_OUT grad, TVL1_OUT p, int w, int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    const float c = tvl1_read(level, x, y, w, h).x;
    const float ix = 0.5f * (tvl1_read(level, x + 1, y, w, h).x - tvl1_read(level, x - 1, y, w, h).x);
    const float iy = 0.5f * (tvl1_read(level, x, y + 1, w, h).x - tvl1_read(level, x, y - 1, w, h).x);
    tvl1_store(grad, x, y, w, MAKE_FLOAT4(c, tvl1_enc(ix, TVL1_GRAD_RANGE), tvl1_enc(iy, TVL1_GRAD_RANGE), 1.0f));
    const float zero = tvl1_enc(0.0f, TVL1_DUAL_RANGE);
    tvl1_store(p, x, y, w, MAKE_FLOAT4(zero, zero, zero, zero));
}

/* the current frame and its gradient at x + u (bilinear); w = 0 marks a position outside */
KERNEL void warping(TVL1_IN grad, GLOBAL const float* u, TVL1_OUT warp, int w, int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    const float px = (float)x + u[2 * (y * w + x)];
    const float py = (float)y + u[2 * (y * w + x) + 1];
    if (px < 0.0f || py < 0.0f || px > (float)(w - 1) || py > (float)(h - 1)) {
        tvl1_store(warp, x, y, w, MAKE_FLOAT4(0.0f, tvl1_enc(0.0f, TVL1_GRAD_RANGE), tvl1_enc(0.0f, TVL1_GRAD_RANGE), 0.0f));
        return;
    }
    const int x0 = (int)floor(px);
    const int y0 = (int)floor(py);
    const float fx = px - (float)x0;
    const float fy = py - (float)y0;
    const float4 a = tvl1_read(grad, x0, y0, w, h);
    const float4 b = tvl1_read(grad, x0 + 1, y0, w, h);
    const float4 c = tvl1_read(grad, x0, y0 + 1, w, h);
    const float4 d = tvl1_read(grad, x0 + 1, y0 + 1, w, h);
    const float wa = (1.0f - fx) * (1.0f - fy), wb = fx * (1.0f - fy), wc = (1.0f - fx) * fy, wd = fx * fy;
    /* the encoding is affine, so the blend of encoded values is the encoded blend */
    tvl1_store(warp, x, y, w,
               MAKE_FLOAT4(wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y,
                           wa * a.z + wb * b.z + wc * c.z + wd * d.z, 1.0f));
}

/* residual constant rho_c = I1(x + u0) - grad . u0 - I0(x) and |grad|^2, in grey levels */
KERNEL void grad_rho_c(TVL1_IN previous, TVL1_IN warp, GLOBAL const float* u, GLOBAL float* rho, int w, int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    const int i = y * w + x;
    const float4 wv = tvl1_read(warp, x, y, w, h);
    float rc = 0.0f, g2 = 0.0f;
    if (wv.w > 0.5f) {
        const float ix = tvl1_grad_dec(wv.y);
        const float iy = tvl1_grad_dec(wv.z);
        rc = TVL1_GREY_LEVELS * (wv.x - tvl1_read(previous, x, y, w, h).x) - ix * u[2 * i] - iy * u[2 * i + 1];
        g2 = ix * ix + iy * iy;
    }
    rho[2 * i] = rc;
    rho[2 * i + 1] = g2;
}

/* The primal step at one pixel: thresholding of the data term, then u = v + theta div p, in
 * place on (u1, u2). Dual values here (p1..p4: p11, p12, p21, p22), p11 and p21 to the left,
 * p12 and p22 above. Scalar arguments only, so the work-group loops vectorise. */
DEVICE_FN void tvl1_primal(float* u1, float* u2, float ix, float iy, float rc, float g2, float p1, float p2,
                           float p3, float p4, float p1l, float p3l, float p2u, float p4u, int x, int y, int w,
                           int h, float theta, float lt)
{
    /* the data step's three cases as selects, so that loops over pixels vectorise */
    const float v1 = *u1, v2 = *u2;
    const float r = rc + ix * v1 + iy * v2;
    const bool below = r < -lt * g2, above = r > lt * g2, data = g2 > 1e-10f;
    const float t1 = below ? v1 + lt * ix : above ? v1 - lt * ix : v1 - r * ix / g2;
    const float t2 = below ? v2 + lt * iy : above ? v2 - lt * iy : v2 - r * iy / g2;
    /* divergence by backward differences with the dual's boundary conditions */
    const float d1 = (x < w - 1 ? p1 : 0.0f) - (x > 0 ? p1l : 0.0f) + (y < h - 1 ? p2 : 0.0f) - (y > 0 ? p2u : 0.0f);
    const float d2 = (x < w - 1 ? p3 : 0.0f) - (x > 0 ? p3l : 0.0f) + (y < h - 1 ? p4 : 0.0f) - (y > 0 ? p4u : 0.0f);
    *u1 = (data ? t1 : v1) + theta * d1;
    *u2 = (data ? t2 : v2) + theta * d2;
}

/* The dual step at one pixel from forward differences of u (zero at the last column/row), in
 * place on p1..p4. */
DEVICE_FN void tvl1_dual(float* p1, float* p2, float* p3, float* p4, float u1, float u2, float u1r, float u2r,
                         float u1d, float u2d, int x, int y, int w, int h, float tt)
{
    const float a = x < w - 1 ? u1r - u1 : 0.0f;
    const float b = y < h - 1 ? u1d - u1 : 0.0f;
    const float c = x < w - 1 ? u2r - u2 : 0.0f;
    const float d = y < h - 1 ? u2d - u2 : 0.0f;
    const float n1 = 1.0f + tt * sqrt(a * a + b * b);
    const float n2 = 1.0f + tt * sqrt(c * c + d * d);
    *p1 = (*p1 + tt * a) / n1;
    *p2 = (*p2 + tt * b) / n1;
    *p3 = (*p3 + tt * c) / n2;
    *p4 = (*p4 + tt * d) / n2;
}

DEVICE_FN float4 tvl1_read_dual(TVL1_IN p, int x, int y, int w, int h)
{
    const float4 e = tvl1_read(p, x, y, w, h);
    return MAKE_FLOAT4(tvl1_dec(e.x, TVL1_DUAL_RANGE), tvl1_dec(e.y, TVL1_DUAL_RANGE), tvl1_dec(e.z, TVL1_DUAL_RANGE),
                       tvl1_dec(e.w, TVL1_DUAL_RANGE));
}

DEVICE_FN float4 tvl1_enc_dual(float4 p)
{
    return MAKE_FLOAT4(tvl1_enc(p.x, TVL1_DUAL_RANGE), tvl1_enc(p.y, TVL1_DUAL_RANGE), tvl1_enc(p.z, TVL1_DUAL_RANGE),
                       tvl1_enc(p.w, TVL1_DUAL_RANGE));
}

KERNEL void update_u(TVL1_IN warp, GLOBAL const float* rho, TVL1_IN p, GLOBAL float* u, float theta, float lt,
                     float tt, int w, int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    const int i = y * w + x;
    const float4 wv = tvl1_read(warp, x, y, w, h);
    const float4 pc = tvl1_read_dual(p, x, y, w, h), pl = tvl1_read_dual(p, x - 1, y, w, h),
                 pu = tvl1_read_dual(p, x, y - 1, w, h);
    float u1 = u[2 * i], u2 = u[2 * i + 1];
    tvl1_primal(&u1, &u2, tvl1_grad_dec(wv.y), tvl1_grad_dec(wv.z), rho[2 * i], rho[2 * i + 1], pc.x, pc.y, pc.z, pc.w,
                pl.x, pl.z, pu.y, pu.w, x, y, w, h, theta, lt);
    u[2 * i] = u1;
    u[2 * i + 1] = u2;
}

KERNEL void update_p(GLOBAL const float* u, TVL1_IN p, TVL1_OUT pOut, float theta, float lt, float tt, int w,
                     int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    const int i = y * w + x;
    const int r = y * w + min(x + 1, w - 1);
    const int d = min(y + 1, h - 1) * w + x;
    const float4 pc = tvl1_read_dual(p, x, y, w, h);
    float p1 = pc.x, p2 = pc.y, p3 = pc.z, p4 = pc.w;
    tvl1_dual(&p1, &p2, &p3, &p4, u[2 * i], u[2 * i + 1], u[2 * r], u[2 * r + 1], u[2 * d], u[2 * d + 1], x, y, w, h, tt);
    tvl1_store(pOut, x, y, w, tvl1_enc_dual(MAKE_FLOAT4(p1, p2, p3, p4)));
}

/* The fused updates' inputs at a pixel; zero where it lies outside the level. */
struct Tvl1Inputs {
    float ix, iy, rc, g2, u1, u2;
    float4 p;
};

DEVICE_FN struct Tvl1Inputs tvl1_fused_inputs(TVL1_IN warp, GLOBAL const float* rho, TVL1_IN p, GLOBAL const float* u,
                                              bool inside, int x, int y, int w, int h)
{
    struct Tvl1Inputs in;
    in.ix = in.iy = in.rc = in.g2 = in.u1 = in.u2 = 0.0f;
    in.p = MAKE_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
    if (inside) {
        const int i = y * w + x;
        const float4 wv = tvl1_read(warp, x, y, w, h);
        in.ix = tvl1_grad_dec(wv.y);
        in.iy = tvl1_grad_dec(wv.z);
        in.rc = rho[2 * i];
        in.g2 = rho[2 * i + 1];
        in.u1 = u[2 * i];
        in.u2 = u[2 * i + 1];
        in.p = tvl1_read_dual(p, x, y, w, h);
    }
    return in;
}

/* Four primal-dual iterations in local memory: a 16 x 16 group loads a tile with a
 * four-pixel border and writes its inner 8 x 8 results (global size 2w x 2h, rounded up).
 * Each work-item keeps its own flow and dual values in registers; local memory carries only
 * what the neighbours read (the dual to the right and below, the flow to the left and above),
 * one float array per component. Iteration k computes only what the inner tile still depends
 * on: the flow on local rows and columns k + 1 .. 15 - k, the dual on k + 1 .. 14 - k. */
#define TVL1_FUSED_SIDE 16
#define TVL1_FUSED_TILE 8
#define TVL1_FUSED_BORDER 4
#define TVL1_FUSED_ITERATIONS 4

KERNEL void update_u_p(TVL1_IN warp, GLOBAL const float* rho, TVL1_IN p, GLOBAL const float* u,
                       TVL1_OUT pOut, GLOBAL float* uOut, float theta, float lt, float tt, int w, int h)
{
    LOCAL_ARRAY(float, su1, TVL1_FUSED_SIDE * TVL1_FUSED_SIDE);
    LOCAL_ARRAY(float, su2, TVL1_FUSED_SIDE * TVL1_FUSED_SIDE);
    LOCAL_ARRAY(float, sp1, TVL1_FUSED_SIDE * TVL1_FUSED_SIDE);
    LOCAL_ARRAY(float, sp2, TVL1_FUSED_SIDE * TVL1_FUSED_SIDE);
    LOCAL_ARRAY(float, sp3, TVL1_FUSED_SIDE * TVL1_FUSED_SIDE);
    LOCAL_ARRAY(float, sp4, TVL1_FUSED_SIDE * TVL1_FUSED_SIDE);
    const int lx = LOCAL_ID(0);
    const int ly = LOCAL_ID(1);
    const int x = GROUP_ID(0) * TVL1_FUSED_TILE - TVL1_FUSED_BORDER + lx;
    const int y = GROUP_ID(1) * TVL1_FUSED_TILE - TVL1_FUSED_BORDER + ly;
    const bool inside = x >= 0 && y >= 0 && x < w && y < h;
    const int s = ly * TVL1_FUSED_SIDE + lx;
    const int sl = ly * TVL1_FUSED_SIDE + max(lx - 1, 0);
    const int su = max(ly - 1, 0) * TVL1_FUSED_SIDE + lx;
    const int sr = ly * TVL1_FUSED_SIDE + min(lx + 1, TVL1_FUSED_SIDE - 1);
    const int sd = min(ly + 1, TVL1_FUSED_SIDE - 1) * TVL1_FUSED_SIDE + lx;
    /* distances to the group's first and last row and column: iteration k updates the flow
     * where lo > k and hi >= k, the dual where lo > k and hi > k */
    const int lo = min(lx, ly);
    const int hi = TVL1_FUSED_SIDE - 1 - max(lx, ly);

    const struct Tvl1Inputs in = tvl1_fused_inputs(warp, rho, p, u, inside, x, y, w, h);
    const float ix = in.ix, iy = in.iy, rc = in.rc, g2 = in.g2;
    float u1 = in.u1, u2 = in.u2, p1 = in.p.x, p2 = in.p.y, p3 = in.p.z, p4 = in.p.w;
    sp1[s] = p1;
    sp2[s] = p2;
    sp3[s] = p3;
    sp4[s] = p4;
    LOCAL_BARRIER();

    for (int k = 0; k < TVL1_FUSED_ITERATIONS; ++k) {
        if (inside && lo > k && hi >= k)
            tvl1_primal(&u1, &u2, ix, iy, rc, g2, p1, p2, p3, p4, sp1[sl], sp3[sl], sp2[su], sp4[su], x, y, w, h, theta,
                        lt);
        su1[s] = u1;
        su2[s] = u2;
        LOCAL_BARRIER();
        if (inside && lo > k && hi > k)
            tvl1_dual(&p1, &p2, &p3, &p4, u1, u2, su1[sr], su2[sr], su1[sd], su2[sd], x, y, w, h, tt);
        sp1[s] = p1;
        sp2[s] = p2;
        sp3[s] = p3;
        sp4[s] = p4;
        LOCAL_BARRIER();
    }

    if (inside && lx >= TVL1_FUSED_BORDER && ly >= TVL1_FUSED_BORDER && lx < TVL1_FUSED_BORDER + TVL1_FUSED_TILE &&
        ly < TVL1_FUSED_BORDER + TVL1_FUSED_TILE) {
        const int i = y * w + x;
        uOut[2 * i] = u1;
        uOut[2 * i + 1] = u2;
        tvl1_store(pOut, x, y, w, tvl1_enc_dual(MAKE_FLOAT4(p1, p2, p3, p4)));
    }
}

/* The fused update of update_u_p with a work-item per row of the group's tile instead of one
 * per pixel: a group of TVL1_ROWS_SIDE_Y work-items (local size (TVL1_ROWS_SIDE_Y, 1), global
 * (groups in x * TVL1_ROWS_SIDE_Y, groups in y)) holds a TVL1_ROWS_SIDE_X x TVL1_ROWS_SIDE_Y
 * tile with the same four-pixel border and writes its inner part. Each work-item runs its row's
 * pixels in a loop, which a CPU compiler vectorises along the row; every value lies in local
 * memory, one float array per quantity, row ly at (ly + 1) * TVL1_ROWS_SIDE_X, with a spare row
 * above and below, so that every neighbour read stays inside the arrays. The same arithmetic
 * per pixel as update_u_p (vector code may round its divisions otherwise). */
#ifndef TVL1_ROWS_SIDE_X
#define TVL1_ROWS_SIDE_X 32
#endif
#ifndef TVL1_ROWS_SIDE_Y
#define TVL1_ROWS_SIDE_Y 16
#endif
#define TVL1_ROWS_TILE_X (TVL1_ROWS_SIDE_X - 2 * TVL1_FUSED_BORDER)
#define TVL1_ROWS_TILE_Y (TVL1_ROWS_SIDE_Y - 2 * TVL1_FUSED_BORDER)
#define TVL1_ROWS_LOCAL (TVL1_ROWS_SIDE_X * (TVL1_ROWS_SIDE_Y + 2))

KERNEL void update_u_p_rows(TVL1_IN warp, GLOBAL const float* rho, TVL1_IN p, GLOBAL const float* u,
                            TVL1_OUT pOut, GLOBAL float* uOut, float theta, float lt, float tt, int w, int h)
{
    LOCAL_ARRAY(float, su1, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, su2, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, sp1, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, sp2, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, sp3, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, sp4, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, six, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, siy, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, src, TVL1_ROWS_LOCAL);
    LOCAL_ARRAY(float, sg2, TVL1_ROWS_LOCAL);
    const int ly = LOCAL_ID(0);
    const int x0 = GROUP_ID(0) * TVL1_ROWS_TILE_X - TVL1_FUSED_BORDER;
    const int y = GROUP_ID(1) * TVL1_ROWS_TILE_Y - TVL1_FUSED_BORDER + ly;
    const bool rowInside = y >= 0 && y < h;
    const int row = (ly + 1) * TVL1_ROWS_SIDE_X;
    /* distances to the group's first and last row; with those to its columns they say which
     * steps of iteration k apply, as in update_u_p */
    const int loY = ly;
    const int hiY = TVL1_ROWS_SIDE_Y - 1 - ly;

    for (int lx = 0; lx < TVL1_ROWS_SIDE_X; ++lx) {
        const int x = x0 + lx;
        const struct Tvl1Inputs in = tvl1_fused_inputs(warp, rho, p, u, rowInside && x >= 0 && x < w, x, y, w, h);
        const int s = row + lx;
        six[s] = in.ix;
        siy[s] = in.iy;
        src[s] = in.rc;
        sg2[s] = in.g2;
        su1[s] = in.u1;
        su2[s] = in.u2;
        sp1[s] = in.p.x;
        sp2[s] = in.p.y;
        sp3[s] = in.p.z;
        sp4[s] = in.p.w;
    }
    LOCAL_BARRIER();

    /* every pixel computes each step and keeps the result where update_u_p's iteration k does */
    for (int k = 0; k < TVL1_FUSED_ITERATIONS; ++k) {
        for (int lx = 0; lx < TVL1_ROWS_SIDE_X; ++lx) {
            const int x = x0 + lx;
            const int s = row + lx;
            const bool step = rowInside && x >= 0 && x < w && min(lx, loY) > k &&
                              min(TVL1_ROWS_SIDE_X - 1 - lx, hiY) >= k;
            float v1 = su1[s], v2 = su2[s];
            tvl1_primal(&v1, &v2, six[s], siy[s], src[s], sg2[s], sp1[s], sp2[s], sp3[s], sp4[s], sp1[s - 1],
                        sp3[s - 1], sp2[s - TVL1_ROWS_SIDE_X], sp4[s - TVL1_ROWS_SIDE_X], x, y, w, h, theta, lt);
            su1[s] = step ? v1 : su1[s];
            su2[s] = step ? v2 : su2[s];
        }
        LOCAL_BARRIER();
        for (int lx = 0; lx < TVL1_ROWS_SIDE_X; ++lx) {
            const int x = x0 + lx;
            const int s = row + lx;
            const bool step = rowInside && x >= 0 && x < w && min(lx, loY) > k &&
                              min(TVL1_ROWS_SIDE_X - 1 - lx, hiY) > k;
            float q1 = sp1[s], q2 = sp2[s], q3 = sp3[s], q4 = sp4[s];
            tvl1_dual(&q1, &q2, &q3, &q4, su1[s], su2[s], su1[s + 1], su2[s + 1], su1[s + TVL1_ROWS_SIDE_X],
                      su2[s + TVL1_ROWS_SIDE_X], x, y, w, h, tt);
            sp1[s] = step ? q1 : sp1[s];
            sp2[s] = step ? q2 : sp2[s];
            sp3[s] = step ? q3 : sp3[s];
            sp4[s] = step ? q4 : sp4[s];
        }
        LOCAL_BARRIER();
    }

    if (!rowInside || loY < TVL1_FUSED_BORDER || hiY < TVL1_FUSED_BORDER) return;
    for (int lx = TVL1_FUSED_BORDER; lx < TVL1_FUSED_BORDER + TVL1_ROWS_TILE_X; ++lx) {
        const int x = x0 + lx;
        if (x < 0 || x >= w) continue;
        const int i = y * w + x;
        const int s = row + lx;
        uOut[2 * i] = su1[s];
        uOut[2 * i + 1] = su2[s];
        tvl1_store(pOut, x, y, w, tvl1_enc_dual(MAKE_FLOAT4(sp1[s], sp2[s], sp3[s], sp4[s])));
    }
}

/* a <= b afterwards */
#define TVL1_ORDER(a, b)             \
    {                                \
        const float lo_ = FMIN(a, b); \
        b = FMAX(a, b);              \
        a = lo_;                     \
    }

/* The median of nine values by a fixed exchange network (19 min/max pairs, no branches). */
DEVICE_FN float tvl1_median9(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7, float v8)
{
    TVL1_ORDER(v1, v2) TVL1_ORDER(v4, v5) TVL1_ORDER(v7, v8)
    TVL1_ORDER(v0, v1) TVL1_ORDER(v3, v4) TVL1_ORDER(v6, v7)
    TVL1_ORDER(v1, v2) TVL1_ORDER(v4, v5) TVL1_ORDER(v7, v8)
    TVL1_ORDER(v0, v3) TVL1_ORDER(v5, v8) TVL1_ORDER(v4, v7)
    TVL1_ORDER(v3, v6) TVL1_ORDER(v1, v4) TVL1_ORDER(v2, v5)
    TVL1_ORDER(v4, v7) TVL1_ORDER(v4, v2) TVL1_ORDER(v6, v4)
    TVL1_ORDER(v4, v2)
    return v4;
}

/* one flow component's median over the 3 x 3 neighbourhood (clamped to the level) */
DEVICE_FN float tvl1_median_at(GLOBAL const float* u, int c, int x, int y, int w, int h)
{
    const int xl = max(x - 1, 0), xr = min(x + 1, w - 1);
    const int ya = max(y - 1, 0) * w, yc = y * w, yb = min(y + 1, h - 1) * w;
    return tvl1_median9(u[2 * (ya + xl) + c], u[2 * (ya + x) + c], u[2 * (ya + xr) + c], u[2 * (yc + xl) + c],
                        u[2 * (yc + x) + c], u[2 * (yc + xr) + c], u[2 * (yb + xl) + c], u[2 * (yb + x) + c],
                        u[2 * (yb + xr) + c]);
}

KERNEL void median3x3(GLOBAL const float* u, GLOBAL float* uOut, int w, int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    uOut[2 * (y * w + x)] = tvl1_median_at(u, 0, x, y, w, h);
    uOut[2 * (y * w + x) + 1] = tvl1_median_at(u, 1, x, y, w, h);
}

/* Flow of sw x sh to the finer dw x dh: bilinear at the matching position, scaled by the
 * size ratio. */
KERNEL void binom5x5UpSample(GLOBAL const float* src, GLOBAL float* dst, int sw, int sh, int dw, int dh)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= dw || y >= dh) return;
    const float rx = (float)sw / (float)dw;
    const float ry = (float)sh / (float)dh;
    const float px = FMIN(FMAX(((float)x + 0.5f) * rx - 0.5f, 0.0f), (float)(sw - 1));
    const float py = FMIN(FMAX(((float)y + 0.5f) * ry - 0.5f, 0.0f), (float)(sh - 1));
    const int x0 = (int)floor(px);
    const int y0 = (int)floor(py);
    const int x1 = min(x0 + 1, sw - 1);
    const int y1 = min(y0 + 1, sh - 1);
    const float fx = px - (float)x0;
    const float fy = py - (float)y0;
    for (int c = 0; c < 2; ++c) {
        const float v = (1.0f - fy) * ((1.0f - fx) * src[2 * (y0 * sw + x0) + c] + fx * src[2 * (y0 * sw + x1) + c]) +
                        fy * ((1.0f - fx) * src[2 * (y1 * sw + x0) + c] + fx * src[2 * (y1 * sw + x1) + c]);
        dst[2 * (y * dw + x) + c] = v / (c == 0 ? rx : ry);
    }
}

/* Colour wheel: hue from the direction, saturation from the length times scale / 255. The
 * output is the right display tile, the renderer's 8-bit RGBA texture. */
KERNEL void color_code(GLOBAL const float* u, IMAGE2D_OUT out, float scale, int w, int h)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= w || y >= h) return;
    const float fx = u[2 * (y * w + x)];
    const float fy = u[2 * (y * w + x) + 1];
    const float s = FMIN(sqrt(fx * fx + fy * fy) * scale / 255.0f, 1.0f);
    const float hue = (atan2(-fy, -fx) / 3.14159265f + 1.0f) * 3.0f; /* 0..6 */
    const int sector = min((int)floor(hue), 5);
    const float f = hue - (float)sector;
    float r, g, b;
    if (sector == 0) { r = 1.0f; g = f; b = 0.0f; }
    else if (sector == 1) { r = 1.0f - f; g = 1.0f; b = 0.0f; }
    else if (sector == 2) { r = 0.0f; g = 1.0f; b = f; }
    else if (sector == 3) { r = 0.0f; g = 1.0f - f; b = 1.0f; }
    else if (sector == 4) { r = f; g = 0.0f; b = 1.0f; }
    else { r = 1.0f; g = 0.0f; b = 1.0f - f; }
    WRITE_IMAGE2D_UNORM8(out, x, y,
                         MAKE_FLOAT4(1.0f - s * (1.0f - r), 1.0f - s * (1.0f - g), 1.0f - s * (1.0f - b), 1.0f));
}

#endif
