// C = A * B for square row-major matrices of N x N floats (N a multiple of 16). Each work
// item computes 16 neighbouring elements of one row of C, running along rows of B.
kernel void sgemm(global const float* a, global const float* b, global float* c)
{
    const size_t col = get_global_id(0) * 16;
    const size_t row = get_global_id(1);
    float16 sum = (float16)(0.0f);
    for (int k = 0; k < N; ++k) sum += a[row * N + k] * vload16(0, b + k * N + col);
    vstore16(sum, 0, c + row * N + col);
}
