/* Records and helpers of the path tracer's kernels (after the kernel dialect and
 * rt_types.cl). All records are arrays of 32-bit fields, laid out as the host writes them.
 *
 * Path state / light vertex (112 bytes): throughput (w: bounces), position (w: 1 when the
 * last ray hit), direction (w: material type), shading normal (w: material index), albedo
 * (w: dVM), pixel, alive flag, two random-number words, four floats: inside flag, grid cell,
 * dVCM, dVC. dVCM, dVC and dVM are the running sums of the other techniques' density ratios
 * from which the power-heuristic weights of connection and merging are computed.
 * Connection (32 bytes): value r, g, b, valid flag; pixel; three spare words.
 * Camera block (176 bytes): world-to-raster matrix, position, viewing direction, four corner
 * directions (-1,-1), (1,-1), (-1,1), (1,1), image-plane distance, lens radius, focal distance.
 * Light (192 bytes): rotation, inverse, colour, position, four spare floats, type, spare.
 * Material (64 bytes): colour texture offset, width, height; second texture offset, width,
 * height; dielectric flag, index of refraction, squared roughness, type; normal map offset,
 * flag, width, height; two spare words. Metals hold (eta, k) triples at words 0-2 and 4-6. */
#ifndef VCM_COMMON_H
#define VCM_COMMON_H

#define VCM_PI 3.14159265f
#define VCM_EPS 1e-4f
#define VCM_ENVIRONMENT 0
#define VCM_POINT 3
#define VCM_GLASS 0
#define VCM_MATTE 1
#define VCM_MIRROR 2
#define VCM_ROUGH_GLASS 4
#define VCM_GLOSSY 5
#define VCM_METAL 6

typedef struct {
    float throughput[4];
    float position[4];
    float direction[4];
    float normal[4];
    float albedo[4];
    int pixel;
    int alive;
    unsigned int rngA;
    unsigned int rngB;
    float spare[4];
} VcmPath;

typedef struct {
    float value[4];
    int pixel;
    int spare[3];
} VcmConnection;

typedef struct {
    float worldToRaster[16];
    float position[4];
    float direction[4];
    float corners[4][4];
    float imagePlane;
    float lensRadius;
    float focalDistance;
    float spare;
} VcmCamera;

typedef struct {
    float rotation[16];
    float inverse[16];
    float colour[4];
    float position[4];
    float spare[4];
    int type;
    int spare2[3];
} VcmLight;

typedef struct {
    int colourOffset, colourWidth, colourHeight;
    int secondOffset, secondWidth, secondHeight;
    float dielectric, ior, roughness2;
    int type;
    int normalOffset, normalFlag, normalWidth, normalHeight;
    int spare[2];
} VcmMaterial;

typedef struct {
    float x, y, z;
} V3;

