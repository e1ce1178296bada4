/* Level-set segmentation of a 3-D volume on single-channel float 3-D images.
 *
 * The level set phi is negative inside the segmented region and positive outside; its zero
 * crossing is the surface. Values are kept within [-LS_BAND, LS_BAND] voxels. A front moves
 * with the speed F = (LS_EPSILON - |I - LS_TARGET|) / LS_EPSILON of the smoothed intensity I:
 * it grows where I lies within LS_EPSILON of LS_TARGET and shrinks elsewhere, with a small
 * diffusion term that keeps it smooth.
 *
 * Written in the kernel dialect (src_common/kernel_dialect.h), which the host puts ahead of
 * this text, so that the CUDA build compiles the same math. All kernels run over W x H x D
 * work items; items outside the volume do nothing. */

#define LS_BAND      4.0f
#define LS_TARGET    200.0f
#define LS_EPSILON   50.0f
#define LS_DT        0.25f
#define LS_DIFFUSION 0.1f

DEVICE_FN int lsInside(int x, int y, int z, int W, int H, int D)
{
    return x < W && y < H && z < D;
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
 * phi -= dt * (F |grad phi| upwind) - dt * diffusion * laplacian(phi), kept within the band. */
DEVICE_FN float lsUpdate(float c, float xm, float xp, float ym, float yp, float zm, float zp, float intensity)
{
    const float dmx = c - xm, dpx = xp - c;
    const float dmy = c - ym, dpy = yp - c;
    const float dmz = c - zm, dpz = zp - c;
    const float speed = CLAMPF((LS_EPSILON - fabs(intensity - LS_TARGET)) * (1.0f / LS_EPSILON), -1.0f, 1.0f);

    float grad;
    if (speed > 0.0f) {
        const float ax = FMAX(dmx, 0.0f), bx = FMIN(dpx, 0.0f);
        const float ay = FMAX(dmy, 0.0f), by = FMIN(dpy, 0.0f);
        const float az = FMAX(dmz, 0.0f), bz = FMIN(dpz, 0.0f);
        grad = sqrt(ax * ax + bx * bx + ay * ay + by * by + az * az + bz * bz);
    } else {
        const float ax = FMIN(dmx, 0.0f), bx = FMAX(dpx, 0.0f);
        const float ay = FMIN(dmy, 0.0f), by = FMAX(dpy, 0.0f);
        const float az = FMIN(dmz, 0.0f), bz = FMAX(dpz, 0.0f);
        grad = sqrt(ax * ax + bx * bx + ay * ay + by * by + az * az + bz * bz);
    }
    const float laplacian = xm + xp + ym + yp + zm + zp - 6.0f * c;
    const float phi = c - LS_DT * speed * grad + LS_DT * LS_DIFFUSION * laplacian;
    return CLAMPF(phi, -LS_BAND, LS_BAND);
}

KERNEL void update_ls(IMAGE3D_IN Lcur, IMAGE3D_OUT Lout, IMAGE3D_IN S, int W, int H, int D)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1), z = GLOBAL_ID(2);
    if (!lsInside(x, y, z, W, H, D)) return;
    const float c = READ_IMAGE3D_R(Lcur, x, y, z);
    const float xm = READ_IMAGE3D_R(Lcur, x - 1, y, z), xp = READ_IMAGE3D_R(Lcur, x + 1, y, z);
    const float ym = READ_IMAGE3D_R(Lcur, x, y - 1, z), yp = READ_IMAGE3D_R(Lcur, x, y + 1, z);
    const float zm = READ_IMAGE3D_R(Lcur, x, y, z - 1), zp = READ_IMAGE3D_R(Lcur, x, y, z + 1);
    WRITE_IMAGE3D_R(Lout, x, y, z, lsUpdate(c, xm, xp, ym, yp, zm, zp, READ_IMAGE3D_R(S, x, y, z)));
}
