/* Kernels the executing test driver is checked with: a SAXPY over buffers (a pointer with an
 * offset, a float and an int value) and a 3x3 box filter from a read image into a written one,
 * clamped at the edges. Built after kernel_dialect.h. */

KERNEL void saxpy(GLOBAL const float* x, GLOBAL float* y, float a, int n)
{
    const int i = GLOBAL_ID(0);
    if (i < n) y[i] = a * x[i] + y[i];
}

KERNEL void boxFilter(IMAGE2D_IN source, IMAGE2D_OUT target, int width, int height)
{
    const int x = GLOBAL_ID(0);
    const int y = GLOBAL_ID(1);
    if (x >= width || y >= height) return;
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const float4 v = READ_IMAGE2D_F(source, x + dx, y + dy);
            r += v.x;
            g += v.y;
            b += v.z;
            a += v.w;
        }
    }
    const float k = 1.0f / 9.0f;
    WRITE_IMAGE2D_F(target, x, y, MAKE_FLOAT4(r * k, g * k, b * k, a * k));
}