DEVICE_FN V3 v3(float x, float y, float z)
{
    V3 r;
    r.x = x;
    r.y = y;
    r.z = z;
    return r;
}
DEVICE_FN V3 v3load(const float* p) { return v3(p[0], p[1], p[2]); }
DEVICE_FN V3 v3loadg(GLOBAL const float* p) { return v3(p[0], p[1], p[2]); }
DEVICE_FN void v3store(float* p, V3 a)
{
    p[0] = a.x;
    p[1] = a.y;
    p[2] = a.z;
}
DEVICE_FN void v3storeg(GLOBAL float* p, V3 a)
{
    p[0] = a.x;
    p[1] = a.y;
    p[2] = a.z;
}
DEVICE_FN V3 v3add(V3 a, V3 b) { return v3(a.x + b.x, a.y + b.y, a.z + b.z); }
DEVICE_FN V3 v3sub(V3 a, V3 b) { return v3(a.x - b.x, a.y - b.y, a.z - b.z); }
DEVICE_FN V3 v3mul(V3 a, V3 b) { return v3(a.x * b.x, a.y * b.y, a.z * b.z); }
DEVICE_FN V3 v3scale(V3 a, float s) { return v3(a.x * s, a.y * s, a.z * s); }
DEVICE_FN float v3dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DEVICE_FN V3 v3cross(V3 a, V3 b) { return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
DEVICE_FN V3 v3normalize(V3 a)
{
    const float l = sqrt(v3dot(a, a));
    return l > 0.0f ? v3scale(a, 1.0f / l) : v3(0.0f, 0.0f, 1.0f);
}

/* a xorshift step of the path's two words; a float in [0, 1) */
DEVICE_FN float vcmRandom(unsigned int* a, unsigned int* b)
{
    unsigned int t = *a ^ (*a << 11);
    *a = *b;
    *b = (*b ^ (*b >> 19)) ^ (t ^ (t >> 8));
    return (float)(*b >> 8) * (1.0f / 16777216.0f);
}

DEVICE_FN unsigned int vcmHash(unsigned int x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

/* the seeds of a pixel mixed with the iteration, never both zero */
DEVICE_FN void vcmSeed(GLOBAL const unsigned int* seeds, int pixel, float iteration, unsigned int salt,
                       unsigned int* a, unsigned int* b)
{
    const unsigned int it = (unsigned int)iteration;
    *a = vcmHash(seeds[2 * pixel] ^ (it * 0x9e3779b9u) ^ salt) | 1u;
    *b = vcmHash(seeds[2 * pixel + 1] + it + salt * 0x85ebca6bu) | 2u;
}

/* an orthonormal frame around n; d in the frame's coordinates to the world */
DEVICE_FN V3 vcmFromFrame(V3 n, float x, float y, float z)
{
    const V3 helper = fabs(n.x) > 0.9f ? v3(0.0f, 1.0f, 0.0f) : v3(1.0f, 0.0f, 0.0f);
    const V3 t = v3normalize(v3cross(helper, n));
    const V3 s = v3cross(n, t);
    return v3add(v3add(v3scale(t, x), v3scale(s, y)), v3scale(n, z));
}

DEVICE_FN V3 vcmCosineDirection(V3 n, float u1, float u2)
{
    const float r = sqrt(u1);
    const float phi = 2.0f * VCM_PI * u2;
    return vcmFromFrame(n, r * cos(phi), r * sin(phi), sqrt(FMAX(0.0f, 1.0f - u1)));
}

DEVICE_FN V3 vcmSphereDirection(float u1, float u2)
{
    const float z = 1.0f - 2.0f * u1;
    const float r = sqrt(FMAX(0.0f, 1.0f - z * z));
    const float phi = 2.0f * VCM_PI * u2;
    return v3(r * cos(phi), r * sin(phi), z);
}

/* a texel of a set (bytes r, g, b, 0) at texture coordinates, wrapped */
DEVICE_FN V3 vcmTexel(GLOBAL const unsigned int* set, int offset, int width, int height, float s, float t)
{
    if (width <= 0 || height <= 0) return v3(0.8f, 0.8f, 0.8f);
    s = s - floor(s);
    t = t - floor(t);
    const int x = min((int)(s * (float)width), width - 1);
    const int y = min((int)(t * (float)height), height - 1);
    const unsigned int w = set[offset + y * width + x];
    return v3((float)(w & 0xffu) / 255.0f, (float)((w >> 8) & 0xffu) / 255.0f, (float)((w >> 16) & 0xffu) / 255.0f);
}

/* whether the material scatters diffusely (light vertices are kept and lights sampled there) */
DEVICE_FN int vcmDiffuse(int type) { return type == VCM_MATTE || type == VCM_GLOSSY; }

/* the power heuristic's weight of a density ratio */
DEVICE_FN float vcmMis(float x) { return x * x; }

/* the ratio sums of a path state or light vertex */
#define VCM_DVCM(p) ((p).spare[2])
#define VCM_DVC(p) ((p).spare[3])
#define VCM_DVM(p) ((p).albedo[3])

/* the cosine-weighted density of direction w at a surface with normal n facing the viewer */
DEVICE_FN float vcmDiffusePdf(V3 n, V3 w) { return FMAX(0.0f, v3dot(n, w)) / VCM_PI; }

/* a float's bits as an int */
#if defined(__OPENCL_VERSION__)
#define VCM_AS_INT(x) as_int(x)
#else
#define VCM_AS_INT(x) __float_as_int(x)
#endif

/* the pixel sums take values from several work items at once (light paths reach any pixel) */
#if defined(__OPENCL_VERSION__)
DEVICE_FN void vcmAtomicAdd(GLOBAL float* p, float v)
{
    volatile GLOBAL unsigned int* word = (volatile GLOBAL unsigned int*)p;
    unsigned int old = *word, seen;
    do {
        seen = old;
        old = atomic_cmpxchg(word, seen, as_uint(as_float(seen) + v));
    } while (old != seen);
}
#else
DEVICE_FN void vcmAtomicAdd(GLOBAL float* p, float v) { atomicAdd(p, v); }
#endif

DEVICE_FN void vcmAddPixel(GLOBAL float* image, int pixel, V3 v)
{
    vcmAtomicAdd(image + 4 * pixel, v.x);
    vcmAtomicAdd(image + 4 * pixel + 1, v.y);
    vcmAtomicAdd(image + 4 * pixel + 2, v.z);
}

/* the world-space cell of a point for the hash grid, as a hashed index below cells */
DEVICE_FN int vcmCell(int x, int y, int z, int cells)
{
    const unsigned int h = ((unsigned int)x * 73856093u) ^ ((unsigned int)y * 19349663u) ^ ((unsigned int)z * 83492791u);
    return (int)(h % (unsigned int)cells);
}

#endif
