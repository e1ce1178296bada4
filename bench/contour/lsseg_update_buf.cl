/* The level-set update of lsseg_img.cl (its lsUpdate, which this text follows) over plain
 * float buffers, x fastest, edges clamped: what the step costs without image access. The x
 * neighbours are loaded at i -/+ 1 under the edge test rather than at a clamped index, so the
 * loads along x stay consecutive and vectorise across work items. */
KERNEL void update_ls_buf(GLOBAL const float* RESTRICT Lcur, GLOBAL float* RESTRICT Lout,
                          GLOBAL const float* RESTRICT S, int W, int H, int D)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1), z = GLOBAL_ID(2);
    if (!lsInside(x, y, z, W, H, D)) return;
    const int i = x + W * (y + H * z);
    const int dym = y > 0 ? -W : 0, dyp = y < H - 1 ? W : 0;
    const int dzm = z > 0 ? -W * H : 0, dzp = z < D - 1 ? W * H : 0;
    const float c = Lcur[i];
    const float xm = x > 0 ? Lcur[i - 1] : c;
    const float xp = x < W - 1 ? Lcur[i + 1] : c;
    Lout[i] = lsUpdate(c, xm, xp, Lcur[i + dym], Lcur[i + dyp], Lcur[i + dzm], Lcur[i + dzp], S[i]);
}
