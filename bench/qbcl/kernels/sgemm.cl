// C = A * B for square row-major matrices of N x N floats (N a multiple of 16 and of ROWS). Each
// work item computes a block of ROWS rows by 16 neighbouring columns of C, running along rows of
// B: every 16 floats of B loaded serve ROWS rows.
kernel void sgemm(global const float* a, global const float* b, global float* c)
{
    const size_t col = get_global_id(0) * 16;
    const size_t row = get_global_id(1) * ROWS;
    float16 sum[ROWS];
    for (int r = 0; r < ROWS; ++r) sum[r] = (float16)(0.0f);
    for (int k = 0; k < N; ++k) {
        const float16 bk = vload16(0, b + k * N + col);
        for (int r = 0; r < ROWS; ++r) sum[r] += a[(row + r) * N + k] * bk;
    }
    for (int r = 0; r < ROWS; ++r) vstore16(sum[r], 0, c + (row + r) * N + col);
}
