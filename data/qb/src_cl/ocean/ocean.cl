/* Ocean surface kernels: the wave spectrum at a time, then (after the inverse FFTs) the
 * displacement map and the normal map. Built after kernel_dialect.h and ocean_common.h.
 *
 * Spectrum grid: (N + 1) x (N + 1) points, zero frequency at (N / 2, N / 2); the extra row
 * and column hold +N/2, the mirror of the first. Fields: N x N complex values, row-major. */

/* h(k, t) = h0(k) e^(i w t) + conj(h0(-k)) e^(-i w t); the horizontal displacements are
 * -i k / |k| h(k, t). Global (N, N). */
KERNEL void generateSpectrum(GLOBAL const float2* h0, GLOBAL const float* omega, GLOBAL float2* F0,
                             GLOBAL float2* F1, GLOBAL float2* F2, int stride, float time)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int n = GLOBAL_SIZE(0);
    const int k = x + y * stride;
    const int mirrored = (n - x) + (n - y) * stride;

    const float2 phase = cexpi(omega[k] * time);
    const float2 h = cadd(cmul(h0[k], phase), cmul(cconj(h0[mirrored]), cconj(phase)));

    const float kx = (float)(x - n / 2);
    const float ky = (float)(y - n / 2);
    const float length = sqrt(kx * kx + ky * ky);
    const float ux = length > 0.0f ? kx / length : 0.0f;
    const float uy = length > 0.0f ? ky / length : 0.0f;

    const int i = x + y * n;
    F0[i] = h;
    F1[i] = MAKE_FLOAT2(h.y * ux, -h.x * ux);
    F2[i] = MAKE_FLOAT2(h.y * uy, -h.x * uy);
}

/* Displacement texel: (choppiness x dx, height, choppiness x dz, 1) from the real parts of
 * the transformed fields. Global (N, N). */
KERNEL void updateHeightMap(GLOBAL const float2* F0, GLOBAL const float2* F1, GLOBAL const float2* F2,
                            IMAGE2D_OUT displacement)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int i = x + y * GLOBAL_SIZE(0);
    WRITE_IMAGE2D_F(displacement, x, y,
                    MAKE_FLOAT4(OCEAN_CHOPPINESS * F1[i].x, F0[i].x, OCEAN_CHOPPINESS * F2[i].x, 1.0f));
}

/* Normal texel: (unit normal of the displaced surface, Jacobian of the horizontal
 * displacement; below 0 where the surface folds). Central differences on the periodic
 * patch. Global (N, N). */
KERNEL void updateNormalMap(IMAGE2D_IN displacement, IMAGE2D_OUT normal)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    const int mask = GLOBAL_SIZE(0) - 1;
    const float4 left = READ_IMAGE2D_F(displacement, (x - 1) & mask, y);
    const float4 right = READ_IMAGE2D_F(displacement, (x + 1) & mask, y);
    const float4 down = READ_IMAGE2D_F(displacement, x, (y - 1) & mask);
    const float4 up = READ_IMAGE2D_F(displacement, x, (y + 1) & mask);

    const float span = 2.0f * OCEAN_TEXEL_SIZE;
    /* tangents along x and z */
    const float tx0 = span + right.x - left.x, tx1 = right.y - left.y, tx2 = right.z - left.z;
    const float tz0 = up.x - down.x, tz1 = up.y - down.y, tz2 = span + up.z - down.z;
    /* tz x tx points up */
    float nx = tz1 * tx2 - tz2 * tx1;
    float ny = tz2 * tx0 - tz0 * tx2;
    float nz = tz0 * tx1 - tz1 * tx0;
    const float inverseLength = RSQRT(nx * nx + ny * ny + nz * nz);
    nx *= inverseLength;
    ny *= inverseLength;
    nz *= inverseLength;

    const float jacobian = (tx0 / span) * (tz2 / span) - (tx2 / span) * (tz0 / span);
    WRITE_IMAGE2D_F(normal, x, y, MAKE_FLOAT4(nx, ny, nz, jacobian));
}
