/* Vector and matrix helpers of the ray-casting programs (after the kernel dialect).
 * Vectors in private memory are three floats; points in global arrays are four floats
 * (x, y, z, 1). Matrices are 16 floats in the column-vector convention: element 4c + r is
 * row r of column c, the translation lies in elements 12, 13 and 14. */
#ifndef RT_UTILITY_CL
#define RT_UTILITY_CL

/* Point i of a global array of four-float points, without its w. */
DEVICE_FN void rtLoadPoint(GLOBAL const float* points, int i, float* p)
{
    for (int a = 0; a < 3; ++a) p[a] = points[4 * i + a];
}

/* Point i of a global array of four-float points, with w = 1. */
DEVICE_FN void rtStorePoint(GLOBAL float* points, int i, const float* p)
{
    for (int a = 0; a < 3; ++a) points[4 * i + a] = p[a];
    points[4 * i + 3] = 1.0f;
}

/* sum += weight x (M * (p, 1)), x, y and z. */
DEVICE_FN void rtAddTransformedPoint(GLOBAL const float* m, const float* p, float weight, float* sum)
{
    for (int r = 0; r < 3; ++r) sum[r] += weight * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
}

DEVICE_FN float rtDot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

DEVICE_FN void rtSub3(const float* a, const float* b, float* out)
{
    for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

DEVICE_FN void rtCross3(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

/* In place; a zero vector becomes NaNs. */
DEVICE_FN void rtNormalize3(float* a)
{
    const float inv = 1.0f / sqrt(rtDot3(a, a));
    for (int k = 0; k < 3; ++k) a[k] *= inv;
}

/* The plane (n, -n.p) through p with the normal n, as four floats of a global array. */
DEVICE_FN void rtStorePlane(GLOBAL float* plane, const float* n, const float* p, float scale)
{
    for (int k = 0; k < 3; ++k) plane[k] = n[k] * scale;
    plane[3] = -rtDot3(n, p) * scale;
}

#endif
