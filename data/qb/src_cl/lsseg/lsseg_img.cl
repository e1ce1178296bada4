/* Level-set segmentation of a 3-D volume on single-channel float 3-D images.
 *
 * The level set phi is negative inside the segmented region and positive outside; its zero
 * crossing is the surface. Values are kept within [-LS_BAND, LS_BAND] voxels. A front moves
 * with the speed F = (LS_EPSILON - |I - LS_TARGET|) / LS_EPSILON of the smoothed intensity I:
 * it grows where I lies within LS_EPSILON of LS_TARGET and shrinks elsewhere, with a small
 * diffusion term that keeps it smooth.
 *
 * Written in the kernel dialect (src_common/kernel_dialect.h), which the host puts ahead of
 * this text, so that the CUDA build compiles the same math. The kernels run over W x H x D
 * work items (update_ls over fewer in z, see there); items outside the volume do nothing. */

#define LS_BAND      4.0f
#define LS_TARGET    200.0f
#define LS_EPSILON   50.0f
#define LS_DT        0.25f
#define LS_DIFFUSION 0.1f

DEVICE_FN int lsInside(int x, int y, int z, int W, int H, int D)
{
    return x < W && y < H && z < D;
}

DEVICE_FN int lsClampi(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* 3 x 3 x 3 binomial smoothing (weights 1 2 1 per axis, sum 64); edges clamp. */
KERNEL void gauss3x3x3(IMAGE3D_IN V, IMAGE3D_OUT S, int W, int H, int D)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1), z = GLOBAL_ID(2);
    if (!lsInside(x, y, z, W, H, D)) return;
    float sum = 0.0f;
    for (int k = -1; k <= 1; ++k)
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const float w = (float)((2 - i * i) * (2 - j * j) * (2 - k * k));
                sum += w * READ_IMAGE3D_R(V, x + i, y + j, z + k);
            }
    WRITE_IMAGE3D_R(S, x, y, z, sum * (1.0f / 64.0f));
}

/* Everything outside: no seed yet. */
KERNEL void init_ls(IMAGE3D_OUT L, int W, int H, int D)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1), z = GLOBAL_ID(2);
    if (!lsInside(x, y, z, W, H, D)) return;
    WRITE_IMAGE3D_R(L, x, y, z, LS_BAND);
}

/* Adds the box of voxels [bx, bx + ba) x [by, by + bb) x [bz, bz + bc): the union of the
 * current region and the box, through the box's signed distance. */
KERNEL void create_ls(IMAGE3D_IN Lcur, IMAGE3D_OUT Lout, int bx, int by, int bz, int ba, int bb, int bc,
                      int W, int H, int D)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1), z = GLOBAL_ID(2);
    if (!lsInside(x, y, z, W, H, D)) return;
    const float qx = fabs((float)x - ((float)bx + 0.5f * (float)(ba - 1))) - 0.5f * (float)ba;
    const float qy = fabs((float)y - ((float)by + 0.5f * (float)(bb - 1))) - 0.5f * (float)bb;
    const float qz = fabs((float)z - ((float)bz + 0.5f * (float)(bc - 1))) - 0.5f * (float)bc;
    const float ox = FMAX(qx, 0.0f), oy = FMAX(qy, 0.0f), oz = FMAX(qz, 0.0f);
    const float d = sqrt(ox * ox + oy * oy + oz * oz) + FMIN(FMAX(qx, FMAX(qy, qz)), 0.0f);
    const float phi = FMIN(READ_IMAGE3D_R(Lcur, x, y, z), CLAMPF(d, -LS_BAND, LS_BAND));
    WRITE_IMAGE3D_R(Lout, x, y, z, phi);
}

/* One explicit step at a voxel of value c with its six axis neighbours and smoothed intensity:
 * phi -= dt * (F |grad phi| upwind) - dt * diffusion * laplacian(phi), kept within the band.
 * The upwind differences are taken with the front's direction as a sign (max(sign d, 0) squared
 * is max(d, 0) or min(d, 0) squared), so the step has no branch. */
DEVICE_FN float lsUpdate(float c, float xm, float xp, float ym, float yp, float zm, float zp, float intensity)
{
    const float speed = CLAMPF((LS_EPSILON - fabs(intensity - LS_TARGET)) * (1.0f / LS_EPSILON), -1.0f, 1.0f);
    const float sign = speed > 0.0f ? 1.0f : -1.0f;
    const float ax = FMAX(sign * (c - xm), 0.0f), bx = FMAX(sign * (c - xp), 0.0f);
    const float ay = FMAX(sign * (c - ym), 0.0f), by = FMAX(sign * (c - yp), 0.0f);
    const float az = FMAX(sign * (c - zm), 0.0f), bz = FMAX(sign * (c - zp), 0.0f);
    const float grad = sqrt(ax * ax + bx * bx + ay * ay + by * by + az * az + bz * bz);
    const float laplacian = xm + xp + ym + yp + zm + zp - 6.0f * c;
    const float phi = c - LS_DT * speed * grad + LS_DT * LS_DIFFUSION * laplacian;
    return CLAMPF(phi, -LS_BAND, LS_BAND);
}

/* update_ls marches through z: each item takes ceil(D / global z) voxels of its column, lz layers
 * apart, and its group keeps a window of lz + 2 level-set layers (each with a one-voxel ring) in
 * work-group memory, so a step reads only the lz layers new to the window. A group too large for
 * the arrays reads the images directly. Tile addresses are derived after the barrier from values
 * read back from work-group memory (LS_*): derived before it, PoCL keeps them per item and
 * gathers every neighbour. */
