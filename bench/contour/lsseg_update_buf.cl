/* The level-set update of lsseg_img.cl (its lsUpdate, which this text follows) over plain
 * float buffers, x fastest, edges clamped: what the step costs without image access. */
KERNEL void update_ls_buf(GLOBAL const float* RESTRICT Lcur, GLOBAL float* RESTRICT Lout,
                          GLOBAL const float* RESTRICT S, int W, int H, int D)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1), z = GLOBAL_ID(2);
    if (!lsInside(x, y, z, W, H, D)) return;
    const int i = x + W * (y + H * z);
    const int dxm = x > 0 ? -1 : 0, dxp = x < W - 1 ? 1 : 0;
    const int dym = y > 0 ? -W : 0, dyp = y < H - 1 ? W : 0;
    const int dzm = z > 0 ? -W * H : 0, dzp = z < D - 1 ? W * H : 0;
    Lout[i] = lsUpdate(Lcur[i], Lcur[i + dxm], Lcur[i + dxp], Lcur[i + dym], Lcur[i + dyp], Lcur[i + dzm],
                       Lcur[i + dzp], S[i]);
}
