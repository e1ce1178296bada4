/* Kernels the executing test driver is checked with: a SAXPY over buffers (a pointer with an
 * offset, a float and an int value), a 3x3 box filter from a read image into a written one,
 * clamped at the edges, and a weighted 3-D neighbour sum from one single-channel 3-D image
 * into another (clamped, each axis weighted differently so a swapped axis shows). Built after
 * kernel_dialect.h. */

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

KERNEL void neighbours3D(IMAGE3D_IN source, IMAGE3D_OUT target, int width, int height, int depth)
{
    const int x = GLOBAL_ID(0), y = GLOBAL_ID(1), z = GLOBAL_ID(2);
    if (x >= width || y >= height || z >= depth) return;
    const float c = READ_IMAGE3D_R(source, x, y, z);
    const float sx = READ_IMAGE3D_R(source, x - 1, y, z) + 2.0f * READ_IMAGE3D_R(source, x + 1, y, z);
    const float sy = READ_IMAGE3D_R(source, x, y - 1, z) + 3.0f * READ_IMAGE3D_R(source, x, y + 1, z);
    const float sz = READ_IMAGE3D_R(source, x, y, z - 1) + 5.0f * READ_IMAGE3D_R(source, x, y, z + 1);
    WRITE_IMAGE3D_R(target, x, y, z, 0.5f * c + sx + 0.25f * sy + 0.125f * sz);
}