#define LS_TILE  4608 /* (local x + 2) * (local y + 2) * (local z + 2) level-set values */
#define LS_ITEMS 1536 /* work items */
#define LS_ROW    0 /* the tile's row length, lx + 2 */
#define LS_LX     1
#define LS_SLICE  2 /* lx * ly */
#define LS_CENTRE 3 /* the tile index of item (0, 0) within its layer */
#define LS_BELOW  4 /* the step's first window index: the layer below the group; + 1 at it, + 2 above */
#define LS_AT     5
#define LS_ABOVE  6
#define LS_STEP   7

/* Image reads at coordinates within the image. */
#if defined(__OPENCL_VERSION__)
#define LS_READ(img, px, py, pz) read_imagef((img), (int4)((px), (py), (pz), 0)).x
#else
#define LS_READ(img, px, py, pz) READ_IMAGE3D_R(img, px, py, pz)
#endif

KERNEL void update_ls(IMAGE3D_IN Lcur, IMAGE3D_OUT Lout, IMAGE3D_IN S, int W, int H, int D)
{
    LOCAL_ARRAY(float, tile, LS_TILE);
    LOCAL_ARRAY(float, intensity, LS_ITEMS);
    LOCAL_ARRAY(int, step, LS_STEP);
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1);
    const int lx = LOCAL_SIZE(0), ly = LOCAL_SIZE(1), lz = LOCAL_SIZE(2);
    const int ix = LOCAL_ID(0), iy = LOCAL_ID(1), iz = LOCAL_ID(2);
    const int tw = lx + 2, th = ly + 2, layer = tw * th, slots = lz + 2;
    const int item = ix + lx * (iy + ly * iz);
    const int x0 = GROUP_ID(0) * lx - 1, y0 = GROUP_ID(1) * ly - 1;
    const int steps = (D + GLOBAL_SIZE(2) - 1) / GLOBAL_SIZE(2);
    const int base = GROUP_ID(2) * lz * steps; /* the group's first layer */
    const int column = x < W && y < H;
    const int staged = layer * slots <= LS_TILE && lx * ly * lz <= LS_ITEMS;

    for (int k = 0; k < steps; ++k) {
        /* window index j is layer base + first - 1 + j, in slot (first + j) % slots; the first
         * step fills the window, later ones the layers above the last step's */
        const int first = k * lz, z = base + first + iz;
        const int inside = column && z < D;
        if (staged) {
            for (int j = k == 0 ? iz : iz + 2; j < slots; j += lz) {
                LOCAL_PTR float* dst = tile + layer * ((first + j) % slots);
                const int zc = lsClampi(base + first - 1 + j, 0, D - 1);
                for (int ty = iy; ty < th; ty += ly)
                    for (int tx = ix; tx < tw; tx += lx)
                        dst[tx + tw * ty] =
                            LS_READ(Lcur, lsClampi(x0 + tx, 0, W - 1), lsClampi(y0 + ty, 0, H - 1), zc);
            }
            /* every item, so that the update needs no mask; the results outside are dropped */
            intensity[item] = LS_READ(S, lsClampi(x, 0, W - 1), lsClampi(y, 0, H - 1), lsClampi(z, 0, D - 1));
            if (item == 0) {
                step[LS_ROW] = tw;
                step[LS_LX] = lx;
                step[LS_SLICE] = lx * ly;
                step[LS_CENTRE] = tw + 1;
                step[LS_BELOW] = first;
                step[LS_AT] = first + 1;
                step[LS_ABOVE] = first + 2;
            }
        }
        LOCAL_BARRIER();
        float phi = 0.0f;
        if (staged) {
            const size_t row = (size_t)step[LS_ROW], n = (size_t)slots, sl = (size_t)layer;
            const size_t c = LOCAL_INDEX(0) + row * LOCAL_INDEX(1) + (size_t)step[LS_CENTRE];
            const size_t t = c + sl * (((size_t)step[LS_AT] + LOCAL_INDEX(2)) % n);
            const size_t i = LOCAL_INDEX(0) + (size_t)step[LS_LX] * LOCAL_INDEX(1) +
                             (size_t)step[LS_SLICE] * LOCAL_INDEX(2);
            phi = lsUpdate(tile[t], tile[t - 1], tile[t + 1], tile[t - row], tile[t + row],
                           tile[c + sl * (((size_t)step[LS_BELOW] + LOCAL_INDEX(2)) % n)],
                           tile[c + sl * (((size_t)step[LS_ABOVE] + LOCAL_INDEX(2)) % n)], intensity[i]);
        }
        LOCAL_BARRIER();
        if (inside && staged) {
            WRITE_IMAGE3D_R(Lout, x, y, z, phi);
        } else if (inside) {
            const float c = READ_IMAGE3D_R(Lcur, x, y, z);
            const float xm = READ_IMAGE3D_R(Lcur, x - 1, y, z), xp = READ_IMAGE3D_R(Lcur, x + 1, y, z);
            const float ym = READ_IMAGE3D_R(Lcur, x, y - 1, z), yp = READ_IMAGE3D_R(Lcur, x, y + 1, z);
            const float zm = READ_IMAGE3D_R(Lcur, x, y, z - 1), zp = READ_IMAGE3D_R(Lcur, x, y, z + 1);
            WRITE_IMAGE3D_R(Lout, x, y, z, lsUpdate(c, xm, xp, ym, yp, zm, zp, READ_IMAGE3D_R(S, x, y, z)));
        }
    }
}
